// The loading page and a pop-up drawn offscreen by the GL renderer; the frames are saved under
// build/test-output/ and a few pixels are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/AppFixture.h"
#include "app/MainScript.h"
#include "support/SceneSearch.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Button.h"
#include "engine/render/Camera.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Resources.h"
#include "devices/GazeStatusHandler.h"
#include "devices/PicoDeviceSettings.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "common/MorvelColors.h"
#include "common/Widgets.h"
#include "engine/platform/SdlWindow.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GlRenderer.h"
#include "support/OffscreenGl.h"

namespace {

constexpr int kW = 960, kH = 540;

::testing::AssertionResult Near(engine::Color32 actual, const engine::Color& expected, int tolerance = 6) {
  const engine::Color32 e(static_cast<uint8_t>(expected.r * 255 + 0.5f), static_cast<uint8_t>(expected.g * 255 + 0.5f),
                          static_cast<uint8_t>(expected.b * 255 + 0.5f), 255);
  const int d = std::max({std::abs(actual.r - e.r), std::abs(actual.g - e.g), std::abs(actual.b - e.b)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << actual << " expected " << e;
}

class PagesGl : public testing_support::OffscreenGlFixture<app_test::AppFixture> {
 protected:
  PagesGl() : OffscreenGlFixture(kW, kH, 0, true) {}
  std::filesystem::path Output(const char* name) { return std::filesystem::path(MORVEL_TEST_OUTPUT_DIR) / name; }
  // Pixel at a fraction of the frame, from the lower-left corner.
  engine::Color32 At(float x, float y) {
    return renderer->ReadPixel(static_cast<int>(x * kW), static_cast<int>(y * kH));
  }
};

TEST_F(PagesGl, LoadingPage) {
  // The launch waits on its migration, so the loading page stays up.
  services->holdMigration.emplace();
  Build();
  Step(3);
  ASSERT_NE(Page("Loading Page"), nullptr);
  ASSERT_TRUE(renderer->Screenshot(Output("app-loading-page.png")));
  // The application's icon above the middle (its accent-coloured face inside its top-left corner),
  // the page background at the corners.
  EXPECT_TRUE(Near(At(0.467f, 0.642f), app::MorvelColors::Green, 40));
  EXPECT_TRUE(Near(At(0.05f, 0.5f), app::Widgets::Background));
  services->holdMigration->TrySetResult();
  Step(2);
}

TEST_F(PagesGl, PopupOverTheLandingPage) {
  Launch();
  app::Popup* popup = app::PopUpManager::CreatePopup("Leave the application?", "Downloads in progress will stop.", false);
  popup->set_YesText("Leave");
  popup->set_NoText("Stay");
  popup->set_YesButtonColor(app::MorvelColors::Red);
  Step(3);
  ASSERT_TRUE(renderer->Screenshot(Output("app-popup.png")));
  // The panel in the middle; the page behind it dimmed.
  EXPECT_TRUE(Near(At(0.5f, 0.55f), app::Widgets::Surface));
  const engine::Color32 corner = At(0.03f, 0.5f);
  EXPECT_LT(corner.r + corner.g + corner.b, 3 * static_cast<int>(app::Widgets::Background.b * 255));
  // Closing it gives the landing page back.
  popup->Close();
  Step(2);
  ASSERT_TRUE(renderer->Screenshot(Output("app-landing-page.png")));
  EXPECT_TRUE(Near(At(0.03f, 0.5f), app::Widgets::Background));
}

// A Pico headset whose controller is connected, so its gaze switch shows and takes presses.
class ConnectedPico : public devices::PicoDeviceSettings {
 public:
  ConnectedPico() : devices::PicoDeviceSettings("Test") {}
  devices::IControls& Controls() override { return controls; }
  struct Controls : app_test::FakeControls {
    bool IsAnyControllerConnected() override { return true; }
  } controls;
};

// The home page's gaze switch as drawn: its knob, a white disc, at its end on the accent colour
// while the controller drives the pointer, at its start on a dark face once gaze mode is on.
TEST_F(PagesGl, TheGazeSwitchShowsItsStateByItsKnob) {
  Launch();
  auto profile = std::make_unique<ConnectedPico>();
  auto* controls = &profile->controls;
  SetProfile(std::move(profile), controls);
  main()->GazeStatusHandler->HandleControllerConnection(true);
  main()->GazeStatusHandler->DisableGaze();
  engine::SceneObject* home = engine::Instantiate("Gui/Prefabs/Home", main()->GUICanvasContent());
  Step(3);
  engine::SceneObject* sw = testing_support::FindDescendant(home, "GazeModeSwitch");
  ASSERT_NE(sw, nullptr);
  auto pixelAt = [&](const char* part) {
    engine::Vector3 c[4];
    testing_support::FindDescendant(sw, part)->GetComponent<engine::RectTransform>()->GetWorldCorners(c);
    const engine::Vector3 screen = engine::Camera::main()->WorldToScreenPoint((c[0] + c[2]) * 0.5f);
    return renderer->ReadPixel(static_cast<int>(screen.x), static_cast<int>(screen.y));
  };
  struct Case {
    const char* shot;
    const char* knob;
    bool on;
  };
  for (const Case c : {Case{"home-gaze-switch-controller.png", "EndIcon", true},
                       Case{"home-gaze-switch-gaze.png", "StartIcon", false}}) {
    SCOPED_TRACE(c.shot);
    ASSERT_TRUE(renderer->Screenshot(Output(c.shot)));
    EXPECT_TRUE(Near(pixelAt(c.knob), engine::Color::white(), 30));
    // The face just inside the switch's left edge: the accent colour exactly while on.
    engine::Vector3 c4[4];
    sw->GetComponent<engine::RectTransform>()->GetWorldCorners(c4);
    const engine::Vector3 left =
        engine::Camera::main()->WorldToScreenPoint(c4[0] + (c4[3] - c4[0]) * 0.02f + (c4[1] - c4[0]) * 0.5f);
    const engine::Color32 face = renderer->ReadPixel(static_cast<int>(left.x), static_cast<int>(left.y));
    EXPECT_EQ(Near(face, app::MorvelColors::Green, 40), c.on) << "pixel " << face;
    sw->GetComponent<engine::Button>()->onClick.Invoke();
    Step(3);
  }
  engine::Destroy(home);
  Step();
}

// A phone held upright (a 9:16 window with a phone's profile) draws the pages' phone layouts: the
// device page's six letter slots all inside the frame, and the workspace steps stacked.
class UprightPhonePagesGl : public testing_support::OffscreenGlFixture<app_test::AppFixture> {
 protected:
  static constexpr int kPhoneW = 405, kPhoneH = 720;
  UprightPhonePagesGl() : OffscreenGlFixture(kPhoneW, kPhoneH, 0, true) {}
  void SetUp() override {
    OffscreenGlFixture::SetUp();
    UsePhoneProfile();
  }
};

TEST_F(UprightPhonePagesGl, TheDevicePageAndTheWorkspaceStepsTakeTheirPhoneLayouts) {
  Launch();
  ASSERT_TRUE(StepUntil([&] { return main()->GUICanvas->activeInHierarchy(); }, 10));
  // Alone on the canvas.
  for (engine::Transform* page : main()->GUICanvasContent()->children()) engine::Destroy(page->sceneObject());
  Step();
  engine::SceneObject* device = engine::Instantiate("Gui/Prefabs/DeviceRegister", main()->GUICanvasContent());
  Step(3);
  ASSERT_TRUE(renderer->Screenshot(std::filesystem::path(MORVEL_TEST_OUTPUT_DIR) / "phone-device-register.png"));
  for (const char* slot : {"Letter0", "Letter5"}) {
    SCOPED_TRACE(slot);
    engine::Vector3 c[4];
    testing_support::FindDescendant(device, slot)->GetComponent<engine::RectTransform>()->GetWorldCorners(c);
    const engine::Vector3 left = engine::Camera::main()->WorldToScreenPoint(c[0]);
    const engine::Vector3 right = engine::Camera::main()->WorldToScreenPoint(c[2]);
    EXPECT_GE(left.x, 0);
    EXPECT_LE(right.x, kPhoneW);
    const engine::Vector3 middle = engine::Camera::main()->WorldToScreenPoint((c[0] + c[2]) * 0.5f + (c[1] - c[0]) * 0.3f);
    EXPECT_TRUE(Near(renderer->ReadPixel(static_cast<int>(middle.x), static_cast<int>(middle.y)), app::Widgets::Surface));
  }
  engine::Destroy(device);
  Step();
  engine::SceneObject* workspaces = engine::Instantiate("Gui/Prefabs/MyWorkspaces", main()->GUICanvasContent());
  Step(3);
  ASSERT_TRUE(renderer->Screenshot(std::filesystem::path(MORVEL_TEST_OUTPUT_DIR) / "phone-workspaces.png"));
  engine::SceneObject* column = testing_support::FindDescendant(workspaces, "InstructionsColumn");
  ASSERT_NE(column, nullptr);
  EXPECT_TRUE(column->activeInHierarchy());
  // The two badges one above the other, both in the frame.
  std::vector<float> ys;
  for (engine::SceneObject* badge : {column->transform().GetChild(0)->sceneObject(), column->transform().GetChild(1)->sceneObject()}) {
    engine::Vector3 c[4];
    testing_support::FindDescendant(badge, "Badge")->GetComponent<engine::RectTransform>()->GetWorldCorners(c);
    // Near its lower-left corner, clear of its number.
    const engine::Vector3 at = engine::Camera::main()->WorldToScreenPoint(c[0] + (c[2] - c[0]) * 0.15f);
    EXPECT_TRUE(Near(renderer->ReadPixel(static_cast<int>(at.x), static_cast<int>(at.y)), app::MorvelColors::Green, 40));
    ys.push_back(at.y);
  }
  EXPECT_GT(ys[0], ys[1]);
  engine::Destroy(workspaces);
  Step();
  // The settings' first column alone, then the second one through the button.
  engine::SceneObject* settings = engine::Instantiate("Gui/Prefabs/Settings", main()->GUICanvasContent());
  Step(3);
  ASSERT_TRUE(renderer->Screenshot(std::filesystem::path(MORVEL_TEST_OUTPUT_DIR) / "phone-settings-first.png"));
  testing_support::FindDescendant(settings, "NextColumnButton")->GetComponent<engine::Button>()->onClick.Invoke();
  Step(3);
  ASSERT_TRUE(renderer->Screenshot(std::filesystem::path(MORVEL_TEST_OUTPUT_DIR) / "phone-settings-second.png"));
  engine::Destroy(settings);
  Step();
}

}  // namespace

