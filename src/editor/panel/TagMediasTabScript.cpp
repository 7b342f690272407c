/*
 * Rebuilds the media list when the selected tag changes and applies a clicked medium to the tag
 * through EditHelper.
 */
#include "editor/panel/TagMediasTabScript.h"

#include "editor/EditConfig.h"
#include "editor/EditHelper.h"
#include "editor/EditorState.h"
#include "editor/IEditableTag.h"

namespace editor {

void TagMediasTabScript::Awake() {
  MediasTabScript::Awake();
  engine::Handle<TagMediasTabScript> self(this);
  tagSub_ = EditorState::OnSelectedTopicChanged().Subscribe([self](IEditableTag* tag) {
    if (auto* t = self.get()) t->ShowTag(tag);
  });
  resetSub_ = EditorState::OnResetState().Subscribe([self] {
    if (auto* t = self.get()) t->Reset();
  });
  // Covers a tag selected before the subscription was made.
  ShowTag(EditorState::SelectedTopic());
}

void TagMediasTabScript::ShowTag(IEditableTag* tag) {
  // No tag and a tag without a media type are treated alike: both end in Reset().
  const std::optional<model::ResourceType> type = tag ? tag->MediaResourceType() : std::nullopt;
  if (!type) {
    Reset();
    return;
  }
  UpdateMediaList(type, [](const model::Resource& media) { SetTagMedia(media); });
}

void TagMediasTabScript::SetTagMedia(const model::Resource& media) {
  IEditableTag* tag = EditorState::SelectedTopic();
  if (!tag) return;
  // The property name comes from the tag's own configuration, so it can differ between tags.
  const std::string property = tag->TagConfig()->Media().Name;
  EditHelper::SetProperty(
      tag, property, [](model::Topic& t, const std::optional<std::string>& v) { t.Media = v; },
      [](const model::Topic& t) { return t.Media; }, media.Name, true);
}

}  // namespace editor
