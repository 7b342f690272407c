#pragma once
// A push button: onClick runs when a left click lands on it while it is active and interactable
// (or on submit while it is selected).
#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  Event<> onClick;
  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
  // Clicks it from code, with the same checks as a pointer.
  void Press();
};

class ToggleGroup;

// An on/off switch. graphic (the check mark) shows while it is on. In a group, turning one on
// turns the others off.
class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  Event<bool> onValueChanged;
  Handle<Graphic> graphic;

  bool isOn() const { return isOn_; }
  void set_isOn(bool v) { Set(v, true); }
  void SetIsOnWithoutNotify(bool v) { Set(v, false); }
  ToggleGroup* group() const { return group_.get(); }
  void set_group(ToggleGroup* g);

  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class ToggleGroup;
  void Set(bool v, bool notify);
  void InternalToggle();
  void ShowGraphic();
  bool isOn_ = false;
  Handle<ToggleGroup> group_;
};

class ToggleGroup : public Component {
 public:
  bool allowSwitchOff = false;
  void RegisterToggle(Toggle* t);
  void UnregisterToggle(Toggle* t);
  // Turns every other toggle of the group off (notifying them).
  void NotifyToggleOn(Toggle* t, bool sendCallback = true);
  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  void SetAllTogglesOff(bool sendCallback = true);

 private:
  std::vector<Handle<Toggle>> toggles_;
};

}  // namespace engine
