#pragma once
// Short help texts under hovered controls. Every control's tooltip shows in the one view of the
// scene, so the last control hovered wins; the view hides on exit, on selection or after 5 s.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Event.h"
#include "engine/core/Routine.h"
#include "engine/localization/LocalizedString.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/ui/EventInterfaces.h"

namespace engine {
class Text;
class Transform;
}

namespace app {

class TooltipView : public engine::Component {
 public:
  engine::Handle<engine::Text> tooltipText;
  // The view registered at creation, or the first one found in the scene.
  static TooltipView* Instance();
  // The scene's view under the GUI canvas: a light box over the pages that catches no pointer.
  static TooltipView* Create(engine::Transform* canvas);
  void Awake() override;
  void OnDestroy() override;
  void ShowTooltip(const std::string& text, const engine::Vector3& position, const engine::Quaternion& rotation);
  void HideTooltip();

 private:
  static engine::Handle<TooltipView> instance;
};

class Tooltip : public engine::Component,
                public engine::IPointerEnterHandler,
                public engine::IPointerExitHandler,
                public engine::ISelectHandler,
                public engine::IDeselectHandler {
 public:
  std::string Text;
  bool ShowOverrideDeviceSettings = false;
  void set_textSetter(const std::string& value) { Text = value; }
  // Takes Text from the entry of table "Main UI", now and after each language change.
  void SetKey(const std::string& key);
  // Adds a tooltip showing the entry key to control.
  static Tooltip* AddTo(engine::SceneObject* control, const std::string& key);

  void OnPointerEnter(engine::PointerEventData& data) override;
  void OnPointerExit(engine::PointerEventData& data) override;
  void OnSelect(engine::BaseEventData& data) override;
  void OnDeselect(engine::BaseEventData& data) override;

  static constexpr float HideAfterSeconds = 5;

 private:
  bool Allowed() const;
  void Hide();
  engine::Vector3 Position() const;
  engine::RoutineHandle hideRoutine_;
  engine::LocalizedString reference_;
  engine::ScopedSubscription subscription_;
};

}  // namespace app
