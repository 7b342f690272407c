// An experience played in desktop VR through the fake OpenXR runtime: the VR choice finds the
// headset, the player loads in VR, the scripted right controller aims at the door tag's bubble and
// pulls the trigger, and the next world shows in both eye images (saved under build/test-output/).
// Built only with the OpenXR backend (the loader found at configure time).
#ifdef MORVEL_HAVE_OPENXR
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <openxr/openxr.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/AppFixture.h"
#include "content/storage/MediaHelper.h"
#include "devices/DesktopGlue.h"
#include "devices/OculusGlue.h"
#include "devices/VRControllerScript.h"
#include "engine/image/Image.h"
#include "engine/image/ImageCodec.h"
#include "engine/json/Json.h"
#include "engine/platform/SdlWindow.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/GlStereoRenderer.h"
#include "engine/xr/XR.h"
#include "engine/xr/openxr/OpenXrBackend.h"
#include "model/DocumentJson.h"
#include "player/ExperienceScript.h"
#include "player/tags/TopicScript.h"
#include "support/FakeOpenXr.h"
#include "support/RedBubble.h"
#include "support/OffscreenGl.h"
#include "support/StoredExperience.h"

namespace {

namespace fs = std::filesystem;
using engine::Color32;
using engine::SceneObject;
using engine::Vector3;

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(MORVEL_SOURCE_DIR) + "/tests/fixtures/experiences/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Reddish(Color32 c) { return c.r > 200 && c.g < 120 && c.b < 120; }
// The eye images are small: the red icon covers a few pixels, blended with its translucent disc.
bool RedAround(const engine::ImageData& img, int cx, int cy) {
  for (int y = std::max(0, cy - 2); y <= std::min(img.height - 1, cy + 2); ++y)
    for (int x = std::max(0, cx - 2); x <= std::min(img.width - 1, cx + 2); ++x)
      if (const Color32 c = img.At(x, y); c.r > 120 && c.r > c.g + 30 && c.r > c.b) return true;
  return false;
}

class OpenXrPlayGl : public app_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    auto gl = testing_support::OpenOffscreenGl(*engine, 320, 180);
    window = std::move(gl.window);
    renderer = std::move(gl.renderer);
    window->Attach(*engine);
    engine::XR::Reset();
    fake = std::make_unique<testing_support::FakeOpenXr>();
    devices::DeviceSettings::SetCurrentForTests(std::make_unique<devices::WindowsDeviceSettings>("LinuxPlayer"));
    services->loadedXRDevice = "OpenVR";
    const float head[3] = {0, 1.6f, 0}, identity[4] = {0, 0, 0, 1};
    fake->setPose("/user/head", head, identity);
  }
  void TearDown() override {
    stereo.reset();
    engine::XR::Reset();  // the session's GL objects go while the context lives
    renderer.reset();
    window.reset();
    fake.reset();
    AppFixture::TearDown();
    engine::Screen::Reset();
  }
  // One frame on the desktop and one in the headset.
  void Frame() {
    Step();
    if (stereo && eye) stereo->RenderXRFrame(engine->scene(), *eye);
  }
  engine::ImageData EyeImage(int index) {
    int w = 0, h = 0;
    const uint8_t* px = nullptr;
    if (!fake->image(index, &w, &h, &px)) return engine::ImageData(0, 0);
    engine::ImageData img(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = px + (static_cast<size_t>(h - 1 - y) * w + x) * 4;
        img.Set(x, y, Color32(p[0], p[1], p[2], 255));
      }
    return img;
  }
  // The pixel (top row first) of a point far straight ahead of the head in eye e's image, from the
  // field of view the frame submitted.
  bool StraightAhead(int e, const engine::ImageData& img, int& x, int& y) {
    float fov[4], position[3], orientation[4];
    if (!fake->submittedView(e, fov, position, orientation)) return false;
    const float l = std::tan(fov[0]), r = std::tan(fov[1]), u = std::tan(fov[2]), d = std::tan(fov[3]);
    x = static_cast<int>(-l / (r - l) * img.width);
    y = img.height - 1 - static_cast<int>(-d / (u - d) * img.height);
    return true;
  }
  // The right controller at `at` (our space) aiming at `target`, as the runtime reports it.
  void Aim(const Vector3& at, const Vector3& target) {
    const engine::Quaternion q = engine::Quaternion::LookRotation((target - at).normalized());
    const float position[3] = {at.x, at.y, -at.z}, orientation[4] = {-q.x, -q.y, q.z, q.w};
    fake->setPose("/user/hand/right/input/aim/pose", position, orientation);
    fake->setPose("/user/hand/right/input/grip/pose", position, orientation);
  }

  std::unique_ptr<testing_support::FakeOpenXr> fake;
  std::unique_ptr<engine::SdlWindow> window;
  std::unique_ptr<engine::GlRenderer> renderer;
  std::unique_ptr<engine::GlStereoRenderer> stereo;
  engine::Camera* eye = nullptr;
};

TEST_F(OpenXrPlayGl, AScriptedControllerOpensTheDoorAndBothEyesShowTheNextWorld) {
  // The desktop start: a headset answers, so the choice is offered; the user picks VR.
  auto* start = SceneObject::Create("OpenVRSelection");
  auto* selector = SceneObject::Create("Selector", &start->transform());
  start->SetActive(false);
  auto* selection = start->AddComponent<devices::OpenVRSelection>();
  selection->Selector = selector;
  bool failed = true;
  selection->LoadPlayerScene = [&](bool vrFailed) {
    failed = vrFailed;
    app::MainSceneOptions options;
    options.services = services;
    options.probe = [] { return engine::Task<bool>::FromResult(false); };
    scene = app::MainScene::BuildAfterVRChoice(vrFailed, options);
  };
  start->SetActive(true);
  Step(3);
  ASSERT_TRUE(selector->activeSelf()) << "the VR choice shows with a headset present";
  selection->SelectMode(true);
  ASSERT_TRUE(StepUntil([&] { return selection->loaded(); }, 300));
  ASSERT_FALSE(failed);
  ASSERT_TRUE(devices::DeviceSettings::Current().IsVR());
  ASSERT_TRUE(engine::XR::enabled());
  ASSERT_EQ(engine::XR::loadedDeviceName(), "OpenVR");
  ASSERT_TRUE(StepUntil([&] { return main() && main()->AppLoaded; }, 60));

  eye = main()->CenterCamera()->GetComponent<engine::Camera>();
  stereo = std::make_unique<engine::GlStereoRenderer>(*renderer);
  auto* backend = engine::XR::loaded<engine::OpenXrBackend>();
  ASSERT_NE(backend, nullptr);
  for (int i = 0; i < 30 && (backend->sessionStates().empty() || backend->sessionStates().back() != XR_SESSION_STATE_FOCUSED); ++i)
    Frame();
  ASSERT_EQ(backend->sessionStates().back(), XR_SESSION_STATE_FOCUSED);

  // The stored experience, launched from the shell.
  auto doc = std::make_shared<model::ExperienceEssentials>(
      engine::json::Read<model::ExperienceEssentials>(testing_support::WithRedBubble(Fixture("stored-pic360.json"))));
  auto write = content::StorageHelper::WriteExperienceDataAsync("exp-stored", "en", doc);
  ASSERT_TRUE(StepUntilReal([&] { return write.IsCompleted(); }));
  std::ofstream(content::MediaHelper::GetLocalPath("exp-stored", "en", model::ResourceType::Pic360, "sky360",
                                                   devices::DeviceSettings::Current().UseHiddenFileExtenstion()),
                std::ios::binary)
      << Fixture("sky360.png");
  testing_support::CompleteStoredMedia("exp-stored", "en", doc, Fixture("sky360.png"));
  main()->LaunchExperience("exp-stored", "en", false);
  auto* player = app::Config::experienceScript.get();
  ASSERT_TRUE(StepUntilReal([&] { return player->IsRunning() || player->LastError.has_value(); }));
  ASSERT_FALSE(player->LastError.has_value()) << *player->LastError;
  ASSERT_EQ(player->CurrentWorld, "hall");
  for (int i = 0; i < 5; ++i) Frame();

  // Both eyes look at the red bubble straight ahead.
  const char* names[2][2] = {{"devices-xr-hall-left.png", "devices-xr-hall-right.png"},
                             {"devices-xr-void-left.png", "devices-xr-void-right.png"}};
  for (int e = 0; e < 2; ++e) {
    engine::ImageData img = EyeImage(e);
    ASSERT_GT(img.width, 0) << e;
    engine::ImageCodec::WritePng(fs::path(MORVEL_TEST_OUTPUT_DIR) / names[0][e], img);
    // Straight ahead lands where the eye's submitted (asymmetric) field of view puts it.
    int x = 0, y = 0;
    ASSERT_TRUE(StraightAhead(e, img, x, y));
    EXPECT_TRUE(RedAround(img, x, y)) << "eye " << e << " at " << x << "," << y;
  }

  // Aim the right controller at the door's bubble.
  SceneObject* door = nullptr;
  for (auto* click : engine->scene().FindObjectsOfType<player::BubbleClick>())
    if (click->topicScript && click->topicScript->Topic->Id == "door") door = click->sceneObject();
  ASSERT_NE(door, nullptr);
  auto* handler = main()->OVRCamera->GetComponent<devices::OculusControllerHandler>();
  ASSERT_NE(handler, nullptr);
  auto* pointer = handler->OpenVRController->GetComponent<devices::VRControllerScript>();
  ASSERT_NE(pointer, nullptr);
  const engine::Transform& rig = main()->OVRCamera->transform();
  const Vector3 hand(0.2f, 1.4f, 0);
  Aim(hand, rig.InverseTransformPoint(door->transform().position()));
  for (int i = 0; i < 10 && pointer->CurrentHit.get() != door; ++i) Frame();
  ASSERT_EQ(pointer->CurrentHit.get(), door) << "the controller's ray rests on the door";
  EXPECT_TRUE(pointer->line->enabled());

  // The trigger: the door opens onto the next world.
  fake->setFloat("/user/hand/right/input/trigger/value", 1.0f);
  Frame();
  fake->setFloat("/user/hand/right/input/trigger/value", 0.0f);
  for (int i = 0; i < 120 && player->CurrentWorld != "void"; ++i) Frame();
  ASSERT_EQ(player->CurrentWorld, "void");
  for (int i = 0; i < 5; ++i) Frame();

  engine::ImageData eyes[2] = {EyeImage(0), EyeImage(1)};
  for (int e = 0; e < 2; ++e) {
    engine::ImageCodec::WritePng(fs::path(MORVEL_TEST_OUTPUT_DIR) / names[1][e], eyes[e]);
    EXPECT_FALSE(Reddish(eyes[e].At(eyes[e].width / 2, eyes[e].height / 2))) << "eye " << e;
  }
  // The two eyes see the same world.
  const Color32 l = eyes[0].At(eyes[0].width / 2, eyes[0].height / 4);
  const Color32 r = eyes[1].At(eyes[1].width / 2, eyes[1].height / 4);
  EXPECT_LE(std::abs(l.r - r.r) + std::abs(l.g - r.g) + std::abs(l.b - r.b), 30);
}

}  // namespace
#endif
