// The real application scene with the GL renderer offscreen: a stored experience in a temporary
// data folder, launched through the main component, shows its first world (the 360 picture and
// the tag bubbles). The frame is saved under build/test-output/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/AppFixture.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "app/Timer.h"
#include "common/Config.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/StorageHelper.h"
#include "devices/CameraScript.h"
#include "devices/GazeStatusHandler.h"
#include "engine/input/Input.h"
#include "engine/model3d/TestGlb.h"
#include "engine/physics/BoxCollider.h"
#include "engine/platform/SdlWindow.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "model/DocumentJson.h"
#include "player/ExperienceScript.h"
#include "player/WorldScript.h"
#include "player/objects/GrabHandler.h"
#include "player/objects/Interaction3DHandler.h"
#include "player/tags/TopicScript.h"
#include "support/OffscreenGl.h"
#include "support/StoredExperience.h"

namespace {

constexpr int kW = 640, kH = 360;
namespace fs = std::filesystem;

::testing::AssertionResult Near(engine::Color32 a, int r, int g, int b, int tolerance = 12) {
  int d = std::max({std::abs(a.r - r), std::abs(a.g - g), std::abs(a.b - b)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << a << " expected " << r << "," << g << "," << b;
}

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(MORVEL_SOURCE_DIR) + "/tests/fixtures/experiences/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class StoredLaunchGl : public testing_support::OffscreenGlFixture<app_test::AppFixture> {
 protected:
  StoredLaunchGl() : OffscreenGlFixture(kW, kH, 0, true) {}
  // Stores the document and its sky picture as a finished download leaves them.
  void StoreExperience() {
    auto doc = std::make_shared<model::ExperienceEssentials>(
        engine::json::Read<model::ExperienceEssentials>(Fixture("stored-pic360.json")));
    auto write = content::StorageHelper::WriteExperienceDataAsync("exp-stored", "en", doc);
    ASSERT_TRUE(StepUntilReal([&] { return write.IsCompleted(); }));
    std::string sky = content::MediaHelper::GetLocalPath("exp-stored", "en", model::ResourceType::Pic360, "sky360", false);
    std::ofstream(sky, std::ios::binary) << Fixture("sky360.png");
    testing_support::CompleteStoredMedia("exp-stored", "en", doc, Fixture("sky360.png"));
  }
  engine::Color32 At(float x, float y) {
    return renderer->ReadPixel(static_cast<int>(x * kW), static_cast<int>(y * kH));
  }
};

TEST_F(StoredLaunchGl, LaunchShowsTheFirstWorld) {
  Launch();
  StoreExperience();
  main()->LaunchExperience("exp-stored", "en", false);
  auto* player = app::Config::experienceScript.get();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(StepUntilReal([&] { return player->IsRunning() || player->LastError.has_value(); }));
  ASSERT_FALSE(player->LastError.has_value()) << *player->LastError;
  EXPECT_TRUE(app::MainScript::InExperience());
  EXPECT_TRUE(app::Config::InExperience());
  Step(5);
  EXPECT_EQ(player->CurrentWorld, "hall");
  ASSERT_NE(player->FindWorld("hall")->SkyTexture, nullptr);
  ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / "player-stored-launch.png"));
  // The bubble straight ahead and the one to the left, the picture's upper half above them; each
  // icon shows the default set's teal badge beside its dark glyph.
  EXPECT_TRUE(Near(At(0.5f - 5.0f / kW, 0.5f), 20, 219, 191));
  EXPECT_TRUE(Near(At(0.317f - 8.0f / kW, 0.5f), 20, 219, 191));
  EXPECT_TRUE(Near(At(0.1f, 0.9f), 32, 80, 160));
  EXPECT_TRUE(Near(At(0.1f, 0.1f), 32, 160, 120));

  // Leaving goes back to the shell and frees the worlds.
  auto exit = main()->ExitExperienceAsync();
  Step(3);
  EXPECT_FALSE(app::MainScript::InExperience());
  EXPECT_TRUE(player->WorldScripts.empty());
}

TEST_F(StoredLaunchGl, PopUpDuringTheExperienceIsVisibleAndAnswered) {
  Launch();
  StoreExperience();
  main()->LaunchExperience("exp-stored", "en", false);
  auto* player = app::Config::experienceScript.get();
  ASSERT_TRUE(StepUntilReal([&] { return player->IsRunning() || player->LastError.has_value(); }));
  Step(3);
  bool answered = false;
  app::Popup* popup = app::PopUpManager::CreatePopup("Continue?", "A question asked during the play.", false);
  popup->set_YesText("Yes");
  popup->set_NoText("No");
  popup->set_YesAction([&] { answered = true; });
  Step(2);
  // Under the centre camera, not under the hidden page canvas; its collider sized after a frame.
  bool underCamera = false;
  for (auto* t = popup->transform().parent(); t; t = t->parent())
    underCamera |= t->sceneObject() == main()->CenterCamera();
  EXPECT_TRUE(underCamera);
  EXPECT_TRUE(popup->sceneObject()->activeInHierarchy());
  auto* collider = popup->GetComponent<engine::BoxCollider>();
  ASSERT_NE(collider, nullptr);
  EXPECT_GT(collider->size.x, 0.0f);
  ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / "player-popup-in-experience.png"));
  // The panel covers the red bubble in the middle; the sky stays around it.
  const engine::Color32 middle = At(0.5f, 0.5f);
  EXPECT_LT(middle.r, 120);
  EXPECT_TRUE(Near(At(0.1f, 0.9f), 32, 80, 160));
  popup->popupYesButton->Press();
  Step(3);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(app::PopUpManager::IsAPopUpActive());
  EXPECT_TRUE(player->IsRunning());
}

// The document of a stored experience whose void world holds one grabbable cube, to the right.
const char* const kGrabDocument =
      R"({"experience":{"id":"exp-grab","Title":"Grab","Worlds":[{"Id":"room","Type":"Void","Topics":[)"
      R"({"Id":"key","Type":"Object3D","Media":"cube","InteractionType":"Grab","Position":"0.6,1.6,-2.5"}]}]},)"
      R"("resourceManifest":{"resources":{"Object3D":[{"type":"Object3D","Name":"cube","Hash":null,"SizeInBytes":0,)"
      R"("DurationInMs":0,"AnimationConfigurations":[]}]}}})";

// Its model, painted orange.
void StoreGrabModel() {
  testglb::Builder b;
  int material = b.Material("Paint", {0.9f, 0.5f, 0.2f, 1});
  int mesh = b.Mesh(*engine::Mesh::CreateCube(0.4f), material, "Cube");
  int cube = b.Node({{"name", "Cube"}, {"mesh", mesh}});
  b.doc["scenes"] = {{{"nodes", {cube}}}};
  b.doc["scene"] = 0;
  const auto glb = b.Build();
  const std::string path =
      content::MediaHelper::GetLocalPath("exp-grab", "en", model::ResourceType::Object3D, "cube", false);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(glb.data()), glb.size());
}

// In gaze mode, a model clicked in the real scene comes before the camera with the grab timer
// bar running under it: the bar rides on the centre camera's children, starts full and empties.
TEST_F(StoredLaunchGl, AGrabbedModelShowsTheTimerBarUnderTheCamera) {
  Launch();
  auto doc = std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(kGrabDocument));
  auto write = content::StorageHelper::WriteExperienceDataAsync("exp-grab", "en", doc);
  ASSERT_TRUE(StepUntilReal([&] { return write.IsCompleted(); }));
  StoreGrabModel();
  testing_support::CompleteStoredMedia("exp-grab", "en", doc, Fixture("sky360.png"));
  scene.gaze->set_IsGazeEnabled(true);
  main()->LaunchExperience("exp-grab", "en", false);
  auto* player = app::Config::experienceScript.get();
  ASSERT_TRUE(StepUntilReal([&] { return player->IsRunning() || player->LastError.has_value(); }));
  ASSERT_FALSE(player->LastError.has_value()) << *player->LastError;
  Step(60);  // the tag has grown
  auto* grab = main()->sceneObject()->GetComponent<player::GrabHandler>();
  ASSERT_NE(grab, nullptr);
  auto* bar = dynamic_cast<app::TimerBarScript*>(grab->TimerBarScript());
  ASSERT_NE(bar, nullptr) << "no timer bar under the camera";
  auto* cameraScript = main()->CenterCamera()->GetComponent<devices::CameraScript>();
  EXPECT_TRUE(bar->transform().IsChildOf(&cameraScript->CameraChildren->transform()));
  EXPECT_FLOAT_EQ(bar->TimerDuration, player::GrabHandler::GrabDuration);
  EXPECT_FALSE(bar->sceneObject()->activeInHierarchy());

  auto* key = player->FindTopic("key");
  ASSERT_NE(key, nullptr);
  auto* handler = key->sceneObject()->GetComponentInChildren<player::Interaction3DHandler>(true);
  ASSERT_NE(handler, nullptr);
  auto* camera = main()->CenterCamera()->GetComponent<engine::Camera>();
  const engine::Vector3 onScreen =
      camera->WorldToScreenPoint(handler->sceneObject()->GetComponentInChildren<engine::MeshRenderer>()->bounds().center);
  engine::InputFeed::MouseMove({onScreen.x, onScreen.y});
  Step();
  engine::InputFeed::MouseButton(0, true);
  Step();
  engine::InputFeed::MouseButton(0, false);
  Step();
  ASSERT_EQ(grab->currentObject.get(), handler->sceneObject());
  EXPECT_TRUE(bar->sceneObject()->activeInHierarchy());
  Step(60);
  EXPECT_NEAR(bar->Slider->value(), 0.9f, 0.02f);  // a tenth of the 10 s gone
  ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / "player-grab-timer-bar.png"));
  // The bar's filled part, in the loader colour, below the middle of the view.
  const engine::Vector3 barOnScreen = camera->WorldToScreenPoint(bar->transform().position());
  const engine::Color fill = bar->LoaderBarImage->color();
  EXPECT_TRUE(Near(renderer->ReadPixel(static_cast<int>(barOnScreen.x) - 40, static_cast<int>(barOnScreen.y)),
                   static_cast<int>(fill.r * 255), static_cast<int>(fill.g * 255), static_cast<int>(fill.b * 255)));
  EXPECT_LT(barOnScreen.y, kH / 2.0f);

  // Clicked again where it is held, the model goes back and the bar hides.
  const engine::Vector3 held =
      camera->WorldToScreenPoint(handler->sceneObject()->GetComponentInChildren<engine::MeshRenderer>()->bounds().center);
  engine::InputFeed::MouseMove({held.x, held.y});
  Step();
  engine::InputFeed::MouseButton(0, true);
  Step();
  engine::InputFeed::MouseButton(0, false);
  Step();
  ASSERT_TRUE(StepUntil([&] { return !grab->currentObject; }, 300));
  EXPECT_FALSE(bar->sceneObject()->activeInHierarchy());
  engine::Input::Reset();
}

}  // namespace
