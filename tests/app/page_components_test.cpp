// Each page template of the real scene carries the components its widgets are made of: a
// component built but left off its page fails here.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "app/AppFixture.h"
#include "app/GUICanvas.h"
#include "app/Keyboard.h"
#include "app/MainScript.h"
#include "app/MenuItems.h"
#include "app/MorvelWidgets.h"
#include "app/Tooltip.h"
#include "app/pages/Instructions.h"
#include "app/pages/MyWorkspacesPageScript.h"
#include "app/pages/ReconnectionWarningMessageScript.h"
#include "common/Strings.h"
#include "devices/GazeStatusHandler.h"
#include "devices/GazeWidgets.h"
#include "devices/PicoDeviceSettings.h"
#include "identity/DeviceRegisterScript.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/localization/Localization.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "support/SceneSearch.h"

namespace {

using Count = std::function<size_t(engine::SceneObject*)>;
template <class T>
Count Of() {
  return [](engine::SceneObject* o) { return o->GetComponentsInChildren<T>(true).size(); };
}

struct Expected {
  std::string component;
  Count count;
  size_t atLeast = 1;
};

class PageComponentsTest : public app_test::AppFixture {};

TEST_F(PageComponentsTest, EachPageCarriesItsComponents) {
  Launch();
  const std::vector<std::pair<std::string, std::vector<Expected>>> pages = {
      {"Gui/Prefabs/Landing",
       {{"Tooltip", Of<app::Tooltip>(), 5},
        {"DemoButtonScript", Of<app::DemoButtonScript>()},
        {"ReconnectionWarningMessageScript", Of<app::ReconnectionWarningMessageScript>()}}},
      {"Gui/Prefabs/Home",
       {{"RefreshMenuItemScript", Of<app::RefreshMenuItemScript>()},
        {"RegisterDeviceMenuItem", Of<app::RegisterDeviceMenuItem>()},
        {"UserOptionScript", Of<app::UserOptionScript>()},
        {"VersionText", Of<app::VersionText>()},
        {"Tooltip", Of<app::Tooltip>(), 2},
        {"MorvelButtonScript", Of<app::MorvelButtonScript>()},
        {"ArabicStringFixerScript", Of<app::ArabicStringFixerScript>()},
        {"MorvelSwitchButtonScript", Of<app::MorvelSwitchButtonScript>()},
        {"MorvelDropdownScript", Of<app::MorvelDropdownScript>()},
        {"GazeActivationMenuItemScript", Of<devices::GazeActivationMenuItemScript>()},
        {"ScrollbarButtonScript", Of<app::ScrollbarButtonScript>(), 2},
        {"ScrollbarAutoHideHandlerScript", Of<app::ScrollbarAutoHideHandlerScript>()},
        {"DragInterceptorScript", Of<app::DragInterceptorScript>(), 2}}},
      {"Gui/Prefabs/Home/ExperienceTile",
       {{"MorvelButtonScript", Of<app::MorvelButtonScript>(), 7},
        {"ArabicStringFixerScript", Of<app::ArabicStringFixerScript>()}}},
      {"Gui/Prefabs/MyWorkspaces/WorkspaceTile", {{"ArabicStringFixerScript", Of<app::ArabicStringFixerScript>()}}},
      {"Gui/Prefabs/MyWorkspaces",
       {{"MorvelInstructionsScript", Of<app::MorvelInstructionsScript>()},
        {"MorvelInstructionScript", Of<app::MorvelInstructionScript>(), 2},
        {"PageContentScript", Of<app::PageContentScript>()},
        {"SamplesButtonScript", Of<app::SamplesButtonScript>()},
        {"LaunchExperienceButtonScript", Of<app::LaunchExperienceButtonScript>()},
        {"MorvelButtonScript", Of<app::MorvelButtonScript>(), 2},
        {"MorvelDropdownScript", Of<app::MorvelDropdownScript>()},
        {"LayoutResponsivenessScript", Of<app::LayoutResponsivenessScript>()},
        {"DisableOnMobileScript", Of<app::DisableOnMobileScript>()},
        {"EnableOnMobileScript", Of<app::EnableOnMobileScript>()}}},
      {"Gui/Prefabs/DeviceRegister", {{"MorvelRatioResponsiveScript", Of<app::MorvelRatioResponsiveScript>()}}},
      {"Gui/Prefabs/Settings",
       {{"SwitchUI", Of<app::SwitchUI>()}, {"MorvelRatioResponsiveScript", Of<app::MorvelRatioResponsiveScript>()}}},
      {"Gui/Prefabs/Login",
       {{"ShowHidePasswordScript", Of<app::ShowHidePasswordScript>()},
        {"ToggleSpriteSwap", Of<app::ToggleSpriteSwap>(), 2},
        {"CopyTextWithChars", Of<app::CopyTextWithChars>()}}},
      {"Gui/Prefabs/Code", {{"ToggleSpriteSwap", Of<app::ToggleSpriteSwap>()}}},
      {"Gui/Prefabs/Loading", {{"MorvelIconScript", Of<app::MorvelIconScript>()}}},
      {"Gui/Prefabs/Popups/Popup", {{"MorvelButtonScript", Of<app::MorvelButtonScript>(), 2}}},
      {"Gui/Prefabs/Popups/InExperiencePopup", {{"MorvelButtonScript", Of<app::MorvelButtonScript>(), 2}}},
  };
  for (const auto& [path, expected] : pages) {
    SCOPED_TRACE(path);
    engine::SceneObject* page = engine::Instantiate(path, main()->GUICanvasContent());
    ASSERT_NE(page, nullptr);
    for (const auto& e : expected) EXPECT_GE(e.count(page), e.atLeast) << e.component;
    engine::Destroy(page);
    Step();
  }
  // The scene itself: the one tooltip view, on the GUI canvas.
  engine::SceneObject* canvas = main()->GUICanvas.get();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->GetComponentsInChildren<app::TooltipView>(true).size(), 1u);
  EXPECT_EQ(app::TooltipView::Instance(), canvas->GetComponentInChildren<app::TooltipView>(true));
  // The floor under the learner, with the in-experience menu opener it shows during play.
  engine::SceneObject* floor = main()->bottomGO.get();
  ASSERT_NE(floor, nullptr);
  auto* menu = floor->GetComponent<app::InExperienceMenuScript>();
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu->menuOpener.get(), nullptr);
  EXPECT_EQ(menu->menuOpener->name, "OpenMenuButton");
}

// The device item's button is the styled one, and names from the server are shaped where they
// show: an Arabic tile title gets its Hindu digits.
TEST_F(PageComponentsTest, PagesWireTheirStyledButtonsAndShapedTexts) {
  Launch();
  engine::SceneObject* home = engine::Instantiate("Gui/Prefabs/Home", main()->GUICanvasContent());
  ASSERT_NE(home, nullptr);
  auto* item = home->GetComponentInChildren<app::RegisterDeviceMenuItem>();
  ASSERT_NE(item, nullptr);
  ASSERT_NE(item->_buttonScript.get(), nullptr);
  EXPECT_EQ(item->_buttonScript->sceneObject(), item->sceneObject());
  engine::SceneObject* tile = engine::Instantiate("Gui/Prefabs/Home/ExperienceTile", main()->GUICanvasContent());
  ASSERT_NE(tile, nullptr);
  Step();
  engine::Text* title = testing_support::FindDescendant(tile, "Title")->GetComponent<engine::Text>();
  title->set_text("\xd8\xa7\xd9\x84\xd8\xaf\xd8\xb1\xd8\xb3 2");  // "the lesson 2"
  Step();
  EXPECT_NE(title->text().find("\xd9\xa2"), std::string::npos) << title->text();  // Arabic-Indic two
  engine::Destroy(tile);
  engine::Destroy(home);
  Step();
}

// The account menu opens its options over the page with a blocker over the whole canvas: a click
// beside the options, or on one of them, closes it; a page that goes while it is open takes the
// blocker with it.
TEST_F(PageComponentsTest, TheAccountMenuOpensOverThePageAndClosesOnAnyClick) {
  Launch();
  engine::SceneObject* canvas = main()->GUICanvas.get();
  auto blockers = [&] {
    size_t n = 0;
    for (engine::Transform* t : canvas->transform().children()) n += t->sceneObject()->name == "Blocker";
    return n;
  };
  struct Case {
    const char* how;
    const char* click;  // what is clicked once the menu is open
  };
  for (const Case c : {Case{"beside", "Blocker"}, Case{"the opener again", "AccountMenu"}, Case{"an option", "SettingsButton"},
                       Case{"the page goes", nullptr}}) {
    SCOPED_TRACE(c.how);
    // An option may take the page away (Settings replaces it): held by handles.
    engine::Handle<engine::SceneObject> page = engine::Instantiate("Gui/Prefabs/MyWorkspaces", main()->GUICanvasContent());
    Step();
    engine::SceneObject* opener = testing_support::FindDescendant(page.get(), "AccountMenu");
    engine::Handle<engine::SceneObject> options = testing_support::FindDescendant(page.get(), "Options");
    ASSERT_TRUE(opener && options);
    EXPECT_FALSE(options->activeSelf());
    opener->GetComponent<engine::Button>()->onClick.Invoke();
    Step();
    EXPECT_TRUE(options->activeSelf());
    ASSERT_EQ(blockers(), 1u);
    // The options sort over the blocker, which sorts over the page.
    engine::SceneObject* blocker = testing_support::FindDescendant(canvas, "Blocker");
    EXPECT_GT(options->GetComponent<engine::Canvas>()->sortingOrder(), blocker->GetComponent<engine::Canvas>()->sortingOrder());
    if (c.click) {
      engine::SceneObject* target = std::string(c.click) == "Blocker" ? blocker : testing_support::FindDescendant(page.get(), c.click);
      target->GetComponent<engine::Button>()->onClick.Invoke();
      Step();
      EXPECT_TRUE(!options || !options->activeSelf());
    }
    if (page) engine::Destroy(page.get());
    Step(2);
    EXPECT_EQ(blockers(), 0u);
  }
}

// A Pico headset whose controller is connected, so gaze mode can be left.
class ConnectedPico : public devices::PicoDeviceSettings {
 public:
  ConnectedPico() : devices::PicoDeviceSettings("Test") { controls.connected = true; }
  devices::IControls& Controls() override { return controls; }
  struct Controls : app_test::FakeControls {
    bool connected = false;
    bool IsAnyControllerConnected() override { return connected; }
  } controls;
};

// Home's gaze switch is the styled switch: on a headset with gaze mode a press flips the mode
// and the knob and label follow it, as they do when the mode changes elsewhere; a desktop has no
// gaze mode and loses the switch.
TEST_F(PageComponentsTest, HomesGazeSwitchDrivesGazeModeOnHeadsetsAndLeavesDesktops) {
  auto profile = std::make_unique<ConnectedPico>();
  auto* controls = &profile->controls;
  Launch();
  SetProfile(std::move(profile), controls);
  devices::GazeStatusHandler* gaze = main()->GazeStatusHandler.get();
  ASSERT_NE(gaze, nullptr);
  gaze->HandleControllerConnection(true);
  gaze->DisableGaze();
  engine::SceneObject* home = engine::Instantiate("Gui/Prefabs/Home", main()->GUICanvasContent());
  Step(2);
  engine::SceneObject* object = testing_support::FindDescendant(home, "GazeModeSwitch");
  ASSERT_NE(object, nullptr);
  auto* sw = object->GetComponent<app::MorvelSwitchButtonScript>();
  ASSERT_NE(sw, nullptr);
  auto* inner = sw->_switchInternalReferences.ButtonScript.get();
  auto* label = inner->_buttonInternalReferences.ButtonText.get();
  const auto knob = sw->_switchInternalReferences.RoundSprite;
  ASSERT_NE(knob, nullptr);
  auto knobAtEnd = [&] { return inner->EndIcon == knob && !inner->StartIcon; };
  struct Case {
    const char* what;
    std::function<void()> act;
    bool gazeOn;
  };
  const Case cases[] = {
      {"as found", [] {}, false},
      {"pressed", [&] { inner->_buttonInternalReferences.Button->onClick.Invoke(); }, true},
      {"pressed again", [&] { inner->_buttonInternalReferences.Button->onClick.Invoke(); }, false},
      {"gaze turned on elsewhere", [&] { gaze->EnableGaze(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    Step();
    EXPECT_EQ(gaze->IsGazeEnabled(), c.gazeOn);
    // On while gaze mode is off.
    EXPECT_EQ(sw->_isOn, !c.gazeOn);
    EXPECT_EQ(knobAtEnd(), !c.gazeOn);
    EXPECT_EQ(label->text(), engine::Localization::GetString(app::Strings::TableName,
                                                             c.gazeOn ? "GazeModeActive" : "ControllerModeActive"));
  }
  // Without a controller gaze mode cannot be left: the switch takes no press.
  controls->connected = false;
  gaze->HandleControllerConnection(false);
  Step();
  EXPECT_FALSE(inner->_buttonInternalReferences.Button->interactable());
  engine::Destroy(home);
  Step();

  devices::DeviceSettings::SetCurrentForTests(std::make_unique<app_test::TestDesktopProfile>());
  home = engine::Instantiate("Gui/Prefabs/Home", main()->GUICanvasContent());
  Step(2);
  EXPECT_EQ(testing_support::FindDescendant(home, "GazeModeSwitch"), nullptr);
}

// What only a desktop can use leaves the scene on a phone once its page shows, and stays on a
// desktop.
TEST_F(PageComponentsTest, DesktopOnlyObjectsLeaveMobileDevices) {
  struct Case {
    const char* device;
    bool phone;
  };
  for (const Case& c : {Case{"desktop", false}, Case{"phone", true}}) {
    SCOPED_TRACE(c.device);
    TearDown();
    SetUp();
    if (c.phone) {
      UsePhoneProfile();
    }
    Launch();
    ASSERT_TRUE(StepUntil([&] { return main()->GUICanvas->activeInHierarchy(); }, 10));
    Step(2);
    engine::SceneObject* canvas = main()->GUICanvas.get();
    for (const char* name : {"DesktopVRError", "NoVRDeviceFound"})
      EXPECT_EQ(testing_support::FindDescendant(canvas, name) != nullptr, !c.phone) << name;
    EXPECT_EQ(main()->VRErrorLabel.get() != nullptr, !c.phone);
    if (!c.phone) {
      engine::SceneObject* holder = testing_support::FindDescendant(canvas, "DesktopVRError");
      ASSERT_NE(holder, nullptr);
      EXPECT_NE(holder->GetComponent<app::DestroySelfOnMobile>(), nullptr);
    }
  }
}

// An upright phone gets the pages' phone layouts, on the pages as the program builds them: the
// workspace steps stacked above the buttons with the version at the top, the settings' columns one
// at a time, and the device page's card narrowed with its six letters inside it. A desktop, even in a tall window, and a
// phone on its side keep the default layouts; turning the phone changes the layout at once.
TEST_F(PageComponentsTest, UprightPhonesGetThePhoneLayoutsAndOtherScreensTheDefault) {
  struct Case {
    const char* what;
    bool phone;
    int width, height;
    bool phoneLayout;
  };
  const Case cases[] = {{"desktop", false, 1280, 720, false},
                        {"desktop, tall window", false, 720, 1400, false},
                        {"phone, upright", true, 1080, 1920, true},
                        {"phone, on its side", true, 1920, 1080, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.phone) {
      UsePhoneProfile();
    }
    Launch();
    engine::Screen::SetSize(c.width, c.height);
    engine::SceneObject* page = engine::Instantiate("Gui/Prefabs/MyWorkspaces", main()->GUICanvasContent());
    ASSERT_NE(page, nullptr);
    Step(2);
    auto shown = [&](const char* name) {
      engine::SceneObject* o = testing_support::FindDescendant(page, name);
      return o && o->activeInHierarchy();
    };
    auto workspacesLayoutIs = [&](bool phoneLayout) {
      EXPECT_EQ(shown("Instructions"), !phoneLayout);
      EXPECT_EQ(shown("InstructionsColumn"), phoneLayout);
      EXPECT_EQ(shown("Version"), !phoneLayout);
      EXPECT_EQ(shown("PhoneVersion"), phoneLayout);
      // The steps shown are numbered from 1.
      engine::SceneObject* block = testing_support::FindDescendant(page, phoneLayout ? "InstructionsColumn" : "Instructions");
      ASSERT_NE(block, nullptr);
      std::vector<std::string> numbers;
      for (auto* step : block->GetComponentsInChildren<app::MorvelInstructionScript>(true))
        numbers.push_back(step->InstructionNumber->text());
      EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2"}));
    };
    workspacesLayoutIs(c.phoneLayout);
    if (c.phoneLayout) {
      engine::Screen::SetSize(c.height, c.width);
      Step();
      workspacesLayoutIs(false);
      engine::Screen::SetSize(c.width, c.height);
      Step();
      workspacesLayoutIs(true);
    }
    engine::Destroy(page);
    Step();

    // Settings: both columns side by side, or one at a time with the button to the other.
    page = engine::Instantiate("Gui/Prefabs/Settings", main()->GUICanvasContent());
    ASSERT_NE(page, nullptr);
    Step(2);
    engine::SceneObject* next = testing_support::FindDescendant(page, "NextColumnButton");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->activeInHierarchy(), c.phoneLayout);
    auto columnsShown = [&] { return std::make_pair(shown("Left"), shown("Right")); };
    if (c.phoneLayout) {
      EXPECT_EQ(columnsShown(), std::make_pair(true, false));
      next->GetComponent<engine::Button>()->onClick.Invoke();
      Step();
      EXPECT_EQ(columnsShown(), std::make_pair(false, true));
      next->GetComponent<engine::Button>()->onClick.Invoke();
      Step();
      EXPECT_EQ(columnsShown(), std::make_pair(true, false));
      // Turned on its side, the phone shows both again.
      engine::Screen::SetSize(c.height, c.width);
      Step();
      EXPECT_EQ(columnsShown(), std::make_pair(true, true));
      EXPECT_FALSE(next->activeInHierarchy());
    } else {
      EXPECT_EQ(columnsShown(), std::make_pair(true, true));
    }
    // Each column shown lies within the canvas's width (a tall desktop window keeps the default
    // layout, wider than the window).
    engine::Screen::SetSize(c.width, c.height);
    Step();
    engine::Vector3 canvasCorners[4];
    main()->GUICanvas->GetComponent<engine::RectTransform>()->GetWorldCorners(canvasCorners);
    for (const char* name : {"Left", "Right"}) {
      engine::SceneObject* column = testing_support::FindDescendant(page, name);
      if (!column->activeInHierarchy() || (!c.phoneLayout && c.width < c.height)) continue;
      engine::Vector3 corners[4];
      column->GetComponent<engine::RectTransform>()->GetWorldCorners(corners);
      EXPECT_GE(corners[0].x, canvasCorners[0].x - 0.001f) << name;
      EXPECT_LE(corners[2].x, canvasCorners[2].x + 0.001f) << name;
    }
    engine::Destroy(page);
    Step();

    page = engine::Instantiate("Gui/Prefabs/DeviceRegister", main()->GUICanvasContent());
    ASSERT_NE(page, nullptr);
    Step(2);
    auto* script = page->GetComponent<identity::DeviceRegisterScript>();
    ASSERT_NE(script, nullptr);
    auto* card = page->GetComponent<engine::RectTransform>();
    EXPECT_EQ(card->sizeDelta(), c.phoneLayout ? script->MobileDeviceSize : script->NormalDeviceSize);
    engine::Vector3 inside[4], first[4], last[4];
    card->GetWorldCorners(inside);
    testing_support::FindDescendant(page, "Letter0")->GetComponent<engine::RectTransform>()->GetWorldCorners(first);
    testing_support::FindDescendant(page, "Letter5")->GetComponent<engine::RectTransform>()->GetWorldCorners(last);
    EXPECT_GT(first[0].x, inside[0].x);
    EXPECT_LT(last[2].x, inside[2].x);
    EXPECT_GT(first[2].x - first[0].x, (inside[2].x - inside[0].x) / 12) << "letter slots squeezed";
    engine::Destroy(page);
    Step();
    engine::Screen::Reset();
  }
}

}  // namespace
