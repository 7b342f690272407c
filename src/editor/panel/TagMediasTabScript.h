#pragma once
// The tag panel's media tab: the media of the selected tag's media type. A click sets the media
// of the tag selected at the moment of the click (not the one the list was built for), recorded
// as a replace operation, and redraws the tag.
#include "editor/panel/MediasTabScript.h"
#include "engine/core/Event.h"

namespace editor {

class IEditableTag;

class TagMediasTabScript : public MediasTabScript {
 public:
  void ShowTag(IEditableTag* tag);
  static void SetTagMedia(const model::Resource& media);

  void Awake() override;

 private:
  engine::ScopedSubscription tagSub_, resetSub_;
};

}  // namespace editor
