// The editor's window placed in front of the user and moved by its grab handle: 1.5 m ahead and
// facing the eyes, kept while open; the handle refused while the thumb is on the radial menu;
// held, the window stays level and the pad pushes it away or pulls it closer.
#include <gtest/gtest.h>

#include <cmath>

#include "common/Shell.h"
#include "devices/IGrabPointer.h"
#include "editor/EditorFixture.h"
#include "editor/EditorParts.h"
#include "editor/panel/PanelGrabHandler.h"
#include "editor/panel/PanelsScript.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Quaternion.h"

namespace {

using namespace editor;

class EyeShell : public app::IShellScene {
 public:
  engine::Handle<engine::SceneObject> eye;
  engine::SceneObject* Camera() const override { return eye.get(); }
  engine::SceneObject* CenterCamera() const override { return eye.get(); }
  engine::SceneObject* MainObject() const override { return nullptr; }
  engine::Component* RecordingDisplay() const override { return nullptr; }
  engine::SceneObject* OculusCameraRig() const override { return nullptr; }
  engine::SceneObject* PicoMainController() const override { return nullptr; }
  engine::SceneObject* WaveController() const override { return nullptr; }
  void set_WaveController(engine::SceneObject*) override {}
  devices::GazeStatusHandler* GazeStatus() const override { return nullptr; }
};

// The radial menu's gate as the controller's thumb sets it.
class FakeRadialMenu : public engine::Component, public IRadialMenu {
 public:
  bool inUse = false, faded = false;
  void Show() override {}
  void Hide() override {}
  void ResetMenu() override {}
  bool IsBeingUsed() const override { return inUse; }
  void MakeInactive() override { faded = true; }
  void MakeActive() override { faded = false; }
};

// A controller pointer whose pad reads padY.
class FakePointer : public engine::Component, public player::IGrabPointer {
 public:
  float padY = 0;
  devices::VRControllerTypeEnum PointerType() const override { return devices::VRControllerTypeEnum::HandRight; }
  void ForgetGrabbedHit() override {}
  engine::Vector2 PadPosition() const override { return {0, padY}; }
};

class WindowPlacementTest : public editor_test::EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    owner = engine::SceneObject::Create("ShellOwner");
    eye = engine::SceneObject::Create("CenterEye");
    eye->transform().set_position({0, 1.6f, 0});
    shell.eye = eye;
    app::Shell::Install(*owner, nullptr, nullptr, &shell);
    SignInEditor();
    LaunchEditor("editor-window.json");
    PanelsScript::RegisterTemplates();
    window = PanelsScript::CreateWindow();
    exp->set_Panels(window);
    menu = engine::SceneObject::Create("Menu")->AddComponent<FakeRadialMenu>();
    exp->set_RadialMenu(menu);
  }
  void TearDown() override {
    app::Shell::Uninstall(*owner);
    EditorFixture::TearDown();
  }
  PanelGrabHandler* Handle() const { return window->GetComponentInChildren<PanelGrabHandler>(true); }
  EyeShell shell;
  engine::SceneObject* owner = nullptr;
  engine::SceneObject* eye = nullptr;
  PanelsScript* window = nullptr;
  FakeRadialMenu* menu = nullptr;
};

void ExpectNear(const engine::Vector3& a, const engine::Vector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-3f);
  EXPECT_NEAR(a.y, b.y, 1e-3f);
  EXPECT_NEAR(a.z, b.z, 1e-3f);
}

}  // namespace

TEST_F(WindowPlacementTest, OpenedOneAndAHalfMetresAheadFacingTheEyesAndKeptWhileOpen) {
  eye->transform().set_rotation(engine::Quaternion::Euler(0, 90, 0));  // looking along +x
  window->Open();
  Step();
  ExpectNear(window->transform().position(), {1.5f, 1.6f, 0});
  ExpectNear(window->transform().forward(), {-1, 0, 0});  // towards the eyes
  // Opened again while open: where it was.
  eye->transform().set_rotation(engine::Quaternion::Euler(0, 0, 0));
  window->Open();
  ExpectNear(window->transform().position(), {1.5f, 1.6f, 0});
  // Closed, then opened: in front of the eyes again.
  window->Close();
  window->Open();
  ExpectNear(window->transform().position(), {0, 1.6f, 1.5f});
}

TEST_F(WindowPlacementTest, TheHandleIsRefusedWhileTheThumbIsOnTheRadialMenu) {
  window->Open();
  Step();
  menu->inUse = true;
  EXPECT_FALSE(Handle()->CanBeGrabbed());
  menu->inUse = false;
  EXPECT_TRUE(Handle()->CanBeGrabbed());
}

TEST_F(WindowPlacementTest, HeldTheWindowStaysLevelAndThePadPushesItAwayOrPullsItCloser) {
  window->Open();
  Step();
  auto* controller = engine::SceneObject::Create("Controller");
  controller->transform().set_position({0, 1.2f, 0.3f});
  auto* pointer = controller->AddComponent<FakePointer>();
  PanelGrabHandler* handle = Handle();
  handle->Grab(&controller->transform());
  EXPECT_TRUE(menu->faded);
  EXPECT_EQ(window->transform().parent(), &controller->transform());

  // The controller rolls: the window does not.
  controller->transform().set_rotation(engine::Quaternion::Euler(0, 0, 30));
  Step();
  EXPECT_NEAR(std::fmod(window->transform().eulerAngles().z + 360.0f, 360.0f), 0, 0.5f);

  // The pad's y for some frames moves the window along the controller's forward by 0.15 m a
  // frame at full deflection: away when pushed up, closer when pulled down, in proportion.
  controller->transform().set_rotation(engine::Quaternion::identity());
  Step();
  struct Case {
    float padY;
    int frames;
  };
  for (const Case c : {Case{1, 10}, Case{-1, 4}, Case{0.5f, 6}, Case{-0.25f, 8}, Case{0, 5}}) {
    const engine::Vector3 before = window->transform().position();
    pointer->padY = c.padY;
    Step(c.frames);
    pointer->padY = 0;
    const engine::Vector3 moved = window->transform().position() - before;
    EXPECT_NEAR(moved.z, c.padY * c.frames * PanelGrabHandler::PushSpeed, 0.02f) << c.padY << " for " << c.frames;
    EXPECT_NEAR(moved.x, 0, 0.02f) << c.padY;
  }

  handle->Ungrab(false);
  EXPECT_FALSE(menu->faded);
  EXPECT_EQ(window->transform().parent(), nullptr);
}
