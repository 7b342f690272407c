#pragma once
// The tag panel of the editor's window: the selected tag's name, its tabs (options, media when
// the tag's media can be chosen, add-tag) and a delete button.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace engine {
class ListSelectionHelper;
class SceneObject;
class TabItem;
class Text;
}

namespace editor {

class AddTagTabScript;
class IEditableTag;
class TabPanelScript;
class TagMediasTabScript;
class TagOptionsTabScript;
class ThumbnailManager;

class TagParametersPanel : public engine::Component {
 public:
  engine::Handle<engine::ListSelectionHelper> ListSelectionHelper;
  engine::Handle<editor::TabPanelScript> TabPanelScript;
  engine::Handle<engine::TabItem> MediasListItem;
  engine::Handle<engine::Text> SelectedTagName;
  engine::Handle<engine::SceneObject> RemoveTagButton;
  engine::Handle<TagOptionsTabScript> TagOptionsTab;
  engine::Handle<TagMediasTabScript> MediasTab;
  engine::Handle<AddTagTabScript> AddTagTab;

  void Initialize(std::weak_ptr<ThumbnailManager> manager);
  void UpdateSelectedTag(IEditableTag* tag);
  void SwitchToMediaTabIfPossible();
  void RemoveCurrentTopic();
  void Reset();

  void Awake() override;

 private:
  engine::ScopedSubscription tagSub_, resetSub_;
};

}  // namespace editor
