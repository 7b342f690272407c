#pragma once
// The scene panel of the editor's window: the selected scene's name, a delete button (usable
// while the experience has more than one scene), and two tabs: the scene list and the scene's
// media. A scene's card leaves the list once the scene is really gone: the editor may refuse a
// removal, or carry it out only after leaving the scene.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace engine {
class Button;
class Text;
}

namespace editor {

class EditWorldScript;
class SceneMediasTabScript;
class ScenesListTabScript;
class TabPanelScript;
class ThumbnailManager;

class ScenesPanel : public engine::Component {
 public:
  engine::Handle<editor::TabPanelScript> TabPanelScript;
  engine::Handle<engine::Text> SelectedSceneName;
  engine::Handle<engine::Button> DeleteSceneButton;
  engine::Handle<SceneMediasTabScript> MediasTab;
  engine::Handle<ScenesListTabScript> ScenesTab;

  void Initialize(std::weak_ptr<ThumbnailManager> manager);
  void RemoveCurrentScene();

  void Awake() override;
  void Update() override;

 private:
  void ShowScene(EditWorldScript* scene);
  engine::ScopedSubscription sceneSub_, resetSub_;
};

}  // namespace editor
