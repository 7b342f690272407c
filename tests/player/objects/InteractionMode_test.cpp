// The in-experience switch between gaze and controller mode: button, icon and label follow the
// shared gaze status while enabled, and only then.
#include <gtest/gtest.h>

#include "common/Strings.h"
#include "devices/DeviceSettings.h"
#include "devices/GazeHelper.h"
#include "devices/GazeStatusHandler.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "player/objects/SwitchInteractionModeButtonScript.h"
#include "support/TestEngine.h"

namespace {

// A device that reports itself as a headset with advanced gaze support, so the tests do not depend
// on the machine they run on.
class GazeHeadset : public devices::DeviceSettings {
 public:
  GazeHeadset() : DeviceSettings("Android") {}
  bool IsVR() const override { return true; }
  bool SupportAdvancedGazeInteraction() const override { return true; }
};

// Button, icon and label share one object, so hiding the button also disables the other two. They
// are linked through the gaze status, not by calls from the tests.
class InteractionMode : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    devices::DeviceSettings::SetCurrentForTests(std::make_unique<GazeHeadset>());
    // The status is a member of the fixture and is handed over by address, so TearDown has to
    // withdraw it before the fixture is destroyed.
    devices::GazeHelper::UseStatus(&gaze);
    gaze.set_IsGazeEnabled(true);
    menu = engine::SceneObject::Create("Menu")->AddComponent<player::OpenMenuButtonScript>();
    auto* o = engine::SceneObject::Create("Switch");
    button = o->AddComponent<player::SwitchInteractionModeButtonScript>();
    button->_buttonCollider = o->AddComponent<engine::BoxCollider>();
    button->_openMenuButtonScript = menu;
    icon = o->AddComponent<player::SwitchInteractionModeIconScript>();
    icon->_buttonIcon = engine::SceneObject::Create("Icon", &o->transform())->AddComponent<engine::Image>();
    icon->_activateGazeSprite = std::make_shared<engine::Sprite>();
    icon->_deactivateGazeSprite = std::make_shared<engine::Sprite>();
    label = o->AddComponent<player::SwitchInteractionModeTextScript>();
    label->_buttonText = engine::SceneObject::Create("Label", &o->transform())->AddComponent<engine::Text>();
    // The fields are set before the components first run, as the scene does.
    o->SetActive(false);
    // Switching the object off and on makes the components start again with their fields in place.
    o->SetActive(true);
    menu->_activateGazeButton = button;
    app::Strings::EnableGazeMode.get().UpdateString("Gaze mode");
    app::Strings::EnableControllerMode.get().UpdateString("Controller mode");
    Step();
  }
  void TearDown() override {
    // The strings, the gaze status and the device are shared by the whole process; left as they
    // are, they would leak into the next test.
    app::Strings::Reset();
    devices::GazeHelper::UseStatus(nullptr);
    devices::DeviceSettings::ResetCurrent();
    TestEngine::TearDown();
  }
  devices::GazeStatusHandler gaze;
  player::OpenMenuButtonScript* menu = nullptr;
  player::SwitchInteractionModeButtonScript* button = nullptr;
  player::SwitchInteractionModeIconScript* icon = nullptr;
  player::SwitchInteractionModeTextScript* label = nullptr;
};

TEST_F(InteractionMode, PressingInGazeModeTurnsGazeOffRefreshesAndClosesTheMenu) {
  menu->OpenMenu();
  EXPECT_TRUE(button->sceneObject()->activeSelf());
  // Refreshed by direct calls, so the starting look does not depend on when the components last
  // ran.
  icon->UpdateSprite();
  label->UpdateText();
  // Icon and label show what a press will do, not the present mode: with gaze on they offer the
  // controller mode.
  EXPECT_EQ(icon->_buttonIcon->sprite(), icon->_deactivateGazeSprite);
  EXPECT_EQ(label->_buttonText->text(), "Controller mode");
  button->OnHoverEntered();
  EXPECT_TRUE(button->IsHovered);
  button->OnSelectEntered();
  EXPECT_FALSE(gaze.IsGazeEnabled());
  // No hover exit was sent; the press has to clear the hover itself, because the button vanishes
  // under the pointer.
  EXPECT_FALSE(button->IsHovered);
  EXPECT_FALSE(menu->isMenuOpen());
  // The menu hid the button; shown again, it refreshes from the state.
  button->Show();
  EXPECT_EQ(icon->_buttonIcon->sprite(), icon->_activateGazeSprite);
  EXPECT_EQ(label->_buttonText->text(), "Gaze mode");
}

// The status changes reach the components within the call, so no step is needed before the checks.
// A lost controller blocks the button, since there would be nothing to switch to.
TEST_F(InteractionMode, ControllerLossDimsAndDisablesOnlyWhileEnabled) {
  gaze.DisconnectController();
  EXPECT_FALSE(button->_buttonCollider->enabled());
  EXPECT_FLOAT_EQ(icon->_buttonIcon->color().a, 0.7f);
  EXPECT_FLOAT_EQ(label->_buttonText->color().a, 0.7f);
  gaze.ReconnectController();
  EXPECT_TRUE(button->_buttonCollider->enabled());
  EXPECT_FLOAT_EQ(icon->_buttonIcon->color().a, 1.0f);
  EXPECT_FLOAT_EQ(label->_buttonText->color().a, 1.0f);

  // Hidden: events pass it by; shown again: sprite and text refresh, the dimming stays as it was.
  button->Hide();
  gaze.DisconnectController();
  gaze.SwitchGazeSettings();
  // The collider still has the state from the reconnection, which shows that the hidden button did
  // not hear of the loss.
  EXPECT_TRUE(button->_buttonCollider->enabled());
  EXPECT_FLOAT_EQ(icon->_buttonIcon->color().a, 1.0f);
  button->Show();
  EXPECT_FLOAT_EQ(icon->_buttonIcon->color().a, 1.0f);
  // The expected text is taken from the status itself, so the test does not presume what the
  // switch does while the controller is away.
  EXPECT_EQ(label->_buttonText->text(), gaze.IsGazeEnabled() ? "Controller mode" : "Gaze mode");
}

}  // namespace
