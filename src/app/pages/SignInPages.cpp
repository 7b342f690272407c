/*
 * Builds the sign-in and access-code pages as trees of scene objects, with nothing loaded from a
 * layout. Each page function places its captions, fields, toggle and button from the top down at
 * fixed heights, then adds the form component and hands it those widgets. A click on the button
 * and the keyboard's enter key both end in the form's OnValidateForm. The form answers through its
 * events, which Messages ties to the progress text and the error panel. Callbacks hold handles and
 * test them first, so an event that comes after its target is gone does nothing.
 */
#include "app/pages/SignInPages.h"

#include <string>

#include "app/Keyboard.h"
#include "app/LocalizedLabel.h"
#include "app/MorvelWidgets.h"
#include "app/pages/PageTemplates.h"
#include "common/MorvelColors.h"
#include "common/Widgets.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "identity/CodeFormScript.h"
#include "identity/LoginFormScript.h"
#include "identity/LoginMessageScripts.h"

namespace app::SignInPages {

namespace {

using engine::TextAnchor;
using engine::Vector2;
using namespace Widgets;

// Shared by captions, fields, the toggle row, messages and the button, so that they line up as one
// column.
constexpr float kFieldWidth = 560;

engine::Text* Caption(engine::SceneObject* page, const std::string& name, const std::string& key, const std::string& text,
                      float y) {
  engine::Text* label = Label(&page->transform(), name, text, 22, TextAnchor::MiddleLeft, MutedText, {0.5f, 1}, {0, y},
                              {kFieldWidth, 30});
  // With a key, the words come from the LocalizedLabel; with an empty key the label keeps the text
  // it was given. The pages below pass a key and an empty text.
  if (!key.empty()) label->sceneObject()->AddComponent<LocalizedLabel>()->SetKey(key);
  return label;
}

// A text field: a panel with the typed text and a placeholder over it.
engine::InputField* Field(engine::SceneObject* page, const std::string& name, const std::string& placeholderText, float y) {
  engine::Image* box = Panel(&page->transform(), name, Surface, {0.5f, 1}, {0, y}, {kFieldWidth, 60});
  auto* field = box->sceneObject()->AddComponent<engine::InputField>();
  field->targetGraphic = box;
  // The area is smaller than its box to leave a margin: 560 - 32 = 528 wide gives 16 on each side,
  // and 44 of 60 high gives 8 above and below. The placeholder and the typed text have the same
  // size, so they cover each other exactly.
  engine::RectTransform* area = Rect(&box->transform(), "Text Area", {0.5f, 0.5f}, {0, 0}, {kFieldWidth - 32, 44});
  engine::Text* placeholder = Label(&area->transform(), "Placeholder", placeholderText, 24, TextAnchor::MiddleLeft,
                                    MutedText, {0.5f, 0.5f}, {0, 0}, {kFieldWidth - 32, 44});
  engine::Text* text =
      Label(&area->transform(), "Text", "", 24, TextAnchor::MiddleLeft, TextColor, {0.5f, 0.5f}, {0, 0}, {kFieldWidth - 32, 44});
  // Neither text takes pointer hits, so a press on the words reaches the box behind them, which is
  // the field's target.
  placeholder->raycastTarget = false;
  text->raycastTarget = false;
  field->textComponent = text;
  field->placeholder = placeholder;
  return field;
}

// The keyboard's enter key sends the form, like the submit button.
template <class Form>
void SubmitOnEnter(KeyboardVRManager* manager, Form* form) {
  // The subscription belongs to the keyboard manager, not to the form, so it captures a handle and
  // checks it at each press.
  engine::Handle<Form> f(form);
  manager->OnEnterPressed.Subscribe([f] {
    if (f) f->OnValidateForm();
  });
}

// The eye at the right end of a password field: reveals or masks it.
void AttachShowHide(engine::InputField* field) {
  // A child of the field, anchored to its right edge, so it moves with the field. Its text starts
  // empty; the script receives the label and the image to update them.
  engine::Button* eye = TextButton(&field->transform(), "ShowHidePassword", "", Background, {1, 0.5f}, {-8, 0}, {86, 44});
  engine::Text* label = ButtonLabel(eye);
  label->fontSize = 18;
  auto* script = eye->sceneObject()->AddComponent<ShowHidePasswordScript>();
  script->_defaultInputField = field;
  script->_iconScript = eye->GetComponent<engine::Image>();
  script->_iconLabel = label;
  engine::Handle<ShowHidePasswordScript> s(script);
  eye->onClick.Subscribe([s] {
    if (s) s->OnClick();
  });
}

engine::Toggle* StayToggle(engine::SceneObject* page, float y) {
  engine::RectTransform* row = Rect(&page->transform(), "StayLoggedIn", {0.5f, 1}, {0, y}, {kFieldWidth, 40});
  engine::Image* box = Panel(&row->transform(), "Box", Surface, {0, 0.5f}, {20, 0}, {36, 36});
  auto* toggle = box->sceneObject()->AddComponent<engine::Toggle>();
  toggle->targetGraphic = box;
  engine::Image* mark = Panel(&box->transform(), "Checkmark", MorvelColors::Green, {0.5f, 0.5f}, {0, 0}, {22, 22});
  mark->raycastTarget = false;
  // Must be set before the two set_isOn calls, which show and then hide this mark.
  toggle->graphic = mark;
  // Through on, so the check mark's state is applied: off at first.
  toggle->set_isOn(true);
  toggle->set_isOn(false);
  engine::Text* label = Label(&row->transform(), "Label", "", 22, TextAnchor::MiddleLeft, TextColor, {0, 0.5f},
                              {60, 0}, {kFieldWidth - 60, 36});
  label->sceneObject()->AddComponent<LocalizedLabel>()->SetKey("StayLoggedIn");
  return toggle;
}

// The progress message and the error panel under the form, bound to its three events.
template <class Form>
void Messages(engine::SceneObject* page, Form* form, float y) {
  // Form can be any type with the events _clearError, _onError and _onUpdateConnectionMessage;
  // both pages' forms share this code. The text starts hidden, with its script on the same object.
  engine::Text* message = Fitted(
      Label(&page->transform(), "LoginMessage", "", 22, TextAnchor::MiddleCenter, MutedText, {0.5f, 1}, {0, y}, {kFieldWidth, 34}));
  auto* messages = message->sceneObject()->AddComponent<identity::LoginMessageScript>();
  messages->_loginMessageText = message;
  message->sceneObject()->SetActive(false);

  // Placed 56 below the message line: the login page passes -510, so its panel is at -566.
  engine::Image* panel = Panel(&page->transform(), "ErrorPanel", {0.35f, 0.09f, 0.11f, 1}, {0.5f, 1}, {0, y - 56},
                               {kFieldWidth, 52});
  engine::Text* errorText = Fitted(Label(&panel->transform(), "ErrorText", "", 22, TextAnchor::MiddleCenter,
                                         TextColor, {0.5f, 0.5f}, {0, 0}, {kFieldWidth - 24, 48}));
  // This script sits on the page, not on the panel it is given, so hiding the panel does not
  // deactivate the object that holds the script.
  auto* errors = page->AddComponent<identity::LoginErrorMessageScript>();
  errors->_errorMessageText = errorText;
  errors->_errorPanel = panel->sceneObject();
  panel->sceneObject()->SetActive(false);

  engine::Handle<identity::LoginErrorMessageScript> e(errors);
  engine::Handle<identity::LoginMessageScript> m(messages);
  form->_clearError.Subscribe([e] {
    if (e) e->ClearError();
  });
  form->_onError.Subscribe([e](identity::AuthenticationErrors error) {
    if (e) e->SetErrorMessage(error);
  });
  // The text is optional and is passed on as it is, so the script also hears when there is no
  // message.
  form->_onUpdateConnectionMessage.Subscribe([m](const std::optional<std::string>& text) {
    if (m) m->SetLoginMessage(text);
  });
}

// Returns the button without a click handler: the form does not exist yet, so each page subscribes
// once it has added it.
engine::Button* Submit(engine::SceneObject* page, float y) {
  engine::Button* button = TextButton(&page->transform(), "ConnectionButton", "", MorvelColors::Green, {0.5f, 1}, {0, y},
                                      {kFieldWidth, 64});
  // The form turns it off while it signs in: a plain button, not a styled one that would turn it on.
  ButtonLabel(button)->sceneObject()->AddComponent<LocalizedLabel>()->SetKey("Login");
  return button;
}

}  // namespace

// Each field sits 45 below its caption, and the second caption 70 below the first field.
engine::SceneObject* LoginPage(engine::Transform* parent) {
  engine::SceneObject* page = PageTemplates::SimplePage(parent, "Login", "Login Page", "Login", "");
  Caption(page, "EmailLabel", "Email", "", -150);
  engine::InputField* email = Field(page, "EmailInput", "name@example.org", -195);
  Caption(page, "PasswordLabel", "Password", "", -265);
  engine::InputField* password = Field(page, "PasswordInput", "", -310);
  password->set_contentType(engine::InputField::ContentType::Password);
  AttachShowHide(password);
  engine::Toggle* stay = StayToggle(page, -375);
  engine::Button* submit = Submit(page, -440);
  // Added after the widgets because it needs pointers to them; the events are bound last, once the
  // form is there.
  auto* form = page->AddComponent<identity::LoginFormScript>();
  form->_emailInput = email;
  form->_passwordInput = password;
  form->_credentialsStayLoggedInToggle = stay;
  form->_credentialsConnectionButton = submit;
  engine::Handle<identity::LoginFormScript> f(form);
  submit->onClick.Subscribe([f] {
    if (f) f->OnValidateForm();
  });
  Messages(page, form, -510);
  KeyboardTemplate::AttachTo(page, email);
  // Only the manager returned for the password, the last field to fill, is subscribed here to send
  // the form; the one returned for the email is not used.
  SubmitOnEnter(KeyboardTemplate::AttachTo(page, password), form);
  return page;
}

// The login page's layout with one field fewer: what follows the first field moves up by 115, for
// example the toggle from -375 to -260 and the button from -440 to -325.
engine::SceneObject* CodePage(engine::Transform* parent) {
  engine::SceneObject* page = PageTemplates::SimplePage(parent, "Code", "Code Page", "AccessCode", "");
  Caption(page, "CodeLabel", "AccessCode", "", -150);
  engine::InputField* code = Field(page, "CodeInput", "", -195);
  engine::Toggle* stay = StayToggle(page, -260);
  engine::Button* submit = Submit(page, -325);
  auto* form = page->AddComponent<identity::CodeFormScript>();
  form->_codeInput = code;
  form->_codeStayLoggedInToggle = stay;
  form->_codeConnectionButton = submit;
  engine::Handle<identity::CodeFormScript> f(form);
  submit->onClick.Subscribe([f] {
    if (f) f->OnValidateForm();
  });
  Messages(page, form, -395);
  SubmitOnEnter(KeyboardTemplate::AttachTo(page, code), form);
  return page;
}

}  // namespace app::SignInPages
