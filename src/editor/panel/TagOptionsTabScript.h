#pragma once
// The options tab of the tag panel: one toggle per boolean option the selected tag's type lets
// the user edit, in a fixed order. A toggle is set from the tag's original topic before its
// listener is added, so building the tab records nothing; each change records one replace
// operation and redraws the tag when the option changes how it looks.
#include <functional>
#include <optional>
#include <string>

#include "editor/EditConfig.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace engine {
class SceneObject;
class Toggle;
}
namespace model {
class Topic;
}

namespace editor {

class IEditableTag;

class TagOptionsTabScript : public engine::Component {
 public:
  engine::Handle<engine::SceneObject> OptionList;

  void UpdateSelectedTag(IEditableTag* tag);
  void CreateFieldToggle(const EditConfig::FieldConfig& fieldConfig, const std::string& label,
                         std::function<bool(const model::Topic&)> getter, std::function<void(model::Topic&, bool)> setter,
                         bool needsRedraw);
  void CreateFieldToggle(const EditConfig::FieldConfig& fieldConfig, const std::string& label,
                         std::function<std::optional<bool>(const model::Topic&)> getter,
                         std::function<void(model::Topic&, std::optional<bool>)> setter, bool needsRedraw);
  engine::Toggle* CreateToggle(const std::string& label, bool isOn, std::function<void(bool)> onValueChanged);

  // The toggles shown, in order (their labels under "Label").
  std::vector<engine::Toggle*> Toggles() const;

  void Awake() override;

 private:
  engine::ScopedSubscription tagSub_;
  IEditableTag* building_ = nullptr;
};

}  // namespace editor
