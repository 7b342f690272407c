// The sign-in page on a device in VR mode, drawn offscreen: selecting the password field opens its
// in-scene keyboard, mouse clicks on the keys type the password, the eye reveals it, the
// keyboard's OK key signs in.
#include <gtest/gtest.h>

#include "app/Keyboard.h"
#include "identity/ShellPagesGlFixture.h"

namespace {

class KeyboardGl : public identity_test::ShellPagesGl {
 protected:
  void PressKey(engine::SceneObject* keyboard, const std::string& key) { Click(Find(keyboard, "Key_" + key)); }
};

TEST_F(KeyboardGl, TypingAPasswordOnTheInSceneKeyboard) {
  Launch(true);
  Click(Find(Page("Landing Page"), "LoginButton"));
  Step(2);
  // From here the device runs in VR mode (the desktop's, so that the mouse stays the pointer).
  SetProfile(std::make_unique<app_test::TestDesktopProfile>(true), nullptr);
  engine::SceneObject* login = Page("Login Page");
  ASSERT_TRUE(login);
  // The e-mail first, through its own keyboard.
  Click(Find(login, "EmailInput"));
  engine::SceneObject* emailKeyboard = Find(login, "EmailInputKeyboard");
  ASSERT_TRUE(emailKeyboard->activeSelf());
  for (const char* k : {"a", "n", "n", "@", "e", "x", "a", "m", "p", "l", "e", ".", "o", "r", "g"}) PressKey(emailKeyboard, k);
  EXPECT_EQ(Find(login, "EmailInput")->GetComponent<engine::InputField>()->text(), "ann@example.org");
  engine::SceneObject* passwordObject = Find(login, "PasswordInput");
  auto* password = passwordObject->GetComponent<engine::InputField>();
  engine::SceneObject* keyboard = Find(login, "PasswordInputKeyboard");
  ASSERT_TRUE(keyboard);
  EXPECT_FALSE(keyboard->activeSelf());
  Click(passwordObject);
  ASSERT_TRUE(keyboard->activeSelf());
  EXPECT_FALSE(emailKeyboard->activeSelf());
  EXPECT_EQ(app::KeyboardVRManager::ActiveKeyboard.get(), keyboard);
  for (const char* k : {"s", "3", "c", "r", "e", "t", "!"}) PressKey(keyboard, k);
  EXPECT_EQ(password->text(), "s3cret!");
  EXPECT_EQ(password->displayText(), "*******");
  Step(2);
  ASSERT_TRUE(renderer->Screenshot(Output("keyboard-password-typed.png")));
  // The eye reveals what was typed; the email field's keyboard stays closed.
  Click(Find(login, "ShowHidePassword"));
  EXPECT_EQ(password->displayText(), "s3cret!");
  Step(2);
  ASSERT_TRUE(renderer->Screenshot(Output("keyboard-password-shown.png")));
  // The keyboard's OK key sends the form.
  PressKey(keyboard, "Enter");
  EXPECT_FALSE(keyboard->activeSelf());
  ASSERT_TRUE(StepUntilReal([&] { return main()->CurrentUser != nullptr; }));
  app::KeyboardVRManager::ActiveKeyboard = nullptr;
}

}  // namespace
