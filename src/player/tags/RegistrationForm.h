#pragma once
// The learner registration form of an experience, shown by the loading page in place of its
// steps. The experience's registration mode says which fields it shows; Launch checks that none
// of them is blank, sends the registration ("RegisterV2", its data a compact JSON object of the
// fields in a fixed order), marks the experience registered (which lets its loading go on) and
// removes the form. A failed check shows the mode's message and keeps what was typed.
//
// Each text field has a flat input (desktops, phones) and a VR input (the in-scene keyboard's
// field, headsets); only the device's kind is read and shown.
#include <functional>
#include <map>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "model/Experience.h"

namespace engine {
class Button;
class Dropdown;
class InputField;
class SceneObject;
class Text;
class Transform;
}  // namespace engine

namespace model {
struct ExperienceEssentials;
}

namespace player {

class ExperienceScript;

class Register : public engine::Component {
 public:
  using Mode = model::Experience::RegistrationModeEnum;
  // The id the single choice of a user list without learners sends, whatever the locale.
  static constexpr const char* AnonymousUserId = "Anonymous";

  engine::Handle<engine::SceneObject> errorText;
  engine::Handle<engine::SceneObject> launchButton;
  engine::Handle<engine::Text> messageText;
  engine::Handle<engine::SceneObject> emailInputField, companyInputField, firstNameInputField, lastNameInputField,
      thirdRowFirstNameInputField;
  engine::Handle<engine::SceneObject> emailInputVR, companyInputVR, firstNameInputVR, lastNameInputVR,
      thirdRowFirstNameInputVR;
  engine::Handle<engine::SceneObject> emailInputText, companyInputText, firstNameInputText, lastNameInputText,
      thirdRowFirstNameInputText;
  engine::Handle<engine::Dropdown> userListDropdown;
  Mode mode = Mode::None;
  std::map<std::string, std::string> _userIds;

  // The experience to mark registered; the application's player when none.
  engine::Handle<ExperienceScript> Experience;
  // Whether the device is a headset; the device profile's answer when unset.
  std::function<bool()> IsVR;
  // Sends the registration data; the telemetry event "RegisterV2" when unset.
  std::function<void(const std::string& registrationData)> SendRegistration;

  void Initialize(const model::ExperienceEssentials& experience, const std::string& language);
  void InitUserList(const model::ExperienceEssentials& experience, const std::string& language);
  void Launch();
  void Error(const std::string& text);
  void RemoveError();
  std::string GetEmail();
  std::string GetInputFieldValue(engine::SceneObject* flat, engine::SceneObject* vr);
  void SetActiveEmailField(bool active);
  void SetActiveCompanyField(bool active);
  void SetActiveFirstNameField(bool active);
  void SetActiveLastNameField(bool active);
  void SetActiveFirstNameBisField(bool active);

  void Start() override;
  // Return and keypad Enter confirm; Tab moves between the email and last-name inputs; Escape
  // ends their editing.
  void Update() override;

  // The form's objects, laid out in rows on a page (the loading page's template).
  static engine::SceneObject* CreateForm(engine::Transform* parent);

 private:
  bool isVR() const;
  engine::InputField* Input(engine::SceneObject* flat, engine::SceneObject* vr) const;
};

}  // namespace player
