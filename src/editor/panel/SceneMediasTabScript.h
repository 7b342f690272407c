#pragma once
// The scene panel's media tab: the media of the selected scene's type (360 pictures or videos;
// nothing for a void scene). A click sets the scene's media, recorded as a replace operation,
// and redraws the scene's card.
#include "editor/panel/MediasTabScript.h"
#include "engine/core/Event.h"

namespace editor {

class EditWorldScript;
class ScenesPanel;

class SceneMediasTabScript : public MediasTabScript {
 public:
  engine::Handle<editor::ScenesPanel> ScenesPanel;

  void ShowScene(EditWorldScript* scene);
  // What a card's click does, for the scene selected at the moment of the click.
  static void SetSceneMedia(const model::Resource& media, engine::Handle<editor::ScenesPanel> panel);

  void Awake() override;

 private:
  engine::ScopedSubscription sceneSub_, resetSub_;
};

}  // namespace editor
