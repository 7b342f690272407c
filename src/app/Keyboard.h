#pragma once
// Text entry on flat screens and in headsets: the in-scene keyboard (at most one open at a time,
// tracked by KeyboardVRManager::ActiveKeyboard), the components that open and close it, the input
// wrapper that picks the flat or the headset field by the device profile, and the password
// show/hide toggle. Main thread only.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/ui/EventInterfaces.h"

namespace engine {
class Image;
class InputField;
class SceneObject;
class Sprite;
class Text;
}  // namespace engine

namespace app {

// The in-scene keyboard's keys: each key types into the target field.
class VRKeyboard : public engine::Component {
 public:
  engine::Handle<engine::InputField> Target;
  bool Shift = false;
  // Fired by the enter key.
  engine::Event<> OnEnter;
  // A character key ("a" types "A" while Shift is on); "\b" deletes one character before the caret.
  void Press(const std::string& key);
  void Enter() { OnEnter.Invoke(); }
};

class KeyboardVRManager : public engine::Component {
 public:
  engine::Handle<engine::SceneObject> KeyboardObject;
  engine::Handle<engine::InputField> InputObject;
  engine::Event<> OnEnterPressed;

  static engine::Handle<engine::SceneObject> ActiveKeyboard;
  static void CloseActiveKeyboard();

  void OpenKeyboard();
  void CloseKeyboard();
  void EnterPressed();

 private:
  engine::ScopedSubscription enter_;
};

// A click on this control closes the open keyboard.
class KeyboardCloser : public engine::Component, public engine::IPointerClickHandler {
 public:
  void OnPointerClick(engine::PointerEventData&) override { KeyboardVRManager::CloseActiveKeyboard(); }
};

// The close key of a keyboard.
class KeyboardExtension : public engine::Component {
 public:
  void CloseKeyboard() { KeyboardVRManager::CloseActiveKeyboard(); }
};

// Shows a keyboard while its control is selected.
class InvokeKeyboard : public engine::Component, public engine::ISelectHandler, public engine::IDeselectHandler {
 public:
  engine::Handle<engine::SceneObject> keyboard;
  bool hideKeyboardOnDeslect = false;
  void OnSelect(engine::BaseEventData&) override;
  void OnDeselect(engine::BaseEventData&) override;
};

// On headsets a field opens its keyboard when it is selected.
class OpenKeyboardOnSelect : public engine::Component, public engine::ISelectHandler {
 public:
  engine::Handle<KeyboardVRManager> manager;
  void OnSelect(engine::BaseEventData&) override;
};

// One text entry: the flat field on screens, the headset field (with its keyboard) in VR.
class InputHandlingScript : public engine::Component {
 public:
  engine::Handle<engine::SceneObject> _defaultInput, _vrInput;
  engine::Handle<engine::InputField> _defaultInputField, _vrInputField;
  engine::Handle<KeyboardVRManager> _vrKeyboardManager;

  std::string Value() const;
  void set_Value(const std::string& value);
  bool IsFocused() const;
  void Focus();
  void Start() override;
};

// Reveals or masks a password field; the icon shows the action a click would take.
class ShowHidePasswordScript : public engine::Component {
 public:
  engine::Handle<engine::InputField> _defaultInputField, _vrInputField;
  std::shared_ptr<engine::Sprite> _showPasswordSprite, _hidePasswordSprite;
  engine::Handle<engine::Image> _iconScript;
  // Drawn when the sprites are absent: the action as a word.
  engine::Handle<engine::Text> _iconLabel;
  bool _showPassword = false;

  void Start() override;
  void OnClick();

 private:
  void Apply();
};

}  // namespace app

namespace engine {
class InputField;
class Text;
class Transform;
}

namespace app::KeyboardTemplate {

// The in-scene keyboard: four rows of keys, shift, backspace, space, enter and close, under
// parent (canvas units), hidden until opened. Its VRKeyboard component is on the returned object.
// With maskedSource (a password field's shown text) a line above the keys masks what is typed.
engine::SceneObject* Build(engine::Transform* parent, engine::Text* maskedSource = nullptr);
// On headsets field types through its own in-scene keyboard on page (named after the field, plus
// "Keyboard"), opened when the field is selected; a password's keyboard masks what it types.
KeyboardVRManager* AttachTo(engine::SceneObject* page, engine::InputField* field);

}  // namespace app::KeyboardTemplate
