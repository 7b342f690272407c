/*
 * Points a label at a new table entry and repaints it when that entry's text changes.
 */
#include "app/LocalizedLabel.h"

#include "common/Strings.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Text.h"

namespace app {

void LocalizedLabel::SetKey(const std::string& key) {
  // The old subscription ends first, so text of the previous entry can't reach the label.
  subscription_.Unsubscribe();
  reference_.SetReference(Strings::TableName, key);
  subscription_ = reference_.Subscribe([this](const std::string& text) { Show(text); });
  Show(reference_.GetLocalizedString());
}

void LocalizedLabel::Show(const std::string& text) {
  if (auto* label = GetComponent<engine::Text>()) label->set_text(text);
}

}  // namespace app
