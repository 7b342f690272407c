/*
 * Routes typed keys from an in-scene keyboard into an input field and decides which keyboard is
 * showing. Selecting a field on a headset calls its manager's OpenKeyboard, which closes any other
 * open keyboard, records its own in the shared ActiveKeyboard and points the VRKeyboard at the
 * field; key presses then go through Press. InputHandlingScript hides the choice between flat and
 * headset field from its callers, and ShowHidePasswordScript keeps both fields' masking in step.
 */
#include "app/Keyboard.h"

#include <cctype>

#include "common/Config.h"
#include "common/Strings.h"
#include "devices/DeviceSettings.h"
#include "engine/core/SceneObject.h"
#include "engine/input/KeyCode.h"
#include "engine/localization/Localization.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace app {

void VRKeyboard::Press(const std::string& key) {
  engine::InputField* field = Target.get();
  if (!field) return;
  // Backspace goes in as a key event, since it edits the field instead of adding text.
  if (key == "\b") {
    field->ProcessKey(engine::KeyCode::Backspace);
    return;
  }
  std::string typed = key;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  // Digits and signs pass through unchanged.
  if (Shift)
    for (char& c : typed) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  field->ProcessText(typed);
}

engine::Handle<engine::SceneObject> KeyboardVRManager::ActiveKeyboard;

void KeyboardVRManager::OpenKeyboard() {
  engine::SceneObject* keyboard = KeyboardObject.get();
  if (!keyboard) return;
  // Selecting the field again while its keyboard is up changes nothing, so the caret stays where
  // the user left it.
  if (ActiveKeyboard && ActiveKeyboard.get() == keyboard) return;
  if (ActiveKeyboard) CloseActiveKeyboard();
  keyboard->SetActive(true);
  ActiveKeyboard = keyboard;
  if (auto* keys = keyboard->GetComponentInChildren<VRKeyboard>(true)) {
    keys->Target = InputObject;
    // Keys type into the field at its end.
    if (engine::InputField* field = InputObject.get()) field->set_caretPosition(static_cast<int>(field->text().size()));
    // The handle lets the enter callback notice that the manager is gone.
    engine::Handle<KeyboardVRManager> self(this);
    enter_ = keys->OnEnter.Subscribe([self] {
      if (self) self->EnterPressed();
    });
  }
}

void OpenKeyboardOnSelect::OnSelect(engine::BaseEventData&) {
  if (!Config::DeviceSettings().IsVR()) return;
  if (KeyboardVRManager* m = manager.get()) m->OpenKeyboard();
}

void KeyboardVRManager::CloseKeyboard() {
  if (engine::SceneObject* keyboard = KeyboardObject.get()) keyboard->SetActive(false);
  // No keyboard is open afterwards: another one that was open closes too, since one left shown
  // but no longer the open one would stay up beside the next keyboard opened.
  CloseActiveKeyboard();
}

void KeyboardVRManager::EnterPressed() {
  // Listeners run first, while the keyboard is still the active one; closing follows.
  OnEnterPressed.Invoke();
  CloseKeyboard();
}

void KeyboardVRManager::CloseActiveKeyboard() {
  if (engine::SceneObject* keyboard = ActiveKeyboard.get()) keyboard->SetActive(false);
  ActiveKeyboard = nullptr;
}

void InvokeKeyboard::OnSelect(engine::BaseEventData&) {
  // Works on the object directly and leaves ActiveKeyboard as it is.
  if (engine::SceneObject* k = keyboard.get(); k && !k->activeSelf()) k->SetActive(true);
}

void InvokeKeyboard::OnDeselect(engine::BaseEventData&) {
  if (engine::SceneObject* k = keyboard.get(); k && k->activeSelf() && hideKeyboardOnDeslect) k->SetActive(false);
}

namespace {
bool IsVR() { return Config::DeviceSettings().IsVR(); }
}  // namespace

void InputHandlingScript::Start() {
  const bool vr = IsVR();
  if (engine::SceneObject* flat = _defaultInput.get()) flat->SetActive(!vr);
  if (engine::SceneObject* headset = _vrInput.get()) headset->SetActive(vr);
}

std::string InputHandlingScript::Value() const {
  engine::InputField* field = IsVR() ? _vrInputField.get() : _defaultInputField.get();
  return field ? field->text() : std::string();
}

void InputHandlingScript::set_Value(const std::string& value) {
  // Picks the field by the same test as Value, so a value set here is read back from the same
  // field.
  if (engine::InputField* field = IsVR() ? _vrInputField.get() : _defaultInputField.get()) field->set_text(value);
}

bool InputHandlingScript::IsFocused() const {
  engine::InputField* field = _defaultInputField.get();
  return field && field->isFocused();
}

void InputHandlingScript::Focus() {
  if (!IsVR()) {
    if (engine::InputField* field = _defaultInputField.get()) {
      if (engine::EventSystem* system = engine::EventSystem::current())
        system->SetSelectedObject(field->sceneObject());
      field->ActivateInputField();
    }
    return;
  }
  // A headset field is focused by a made-up pointer click. If selecting it has already opened its
  // keyboard, the OpenKeyboard call below returns early.
  if (engine::InputField* field = _vrInputField.get()) {
    engine::PointerEventData click(engine::EventSystem::current());
    field->OnPointerClick(click);
  }
  if (KeyboardVRManager* manager = _vrKeyboardManager.get()) manager->OpenKeyboard();
}

void ShowHidePasswordScript::Start() {
  _showPassword = false;
  Apply();
}

void ShowHidePasswordScript::OnClick() {
  _showPassword = !_showPassword;
  Apply();
}

void ShowHidePasswordScript::Apply() {
  using CT = engine::InputField::ContentType;
  // Text and icon run opposite ways: with _showPassword true the field is plain and the icon
  // offers hiding.
  const CT type = _showPassword ? CT::Standard : CT::Password;
  if (engine::Image* icon = _iconScript.get()) {
    auto sprite = _showPassword ? _hidePasswordSprite : _showPasswordSprite;
    // A missing sprite leaves the icon's present one in place.
    if (sprite) icon->set_sprite(sprite);
  }
  if (engine::Text* label = _iconLabel.get()) label->set_text(
        engine::Localization::GetString(Strings::TableName, _showPassword ? "HidePassword" : "ShowPassword"));
  if (engine::InputField* field = _vrInputField.get()) {
    field->set_contentType(type);
    field->ForceLabelUpdate();
  }
  if (engine::InputField* field = _defaultInputField.get()) field->set_contentType(type);
}

}  // namespace app
