// The sign-in and access-code forms on their pages: prefill, button state, keyboard, the
// interface lock and the messages a submission shows.
#include "support/SceneSearch.h"
#include "identity/SignInFixture.h"

#include "app/pages/SignInPages.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "identity/CodeFormScript.h"
#include "identity/LoginFormScript.h"

namespace identity_test {
namespace {

namespace SP = identity::SPrefs;

// Gives the pages a canvas to be built on and records every interface lock request. The sign-in
// service, the user and the launches come from the base fixture.
class SignInForms : public SignInFixture {
 protected:
  void SetUp() override {
    SignInFixture::SetUp();
    // Input state is shared by the whole process, so it is cleared before and after each test; a
    // key left down would reach the next one.
    engine::Input::Reset();
    auto* canvas = engine::SceneObject::Create("Canvas");
    canvas->AddComponent<engine::RectTransform>()->set_sizeDelta({1280, 720});
    canvas->AddComponent<engine::Canvas>();
    parent = &canvas->transform();
    // Requests are kept in order, so one submission should leave true, then false. The
    // subscription is stored with the base fixture's own.
    subs.emplace_back(identity::IdentityEvents::InterfaceLockRequested().Subscribe([this](bool l) { locks.push_back(l); }));
  }
  void TearDown() override {
    engine::Input::Reset();
    SignInFixture::TearDown();
  }
  engine::SceneObject* Find(engine::SceneObject* root, const std::string& name) {
    return testing_support::FindDescendant(root, name);
  }
  // Gives null both when no object has the name and when the object lacks the component.
  template <class T>
  T* Get(engine::SceneObject* page, const std::string& name) {
    auto* o = Find(page, name);
    return o ? o->GetComponent<T>() : nullptr;
  }
  // The frame between down and up lets the form see the key. Two frames have passed on return, so
  // a test that must look right after the key goes down feeds the input itself.
  void Press(engine::KeyCode key) {
    engine::InputFeed::KeyDown(key);
    Step();
    engine::InputFeed::KeyUp(key);
    Step();
  }
  engine::Transform* parent = nullptr;
  std::vector<bool> locks;
};

TEST_F(SignInForms, PasswordFormPrefillsButtonStateAndTab) {
  // Stored before the page is built, since the form takes its prefill from here.
  SP::SetString("LastUser", std::string("ann@example.org"));
  engine::SceneObject* page = app::SignInPages::LoginPage(parent);
  Step(2);
  auto* email = Get<engine::InputField>(page, "EmailInput");
  auto* password = Get<engine::InputField>(page, "PasswordInput");
  auto* button = Get<engine::Button>(page, "ConnectionButton");
  EXPECT_EQ(email->text(), "ann@example.org");
  EXPECT_EQ(password->text(), "");
  EXPECT_EQ(password->contentType(), engine::InputField::ContentType::Password);
  // The address is filled in but the password is not, and the button needs both.
  EXPECT_FALSE(button->interactable());
  password->set_text("pw");
  Step();
  EXPECT_TRUE(button->interactable());
  // One asterisk for each character of "pw".
  EXPECT_EQ(password->displayText(), "**");

  email->ActivateInputField();
  Step();
  Press(engine::KeyCode::Tab);
  EXPECT_TRUE(password->isFocused());
  EXPECT_FALSE(email->isFocused());
  // Tab on the last field wraps round to the first.
  Press(engine::KeyCode::Tab);
  EXPECT_TRUE(email->isFocused());
}

TEST_F(SignInForms, EnterSubmitsEvenWithAFieldEmptyAndTheErrorIsShown) {
  AddAnn();
  engine::SceneObject* page = app::SignInPages::LoginPage(parent);
  Step(2);
  auto* email = Get<engine::InputField>(page, "EmailInput");
  // The password stays empty, so the button is disabled at this point; the Enter key submits all
  // the same.
  email->set_text("ann@example.org");
  email->ActivateInputField();
  Step();
  // Checked in the frame of the key press: the fake service may answer before another frame ends.
  engine::InputFeed::KeyDown(engine::KeyCode::KeypadEnter);
  Step();
  auto* form = page->GetComponent<identity::LoginFormScript>();
  EXPECT_TRUE(form->IsSubmitting());
  EXPECT_TRUE(Find(page, "LoginMessage")->activeSelf());
  // Texts appear here as "en:" and the message key, so the check is on which message was chosen,
  // not on its wording.
  EXPECT_EQ(Get<engine::Text>(page, "LoginMessage")->text(), "en:Connecting");
  EXPECT_FALSE(Get<engine::Button>(page, "ConnectionButton")->interactable());
  engine::InputFeed::KeyUp(engine::KeyCode::KeypadEnter);
  Step();
  // The answer arrives in real time, so frames are stepped until the form has dealt with it; a
  // fixed number of frames could be too few.
  ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return !form->IsSubmitting(); }));
  EXPECT_TRUE(Find(page, "ErrorPanel")->activeSelf());
  EXPECT_EQ(Get<engine::Text>(page, "ErrorText")->text(), "en:InvalidPassword");
  EXPECT_FALSE(Find(page, "LoginMessage")->activeSelf());
  // One lock and one release, so a refused sign-in gives the interface back as well.
  EXPECT_EQ(locks, (std::vector<bool>{true, false}));
  ASSERT_EQ(web.RequestsTo("/MorvelToken").size(), 1u);
  // The empty password is still sent as a field: nothing stands between its equals sign and the
  // next ampersand.
  EXPECT_NE(web.RequestsTo("/MorvelToken")[0].body.find("&password=&"), std::string::npos);
  // The next submission clears the error first.
  Get<engine::InputField>(page, "PasswordInput")->set_text("p&ss=w%rd");
  Step();
  // Invoke runs the click handler at once, so the error panel can be checked without a frame in
  // between. The step before it lets the form react to the new password.
  Get<engine::Button>(page, "ConnectionButton")->onClick.Invoke();
  EXPECT_FALSE(Find(page, "ErrorPanel")->activeSelf());
  ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return !form->IsSubmitting(); }));
  ASSERT_TRUE(user);
  EXPECT_FALSE(Find(page, "ErrorPanel")->activeSelf());
}

TEST_F(SignInForms, CodeFormFromALinkSubmitsOneFrameLater) {
  web.SetResponse("GET", "/api/Experience/GetExperienceData",
                  {.body = ReadText(fs::path(MORVEL_SOURCE_DIR) / "tests/fixtures/documents/doors-panels-quiz.json")});
  // The ampersand in the code would split the request's parameters if it were sent unescaped, and
  // the launch below would then fail.
  web.identity().AddAccessCode({.code = "AB&12", .experienceId = "exp-tour"});
  engine::SceneObject* page = app::SignInPages::CodePage(parent);
  Step(2);
  auto* form = page->GetComponent<identity::CodeFormScript>();
  auto* code = Get<engine::InputField>(page, "CodeInput");
  EXPECT_TRUE(code->isFocused());
  EXPECT_FALSE(Get<engine::Button>(page, "ConnectionButton")->interactable());
  // The coroutine runs up to its first wait inside this call: the field is filled at once, while
  // the submission waits for a later frame.
  form->StartCoroutine(form->LaunchExperienceByCode("AB&12"));
  EXPECT_EQ(code->text(), "AB&12");
  EXPECT_FALSE(form->IsSubmitting());
  Step(2);
  EXPECT_TRUE(form->IsSubmitting());
  ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return !form->IsSubmitting(); }));
  EXPECT_EQ(launches.size(), 1u);
  EXPECT_FALSE(Find(page, "ErrorPanel")->activeSelf());

  // A code the server does not know: its message.
  code->set_text("ZZ");
  // The same form is used again, so a finished launch must leave it ready for another code. The
  // field needs focus again before Enter is pressed.
  code->ActivateInputField();
  Step();
  Press(engine::KeyCode::KeypadEnter);
  ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return !form->IsSubmitting(); }));
  EXPECT_EQ(Get<engine::Text>(page, "ErrorText")->text(), "en:TokenNotFound");
}

}  // namespace
}  // namespace identity_test
