/*
 * Lays out the registration form, shows the fields its mode asks for and turns the input into one
 * JSON object. CreateForm builds every row once; Initialize then stores the mode, hides all rows
 * and shows the chosen ones, and Launch reads the same mode to check and send just those fields.
 * Launch is reached from the button or from the Enter keys in Update. A failed check ends in Error
 * and leaves the form open, while a success sends the data, sets IsRegistered and destroys the
 * form.
 */
#include "player/tags/RegistrationForm.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/Config.h"
#include "common/MorvelColors.h"
#include "common/Strings.h"
#include "common/Widgets.h"
#include "devices/DeviceSettings.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "model/ExperienceEssentials.h"
#include "player/ExperienceScript.h"
#include "telemetry/InsightsManager.h"

namespace player {

namespace {

// An empty string counts as blank, since all_of holds for an empty range. The unsigned char
// parameter matters: isspace is undefined for the negative values a plain char can give for
// non-ASCII bytes.
bool Blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

void SetActive(const engine::Handle<engine::SceneObject>& o, bool active) {
  if (o) o->SetActive(active);
}

}  // namespace

// A set IsVR function wins over the device profile. It is asked again on each call, so the answer
// is not cached.
bool Register::isVR() const { return IsVR ? IsVR() : devices::DeviceSettings::Current().IsVR(); }

void Register::Initialize(const model::ExperienceEssentials& experience, const std::string& language) {
  // Without an experience the mode is None, which leaves every field hidden.
  mode = experience.Experience ? experience.Experience->RegistrationMode : Mode::None;
  // Everything is hidden before the switch, so a second call with another mode leaves no row of
  // the earlier one on screen. The rows also share positions, and two left visible could overlap.
  SetActiveEmailField(false);
  SetActiveCompanyField(false);
  SetActiveFirstNameField(false);
  SetActiveLastNameField(false);
  SetActiveFirstNameBisField(false);
  if (userListDropdown) userListDropdown->sceneObject()->SetActive(false);
  switch (mode) {
    case Mode::Email: SetActiveEmailField(true); break;
    case Mode::Name:
      SetActiveFirstNameField(true);
      SetActiveLastNameField(true);
      break;
    // The first name comes from the third row here, because the email already takes the top row
    // where the ordinary first-name field sits.
    case Mode::EmailName:
      SetActiveEmailField(true);
      SetActiveLastNameField(true);
      SetActiveFirstNameBisField(true);
      break;
    case Mode::UserList:
      if (userListDropdown) userListDropdown->sceneObject()->SetActive(true);
      InitUserList(experience, language);
      break;
    case Mode::CompanyName:
      SetActiveCompanyField(true);
      SetActiveLastNameField(true);
      SetActiveFirstNameBisField(true);
      break;
    default: break;
  }
  if (messageText && experience.Experience) messageText->set_text(experience.Experience->RegistrationText.value_or(""));
}

// Fills the dropdown and, beside it, the map from each shown text to the id that is sent. A user
// "u7" with display name "Ann" is listed as "Ann (u7)", so two learners with the same name stay
// apart; without a display name the id alone is shown.
void Register::InitUserList(const model::ExperienceEssentials& experience, const std::string&) {
  _userIds.clear();
  std::vector<std::string> options;
  // Only an absent list gets the anonymous choice. A list that is present but empty yields no
  // options, so GetEmail returns an empty string and Launch asks for a user.
  if (!experience.UserList) {
    // The shown text follows the locale; the id sent stays the same in every locale.
    std::string anonymous = app::Strings::Anonymous;
    if (anonymous.empty()) anonymous = AnonymousUserId;
    _userIds[anonymous] = AnonymousUserId;
    options.push_back(anonymous);
  } else {
    for (const auto& user : *experience.UserList) {
      std::string text = user.DisplayName && !user.DisplayName->empty() ? *user.DisplayName + " (" + user.Id + ")"
                                                                          : user.Id;
      _userIds[text] = user.Id;
      options.push_back(text);
    }
  }
  if (!userListDropdown) return;
  userListDropdown->ClearOptions();
  userListDropdown->AddOptions(options);
  userListDropdown->SetValueWithoutNotify(0);
  userListDropdown->RefreshShownValue();
}

// Sets up what depends on the device: on a headset the flat inputs stop taking input, elsewhere
// the VR inputs are hidden. The choice of rows is left to Initialize.
void Register::Start() {
  RemoveError();
  SetActive(launchButton, true);
  const bool vr = isVR();
  for (auto* h : {&emailInputField, &companyInputField, &firstNameInputField, &lastNameInputField,
                  &thirdRowFirstNameInputField}) {
    if (!*h) continue;
    if (auto* field = (*h)->GetComponentInChildren<engine::InputField>(true)) field->set_interactable(!vr);
  }
  if (!vr)
    for (auto* h : {&emailInputVR, &companyInputVR, &firstNameInputVR, &lastNameInputVR, &thirdRowFirstNameInputVR})
      SetActive(*h, false);
}

// Picks the holder for the current device and finds the input field in it. The result is null when
// that holder is missing or has no field, so callers must test it.
engine::InputField* Register::Input(engine::SceneObject* flat, engine::SceneObject* vr) const {
  engine::SceneObject* holder = isVR() ? vr : flat;
  return holder ? holder->GetComponentInChildren<engine::InputField>(true) : nullptr;
}

// A missing field reads as an empty string, which Launch then treats as not filled in.
std::string Register::GetInputFieldValue(engine::SceneObject* flat, engine::SceneObject* vr) {
  auto* field = Input(flat, vr);
  return field ? field->text() : std::string();
}

// In UserList mode this returns the id of the selected user, not an email; Launch stores it under
// "userId". In the other modes it returns the text of the email input.
std::string Register::GetEmail() {
  if (mode == Mode::UserList) {
    // The empty case must leave first: with no options the upper bound of the clamp below would be
    // -1, under its lower bound, which std::clamp does not allow.
    if (!userListDropdown || userListDropdown->options().empty()) return {};
    const int v = std::clamp(userListDropdown->value(), 0, static_cast<int>(userListDropdown->options().size()) - 1);
    auto it = _userIds.find(userListDropdown->options()[static_cast<size_t>(v)].text);
    return it == _userIds.end() ? std::string() : it->second;
  }
  return GetInputFieldValue(emailInputField.get(), emailInputVR.get());
}

// The button is hidden while the input is checked. Each failed check returns through Error, which
// shows it again; on success it goes away with the form.
void Register::Launch() {
  SetActive(launchButton, false);
  RemoveError();
  const std::string email = GetEmail();
  const std::string lastName = GetInputFieldValue(lastNameInputField.get(), lastNameInputVR.get());
  const std::string firstNameBis = GetInputFieldValue(thirdRowFirstNameInputField.get(), thirdRowFirstNameInputVR.get());
  // ordered_json keeps insertion order, so the order of the assignments below is the order of the
  // keys in the sent text. EmailName, for example, gives email, lastName, firstName.
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
  switch (mode) {
    case Mode::Email:
      if (Blank(email)) return Error(app::Strings::FillEmail);
      data["email"] = email;
      break;
    case Mode::Name: {
      const std::string firstName = GetInputFieldValue(firstNameInputField.get(), firstNameInputVR.get());
      if (Blank(firstName) || Blank(lastName)) return Error(app::Strings::FillNames);
      data["firstName"] = firstName;
      data["lastName"] = lastName;
      break;
    }
    case Mode::EmailName:
      if (Blank(email) || Blank(lastName) || Blank(firstNameBis)) return Error(app::Strings::FillAllFields);
      data["email"] = email;
      data["lastName"] = lastName;
      data["firstName"] = firstNameBis;
      break;
    case Mode::UserList:
      if (Blank(email)) return Error(app::Strings::SelectUsername);
      data["userId"] = email;
      break;
    case Mode::CompanyName: {
      const std::string company = GetInputFieldValue(companyInputField.get(), companyInputVR.get());
      if (Blank(company) || Blank(lastName) || Blank(firstNameBis)) return Error(app::Strings::FillAllFields);
      data["company"] = company;
      data["lastName"] = lastName;
      data["firstName"] = firstNameBis;
      break;
    }
    // With mode None there is nothing to check, and the data sent is "{}".
    default: break;
  }
  const std::string json = data.dump();
  if (SendRegistration) SendRegistration(json);
  else
    telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::RegisterV2, nullptr, std::nullopt,
                                            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                            std::nullopt, json);
  // The flag is set after the data has been handed over, and the form is destroyed last because
  // the steps before it still read its members.
  ExperienceScript* exp = Experience ? Experience.get() : app::Config::experienceScript.get();
  if (exp) exp->IsRegistered = true;
  engine::Destroy(sceneObject());
}

// The launch button comes back even when there is no errorText to fill, so the learner can try
// again.
void Register::Error(const std::string& text) {
  SetActive(launchButton, true);
  if (!errorText) return;
  if (auto* t = errorText->GetComponent<engine::Text>()) t->set_text(text);
  errorText->SetActive(true);
}

void Register::RemoveError() { SetActive(errorText, false); }

// In this and the four setters below, the flat input and its label follow the argument alone,
// while the VR input also needs a headset.
void Register::SetActiveEmailField(bool a) {
  SetActive(emailInputField, a);
  SetActive(emailInputVR, a && isVR());
  SetActive(emailInputText, a);
}
void Register::SetActiveCompanyField(bool a) {
  SetActive(companyInputField, a);
  SetActive(companyInputVR, a && isVR());
  SetActive(companyInputText, a);
}
void Register::SetActiveFirstNameField(bool a) {
  SetActive(firstNameInputField, a);
  SetActive(firstNameInputVR, a && isVR());
  SetActive(firstNameInputText, a);
}
void Register::SetActiveLastNameField(bool a) {
  SetActive(lastNameInputField, a);
  SetActive(lastNameInputVR, a && isVR());
  SetActive(lastNameInputText, a);
}
void Register::SetActiveFirstNameBisField(bool a) {
  SetActive(thirdRowFirstNameInputField, a);
  SetActive(thirdRowFirstNameInputVR, a && isVR());
  SetActive(thirdRowFirstNameInputText, a);
}

void Register::Update() {
  using engine::Input;
  using engine::KeyCode;
  if (Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter)) {
    Launch();
    // Launch may have destroyed the form, so nothing more is done with its fields in this update.
    return;
  }
  // The this-> is needed: the using declaration above makes plain Input mean engine::Input and
  // hides the member function.
  engine::InputField* email = this->Input(emailInputField.get(), emailInputVR.get());
  engine::InputField* last = this->Input(lastNameInputField.get(), lastNameInputVR.get());
  if (Input::GetKeyDown(KeyCode::Tab)) {
    // Tab goes from the email to the last name, and from anywhere else to the email. The focused
    // one of the two is deactivated before the next is activated.
    const bool fromEmail = email && email->isFocused();
    engine::InputField* next = fromEmail ? last : email;
    if (fromEmail) email->DeactivateInputField();
    else if (last && last->isFocused()) last->DeactivateInputField();
    if (next) next->ActivateInputField();
  }
  if (Input::GetKeyDown(KeyCode::Escape)) {
    if (email) email->DeactivateInputField();
    if (last) last->DeactivateInputField();
  }
}

// --- The form's layout ---------------------------------------------------------------------------

namespace {

using engine::TextAnchor;
using namespace app::Widgets;

// A text input: a panel with its text child (and a placeholder-free look).
engine::SceneObject* InputBox(engine::Transform* parent, const std::string& name, engine::Vector2 position) {
  engine::Image* box = Panel(parent, name, Surface, {0.5f, 1}, position, {420, 44});
  auto* field = box->sceneObject()->AddComponent<engine::InputField>();
  engine::Text* text = Label(&box->transform(), "Text", "", 22, TextAnchor::MiddleLeft, TextColor, {0.5f, 0.5f}, {0, 0},
                             {400, 40});
  // The field needs to know its text child and its panel, so both are made before these links are
  // set.
  field->textComponent = text;
  field->targetGraphic = box;
  return box->sceneObject();
}

}  // namespace

// Builds all rows for all modes under one stretched root and stores them in the component's
// handles. Initialize must follow to choose which rows are seen.
engine::SceneObject* Register::CreateForm(engine::Transform* parent) {
  engine::RectTransform* root = Stretched(parent, "Register");
  auto* form = root->sceneObject()->AddComponent<Register>();
  form->messageText = Label(&root->transform(), "Message", "", 26, TextAnchor::MiddleCenter, TextColor, {0.5f, 1},
                            {0, -120}, {900, 60});
  // Each row points at the form's own handles, so the loop below can fill them in directly.
  struct Row {
    const char* name;
    const char* label;
    engine::Handle<engine::SceneObject>*flat, *vr, *text;
    float y;
  };
  // Email, Company and FirstName share the height -190, since no mode shows two of them together.
  // LastName is always second at -250, and FirstNameBis is third at -310 for the modes whose top
  // row is taken.
  const std::vector<Row> rows = {
      {"Email", "Email", &form->emailInputField, &form->emailInputVR, &form->emailInputText, -190},
      {"Company", "Company", &form->companyInputField, &form->companyInputVR, &form->companyInputText, -190},
      {"FirstName", "FirstName", &form->firstNameInputField, &form->firstNameInputVR, &form->firstNameInputText, -190},
      {"LastName", "LastName", &form->lastNameInputField, &form->lastNameInputVR, &form->lastNameInputText, -250},
      {"FirstNameBis", "FirstName", &form->thirdRowFirstNameInputField, &form->thirdRowFirstNameInputVR,
       &form->thirdRowFirstNameInputText, -310},
  };
  for (const Row& r : rows) {
    engine::Text* label = Label(&root->transform(), std::string(r.name) + "Label", "", 22, TextAnchor::MiddleRight,
                                MutedText, {0.5f, 1}, {-320, r.y}, {200, 44});
    label->set_text(app::Strings::Get(r.label).ToString());
    *r.text = label->sceneObject();
    *r.flat = InputBox(&root->transform(), std::string(r.name) + "Input", {0, r.y});
    // The in-scene keyboard's field sits on the same row.
    *r.vr = InputBox(&root->transform(), std::string(r.name) + "InputVR", {0, r.y});
    (*r.vr)->GetComponent<engine::InputField>()->readsKeyboard = false;
  }
  // The user list uses the top row's place too; its mode shows no text field.
  engine::Image* list = Panel(&root->transform(), "UserList", Surface, {0.5f, 1}, {0, -190}, {420, 44});
  auto* dropdown = list->sceneObject()->AddComponent<engine::Dropdown>();
  dropdown->captionText =
      Label(&list->transform(), "Label", "", 22, TextAnchor::MiddleLeft, TextColor, {0.5f, 0.5f}, {0, 0}, {400, 40});
  dropdown->targetGraphic = list;
  form->userListDropdown = dropdown;
  engine::Text* error = Label(&root->transform(), "Error", "", 22, TextAnchor::MiddleCenter, app::MorvelColors::Red,
                              {0.5f, 1}, {0, -370}, {900, 40});
  form->errorText = error->sceneObject();
  engine::Button* launch =
      TextButton(&root->transform(), "LaunchButton", "OK", app::MorvelColors::Green, {0.5f, 1}, {0, -430}, {220, 56});
  // The callback holds a handle rather than the raw pointer, and tests it before use, so a click
  // that arrives after the form is gone does nothing.
  engine::Handle<Register> handle(form);
  launch->onClick.Subscribe([handle] {
    if (handle) handle->Launch();
  });
  form->launchButton = launch->sceneObject();
  return root->sceneObject();
}

}  // namespace player
