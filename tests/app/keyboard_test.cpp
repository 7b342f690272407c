// The in-scene keyboards (one open at a time), the input wrapper by device and the password toggle.
#include <gtest/gtest.h>

#include "app/AppFixture.h"
#include "app/Keyboard.h"
#include "app/MorvelWidgets.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace {

// Wires text fields to in-scene keyboards and presses the keys by raising their click events in
// code, so no pointer or rendering takes part. A typical test makes a field with its keyboard and
// manager, opens the keyboard through the manager, presses keys by name and then reads the field's
// text and the keyboard's visibility. The open keyboard is kept in one static pointer shared by
// the managers, which outlives a test and is therefore cleared on teardown. Where typing is
// checked, a frame is stepped between opening and the first key, because the keys start only once
// their keyboard is showing.
class KeyboardTest : public app_test::AppFixture {
 protected:
  // The pointer is cleared before the base class tears down, so the next test doesn't begin with a
  // keyboard left over from this one.
  void TearDown() override {
    app::KeyboardVRManager::ActiveKeyboard = nullptr;
    AppFixture::TearDown();
  }
  struct Entry {
    engine::InputField* field;
    app::KeyboardVRManager* manager;
    app::VRKeyboard* keys;
  };
  // Both links on the manager must be set before it opens anything: one names the keyboard to
  // show, the other the field. The keyboard is built without a parent and without a text component
  // to preview, so these fields have plain typing only.
  Entry Make(const std::string& name) {
    auto* fieldObject = engine::SceneObject::Create(name);
    auto* field = fieldObject->AddComponent<engine::InputField>();
    engine::SceneObject* keyboard = app::KeyboardTemplate::Build(nullptr);
    auto* manager = fieldObject->AddComponent<app::KeyboardVRManager>();
    manager->KeyboardObject = keyboard;
    manager->InputObject = field;
    return {field, manager, keyboard->GetComponent<app::VRKeyboard>()};
  }
  // Looks through the keyboard's direct children only. The return inside the loop leaves at the
  // first match, so the failure line is reached just when the keyboard has no such key.
  static void Click(app::VRKeyboard* keys, const std::string& key) {
    for (engine::Transform* t : keys->transform().children())
      if (t->sceneObject()->name == "Key_" + key) return t->sceneObject()->GetComponent<engine::Button>()->onClick.Invoke();
    FAIL() << "no key " << key;
  }
};

TEST_F(KeyboardTest, OpeningAnotherKeyboardClosesTheFirstAndKeysTypeIntoTheOpenOne) {
  Entry a = Make("A"), b = Make("B");
  a.manager->OpenKeyboard();
  b.manager->OpenKeyboard();
  EXPECT_FALSE(a.manager->KeyboardObject->activeSelf());
  EXPECT_TRUE(b.manager->KeyboardObject->activeSelf());
  EXPECT_EQ(app::KeyboardVRManager::ActiveKeyboard.get(), b.manager->KeyboardObject.get());
  // Opening the keyboard that is already open must leave it up; closing "the other one" first must
  // not hit itself.
  b.manager->OpenKeyboard();
  EXPECT_TRUE(b.manager->KeyboardObject->activeSelf());
  Step();  // the keys start once their keyboard shows
  // Shift stays on until pressed again: "P", then "Pw" with shift off, "Pw1", back to "Pw" after
  // Backspace, and finally "Pw2".
  for (const char* k : {"Shift", "p", "Shift", "w", "1", "Backspace", "2"}) Click(b.keys, k);
  EXPECT_EQ(b.field->text(), "Pw2");
  EXPECT_EQ(a.field->text(), "");
}

// A password's keyboard masks each character typed through it on its own line, also while the
// field reveals the password, and its shift key is lit exactly while the letters type capitals.
TEST_F(KeyboardTest, APasswordsKeyboardMasksWhatItTypesAndShiftShowsItsState) {
  auto* fieldObject = engine::SceneObject::Create("Password");
  auto* field = fieldObject->AddComponent<engine::InputField>();
  field->textComponent = engine::SceneObject::Create("Text", &fieldObject->transform())->AddComponent<engine::Text>();
  field->set_contentType(engine::InputField::ContentType::Password);
  // The field's text component has to exist by now, because it is handed to the builder; the
  // keyboard built this way is searched below for its preview line.
  engine::SceneObject* keyboard = app::KeyboardTemplate::Build(nullptr, field->textComponent.get());
  auto* manager = fieldObject->AddComponent<app::KeyboardVRManager>();
  manager->KeyboardObject = keyboard;
  manager->InputObject = field;
  auto* keys = keyboard->GetComponent<app::VRKeyboard>();
  manager->OpenKeyboard();
  Step();
  // The masks' text is looked up beneath the "Preview" child, not by a name of its own.
  engine::Text* masks = nullptr;
  for (engine::Transform* t : keyboard->transform().children())
    if (t->sceneObject()->name == "Preview") masks = t->sceneObject()->GetComponentInChildren<engine::Text>();
  ASSERT_NE(masks, nullptr);
  engine::SceneObject* shiftKey = nullptr;
  for (engine::Transform* t : keyboard->transform().children())
    if (t->sceneObject()->name == "Key_Shift") shiftKey = t->sceneObject();
  ASSERT_NE(shiftKey, nullptr);
  auto* lit = shiftKey->GetComponent<app::ToggleSpriteSwap>();
  ASSERT_NE(lit, nullptr);
  // A key to press, then the field's whole text and the shift state expected after it.
  struct Case {
    const char* key;
    const char* text;
    bool shift;
  };
  // The rows build on each other, since the field is not reset: "b" follows a lit shift and gives
  // "aB", and shift is still lit afterwards because a letter doesn't release it.
  for (const Case c : {Case{"a", "a", false}, Case{"Shift", "a", true}, Case{"b", "aB", true},
                       Case{"Shift", "aB", false}, Case{"1", "aB1", false}, Case{"Backspace", "aB", false}}) {
    SCOPED_TRACE(c.key);
    Click(keys, c.key);
    // The preview and the shift key's sprite are compared after a frame, which gives them time to
    // follow the press.
    Step();
    EXPECT_EQ(field->text(), c.text);
    // One star for each character, so "aB1" expects "***" and Backspace brings it back to "**".
    EXPECT_EQ(masks->text(), std::string(std::string(c.text).size(), '*'));
    EXPECT_EQ(lit->IsOn(), c.shift);
    EXPECT_EQ(shiftKey->GetComponent<engine::Image>()->sprite(), c.shift ? lit->onSprite : lit->offSprite);
  }
  // Only the content type changes here; the text is still "aB", so a preview that copied what the
  // field displays would now give the password away.
  field->set_contentType(engine::InputField::ContentType::Standard);  // revealed
  Step();
  EXPECT_EQ(masks->text(), "**");
}

// Closing a keyboard leaves none open, also when another one was the open one: that one closes
// too, rather than staying up untracked beside the next keyboard opened.
TEST_F(KeyboardTest, ClosingAKeyboardLeavesNoneOpenEvenWhenAnotherWasTheOpenOne) {
  Entry a = Make("A"), b = Make("B"), c = Make("C");
  b.manager->OpenKeyboard();
  // The first keyboard was never opened, yet closing it must also take down the second one, which
  // is the one being tracked.
  a.manager->CloseKeyboard();
  EXPECT_FALSE(app::KeyboardVRManager::ActiveKeyboard);
  EXPECT_FALSE(a.manager->KeyboardObject->activeSelf());
  EXPECT_FALSE(b.manager->KeyboardObject->activeSelf());
  c.manager->OpenKeyboard();
  EXPECT_FALSE(b.manager->KeyboardObject->activeSelf());
  EXPECT_TRUE(c.manager->KeyboardObject->activeSelf());
  EXPECT_EQ(app::KeyboardVRManager::ActiveKeyboard.get(), c.manager->KeyboardObject.get());
  // The third keyboard's keys need this frame before its own Close key is pressed.
  Step();
  Click(c.keys, "Close");
  EXPECT_FALSE(c.manager->KeyboardObject->activeSelf());
  EXPECT_FALSE(app::KeyboardVRManager::ActiveKeyboard);
}

// The handler reads the keyboard's visibility at the moment the event is raised. The flag starts
// false, so it can only end true if the event came while the keyboard was still up.
TEST_F(KeyboardTest, EnterRaisesItsEventBeforeClosing) {
  Entry a = Make("A");
  a.manager->OpenKeyboard();
  bool openWhenRaised = false;
  int raised = 0;
  auto sub = a.manager->OnEnterPressed.Subscribe([&] {
    ++raised;
    openWhenRaised = a.manager->KeyboardObject->activeSelf();
  });
  Click(a.keys, "Enter");
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(openWhenRaised);
  EXPECT_FALSE(a.manager->KeyboardObject->activeSelf());
  EXPECT_FALSE(app::KeyboardVRManager::ActiveKeyboard);
}

TEST_F(KeyboardTest, TheWrapperUsesTheHeadsetFieldAndItsKeyboardOnlyInVR) {
  for (bool vr : {false, true}) {
    SCOPED_TRACE(vr ? "headset" : "flat");
    // The profile is in place before the wrapper's first frame, which is when it shows one field
    // and hides the other.
    SetProfile(std::make_unique<app_test::TestDesktopProfile>(vr), nullptr);
    engine::SceneObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    Entry headset = Make("VR");
    auto* flatObject = engine::SceneObject::Create("Flat");
    auto* flat = flatObject->AddComponent<engine::InputField>();
    auto* wrapper = engine::SceneObject::Create("Input")->AddComponent<app::InputHandlingScript>();
    wrapper->_defaultInput = flatObject;
    wrapper->_defaultInputField = flat;
    wrapper->_vrInput = headset.field->sceneObject();
    wrapper->_vrInputField = headset.field;
    wrapper->_vrKeyboardManager = headset.manager;
    Step();
    EXPECT_EQ(flatObject->activeSelf(), !vr);
    EXPECT_EQ(headset.field->sceneObject()->activeSelf(), vr);
    // Written and read through the wrapper, while the check in between looks at the chosen field
    // directly; this proves that the value lands there.
    wrapper->set_Value("typed");
    EXPECT_EQ((vr ? headset.field : flat)->text(), "typed");
    EXPECT_EQ(wrapper->Value(), "typed");
    wrapper->Focus();
    Step();
    // Focus means something different on each device: in VR it opens the keyboard and the wrapper
    // doesn't count as focused, on a flat screen the field takes the focus and the keyboard stays
    // closed.
    EXPECT_EQ(headset.manager->KeyboardObject->activeSelf(), vr);
    EXPECT_EQ(wrapper->IsFocused(), !vr);
    // Runs on the flat turn too, where no keyboard was opened.
    app::KeyboardVRManager::CloseActiveKeyboard();
  }
}

TEST_F(KeyboardTest, ThePasswordToggleRevealsThenMasks) {
  auto* field = engine::SceneObject::Create("Password")->AddComponent<engine::InputField>();
  field->set_contentType(engine::InputField::ContentType::Password);
  field->set_text("s3cret");
  auto* labelObject = engine::SceneObject::Create("Eye");
  auto* label = labelObject->AddComponent<engine::Text>();
  auto* toggle = labelObject->AddComponent<app::ShowHidePasswordScript>();
  toggle->_defaultInputField = field;
  toggle->_iconLabel = label;
  // The first frame gives the label its text. It names what the next click will do, so a masked
  // field reads "Show".
  Step();
  EXPECT_EQ(field->displayText(), "******");
  EXPECT_EQ(label->text(), "Show");
  toggle->OnClick();
  EXPECT_EQ(field->displayText(), "s3cret");
  EXPECT_EQ(label->text(), "Hide");
  toggle->OnClick();
  EXPECT_EQ(field->displayText(), "******");
}

}  // namespace
