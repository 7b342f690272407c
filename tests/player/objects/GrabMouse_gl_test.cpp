// Click-to-grab with the desktop mouse in a real (offscreen) window: a click on the model brings
// it before the camera; a mouse drag turns the view and the held model follows it while the
// rest of the world moves across the picture. Frames go to build/test-output/objects-grab-*.png.
#include <gtest/gtest.h>

#include "app/MainScript.h"
#include "devices/CameraScript.h"
#include "engine/input/Input.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "player/objects/ObjectsFixture.h"

namespace objects_test {
namespace {

using engine::Vector3;
constexpr int kW = 640, kH = 360;

class GrabMouseGl : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    auto gl = testing_support::OpenOffscreenGl(*engine, kW, kH);
    window = std::move(gl.window);
    renderer = std::move(gl.renderer);
    camera->backgroundColor = engine::Color(0.1f, 0.15f, 0.3f, 1);
    auto* rig = engine::SceneObject::Create("Rig");
    camera->transform().SetParent(&rig->transform(), false);
    look = camera->sceneObject()->AddComponent<devices::CameraScript>();
    grab = engine::SceneObject::Create("Main")->AddComponent<player::GrabHandler>();
    player::GrabHandler::UseInstance(grab);
  }
  void TearDown() override {
    engine::Input::Reset();
    app::MainScript::set_State(app::ApplicationState::Loading);
    renderer.reset();
    window.reset();
    ObjectsTest::TearDown();
  }
  void MouseTo(const Vector3& screen) {
    engine::InputFeed::MouseMove({screen.x, screen.y});
    Step();
  }
  void Button(bool down) {
    engine::InputFeed::MouseButton(0, down);
    Step();
  }
  engine::Color32 Pixel(const Vector3& screen) {
    return renderer->ReadPixel(static_cast<int>(screen.x), static_cast<int>(screen.y));
  }
  void Save(const char* name) {
    ASSERT_TRUE(renderer->Screenshot(std::filesystem::path(MORVEL_TEST_OUTPUT_DIR) / name));
  }

  std::unique_ptr<engine::SdlWindow> window;
  std::unique_ptr<engine::GlRenderer> renderer;
  devices::CameraScript* look = nullptr;
  player::GrabHandler* grab = nullptr;
};

// A shade of the model's paint (0.9, 0.5, 0.2) times tint, however the light falls on the face
// (from the ambient light alone to full).
bool IsPaint(engine::Color32 c, float tint) {
  const float k = c.r / (0.9f * 255);
  auto near = [&](int got, float want) { return std::abs(got - static_cast<int>(want * 255 * k)) < 10; };
  return k >= tint * engine::Light::ambient.r - 0.05f && k <= tint + 0.05f && near(c.g, 0.5f) && near(c.b, 0.2f);
}

TEST_F(GrabMouseGl, AClickGrabsTheModelAndADragCarriesItWithTheView) {
  LaunchTags(R"({"Id":"key","Type":"Object3D","Media":"cube","InteractionType":"Grab","Position":"0.6,0,-2.5"},)"
             R"({"Id":"stone","Type":"Object3D","Media":"cube","Position":"-0.6,0,-2.5"})");
  app::MainScript::set_State(app::ApplicationState::Experience);
  app::Config::experienceScript = exp;
  Step();
  Save("objects-grab-1-start.png");
  const Vector3 keyOnScreen = camera->WorldToScreenPoint(Carrier("key")->position());
  const Vector3 stoneOnScreen = camera->WorldToScreenPoint(Carrier("stone")->position());
  ASSERT_TRUE(IsPaint(Pixel(keyOnScreen), 1)) << int(Pixel(keyOnScreen).r);
  ASSERT_TRUE(IsPaint(Pixel(stoneOnScreen), 1));

  // Hover, press and release on the key: a click.
  MouseTo(keyOnScreen);
  Button(true);
  Button(false);
  EXPECT_EQ(grab->currentObject.get(), Handler("key")->sceneObject());
  ASSERT_TRUE(StepUntil([&] { return Handler("key")->isGrabbed; }, 300));
  Step();
  Save("objects-grab-2-held.png");
  const Vector3 heldOnScreen = camera->WorldToScreenPoint(Carrier("key")->position());
  EXPECT_TRUE(IsPaint(Pixel(heldOnScreen), 0.6f)) << int(Pixel(heldOnScreen).r);  // tinted while held
  EXPECT_NEAR(heldOnScreen.x, kW / 2.0f, 2);  // before the camera, below its line of sight
  EXPECT_LT(heldOnScreen.y, kH / 2.0f);

  // A drag from an empty corner turns the view 60 degrees to the left.
  MouseTo({20, 20, 0});
  Button(true);
  for (int i = 1; i <= 10; ++i) MouseTo({20.0f - 20 * i, 20, 0});
  Button(false);
  Step(2);
  Save("objects-grab-3-dragged.png");
  EXPECT_NEAR(look->CamRotation(), 300, 1.0f);
  EXPECT_TRUE(Handler("key")->isGrabbed);
  const Vector3 afterOnScreen = camera->WorldToScreenPoint(Carrier("key")->position());
  EXPECT_LT(Vector3::Distance(afterOnScreen, heldOnScreen), 2);
  EXPECT_TRUE(IsPaint(Pixel(afterOnScreen), 0.6f));
  // The world turned: the stone left its place in the picture.
  EXPECT_FALSE(IsPaint(Pixel(stoneOnScreen), 1));
}

}  // namespace
}  // namespace objects_test
