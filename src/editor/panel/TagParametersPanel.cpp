/*
 * Shows the selected tag's name and fits the tabs and the delete button to that tag. Selection
 * changes arrive through a subscription made in Awake, which also runs UpdateSelectedTag once for
 * a tag that is already selected. The media tab is offered only while the tag's media can be
 * edited, and the panel falls back to the default tab when the media tab is hidden while open.
 */
#include "editor/panel/TagParametersPanel.h"

#include "common/Strings.h"
#include "editor/EditConfig.h"
#include "editor/EditorState.h"
#include "editor/IEditableTag.h"
#include "editor/panel/TabPanelScript.h"
#include "editor/panel/TagMediasTabScript.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/TabItem.h"
#include "engine/ui/Text.h"
#include "model/Topic.h"

namespace editor {

void TagParametersPanel::Awake() {
  engine::Handle<TagParametersPanel> self(this);
  tagSub_ = EditorState::OnSelectedTopicChanged().Subscribe([self](IEditableTag* tag) {
    if (auto* p = self.get()) p->UpdateSelectedTag(tag);
  });
  resetSub_ = EditorState::OnResetState().Subscribe([self] {
    if (auto* p = self.get()) p->Reset();
  });
  UpdateSelectedTag(EditorState::SelectedTopic());
}

void TagParametersPanel::Initialize(std::weak_ptr<ThumbnailManager> manager) {
  if (auto* media = MediasTab.get()) media->Initialize(std::move(manager));
}

void TagParametersPanel::UpdateSelectedTag(IEditableTag* tag) {
  engine::TabItem* mediaItem = MediasListItem.get();
  editor::TabPanelScript* tabs = TabPanelScript.get();
  if (tag) {
    const auto& original = tag->OriginalTopic();
    if (auto* label = SelectedTagName.get()) label->set_text(original ? original->Name().value_or("") : std::string());
    const bool mediaEditable = tag->TagConfig()->Media().IsEditable;
    if (mediaItem) mediaItem->sceneObject()->SetActive(mediaEditable);
    // Only an open media tab is left here; any other tab stays open when the selection moves from
    // one tag to another.
    if (tabs && !mediaEditable && mediaItem && tabs->CurrentItem() == mediaItem) tabs->ResetTabSelection();
    if (auto* remove = RemoveTagButton.get()) remove->SetActive(true);
    return;
  }
  if (auto* label = SelectedTagName.get()) label->set_text(app::Strings::NoTagsInCurrentScene);
  if (mediaItem) mediaItem->sceneObject()->SetActive(false);
  // With no tag, whichever tab is current gives way to the default one.
  if (tabs) tabs->ResetTabSelection();
  if (auto* remove = RemoveTagButton.get()) remove->SetActive(false);
}

void TagParametersPanel::SwitchToMediaTabIfPossible() {
  IEditableTag* tag = EditorState::SelectedTopic();
  // Same condition as in UpdateSelectedTag: when it fails, the media item is hidden and must not
  // be selected.
  if (!tag || !tag->TagConfig()->Media().IsEditable) return;
  if (auto* tabs = TabPanelScript.get()) tabs->SelectItem(MediasListItem.get());
}

void TagParametersPanel::RemoveCurrentTopic() {
  if (IEditableTag* tag = EditorState::SelectedTopic()) tag->Remove();
}

void TagParametersPanel::Reset() {
  if (auto* tabs = TabPanelScript.get()) tabs->ResetTabSelection();
}

}  // namespace editor
