// The bundled samples played as a new user plays them: a fresh data folder, no server, the real
// start-up (databases from their images, migrations, package extraction), the landing page, the
// Samples page and the player, clicked with the mouse and drawn offscreen. Screenshots of each
// step under build/test-output/samples-*.png.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppFixture.h"
#include "app/Config.h"
#include "app/MainScript.h"
#include "app/pages/ExperienceElement.h"
#include "app/pages/Home.h"
#include "content/db/Databases.h"
#include "content/download/ExperienceSamples.h"
#include "content/migration/DecompressAssetsFiles.h"
#include "content/migration/MigrationHelper.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/platform/SdlWindow.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/RectTransform.h"
#include "identity/AuthenticationHelper.h"
#include "player/ExperienceScript.h"
#include "player/tags/TopicScript.h"
#include "support/OffscreenGl.h"

namespace {

namespace fs = std::filesystem;
constexpr int kW = 960, kH = 540;

// The launch as the player runs it for the content steps: real databases, migrations, package
// extraction and automatic sign-in; the platform steps recorded.
class SampleServices : public app_test::FakeLaunchServices {
 public:
  void InitializeDatabases() override {
    Record("InitializeDatabases");
    content::Databases::InitializeAtStart();
  }
  engine::Task<void> MigrateDataIfNeededAsync() override {
    Record("MigrateDataIfNeededAsync");
    return content::MigrationHelper::MigrateDataIfNeededAsync();
  }
  engine::Task<void> DecompressAssetsIfNeededAsync() override {
    Record("DecompressAssetsIfNeededAsync");
    return content::DecompressAssetsFiles::DecompressAssetsIfNeededAsync();
  }
  engine::Task<bool> TryAutoLoginAsync(bool useRefreshToken, bool returnToLanding, bool logBackAfterCode) override {
    Record("TryAutoLoginAsync");
    return identity::AuthenticationHelper::TryAutoLoginAsync(useRefreshToken, returnToLanding, logBackAfterCode);
  }
};

class SamplesPlayGl : public app_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // No server anywhere: the production host refuses connections.
    app::PlayerSettings::SetEndpoints(
        {"https://127.0.0.1:9", "https://127.0.0.1:9", "https://127.0.0.1:9", "https://127.0.0.1:9"});
    content::MigrationHelper::SetPrefs(std::make_shared<engine::MemoryPlayerPrefs>());
    content::ExperienceSamples::Reset();
    services = std::make_shared<SampleServices>();
    auto gl = testing_support::OpenOffscreenGl(*engine, kW, kH);
    window = std::move(gl.window);
    renderer = std::move(gl.renderer);
    window->Attach(*engine);
    engine::Input::Reset();
  }
  void TearDown() override {
    renderer.reset();
    window.reset();
    AppFixture::TearDown();
    engine::Screen::Reset();
    engine::Input::Reset();
    content::ExperienceSamples::Reset();
    content::MigrationHelper::Reset();
    content::DecompressAssetsFiles::Reset();
    app::PlayerSettings::ResetEndpoints();
  }
  void Shot(const char* name) {
    Step(2);
    ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / (std::string("samples-") + name + ".png")));
  }
  engine::SceneObject* Find(engine::SceneObject* root, const std::string& name) {
    if (!root) return nullptr;
    std::vector<engine::SceneObject*> stack{root};
    while (!stack.empty()) {
      engine::SceneObject* o = stack.back();
      stack.pop_back();
      if (o->name == name) return o;
      for (int i = 0; i < o->transform().childCount(); ++i) stack.push_back(o->transform().GetChild(i)->sceneObject());
    }
    return nullptr;
  }
  // A mouse click on a screen point, as a user makes it.
  void ClickAt(engine::Vector3 screen) {
    engine::InputFeed::MouseMove({screen.x, screen.y});
    Step();
    engine::InputFeed::MouseButton(0, true);
    Step();
    engine::InputFeed::MouseButton(0, false);
    Step();
  }
  void ClickWidget(engine::SceneObject* target) {
    ASSERT_TRUE(target);
    engine::Vector3 corners[4];
    target->GetComponent<engine::RectTransform>()->GetWorldCorners(corners);
    ClickAt(engine::Camera::main()->WorldToScreenPoint((corners[0] + corners[2]) * 0.5f));
  }
  // Clicks the bubble of a tag of the current world.
  void ClickTag(const std::string& id) {
    player::TopicScript* topic = player()->FindTopic(id);
    ASSERT_TRUE(topic) << id;
    ASSERT_TRUE(topic->sceneObject()->activeInHierarchy()) << id << " is not shown";
    engine::SceneObject* bubble = Find(topic->sceneObject(), "bubble");
    ASSERT_TRUE(bubble) << id << " has no bubble";
    const engine::Vector3 at = engine::Camera::main()->WorldToScreenPoint(bubble->transform().position());
    engine::RaycastHit hit;
    ASSERT_TRUE(engine::Physics::Raycast(engine::Camera::main()->ScreenPointToRay(at), hit, 100)) << id << " is not under the mouse";
    ClickAt(at);
  }
  player::ExperienceScript* player() { return app::Config::experienceScript.get(); }
  bool WaitWorld(const std::string& world) {
    return StepUntilReal([&] { return player()->CurrentWorld == world; }, 10.0);
  }
  app::ExperienceElement* Tile(const std::string& id) {
    engine::SceneObject* o = Find(Page("Home Page"), id);
    return o ? o->GetComponent<app::ExperienceElement>() : nullptr;
  }
  // The tile's play button.
  void OpenSample(app::ExperienceElement* tile) {
    ASSERT_TRUE(tile);
    ASSERT_TRUE(tile->playButton && tile->playButton->activeInHierarchy()) << "the sample cannot be played";
    ClickWidget(tile->playButton.get());
    ASSERT_TRUE(StepUntilReal([&] { return player()->IsRunning() || player()->LastError.has_value(); }, 20.0));
    ASSERT_FALSE(player()->LastError.has_value()) << *player()->LastError;
    Step(5);
  }

  std::unique_ptr<engine::SdlWindow> window;
  std::unique_ptr<engine::GlRenderer> renderer;
};

TEST_F(SamplesPlayGl, ANewUserOfflineOpensTheSamplesAndPlaysThem) {
  engine::Log::Capture log;
  Build(false);
  // The loading page counts the archives and their entries while they are extracted.
  using content::DecompressAssetsFiles;
  ASSERT_TRUE(StepUntilReal([] { return DecompressAssetsFiles::IsDecompressing && DecompressAssetsFiles::CurrentZipFileDone > 2; }, 30.0));
  ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / "samples-00-extracting.png"));
  ASSERT_TRUE(StepUntilReal([&] { return main()->AppLoaded; }, 30.0));
  Step(3);
  EXPECT_FALSE(main()->IsOnline());
  EXPECT_EQ(content::DecompressAssetsFiles::NumberOfZips, 2);

  // Landing -> Samples.
  engine::SceneObject* landing = Page("Landing Page");
  ASSERT_TRUE(landing);
  Shot("01-landing");
  ClickWidget(Find(landing, "SamplesButton"));
  ASSERT_TRUE(StepUntilReal([&] { return app::MainScript::State() == app::ApplicationState::Samples; }, 10.0));
  Step(3);
  engine::SceneObject* samplesPage = Page("Home Page");
  ASSERT_TRUE(samplesPage);
  ASSERT_TRUE(Tile("sample-discovery"));
  ASSERT_TRUE(Tile("sample-workshop"));
  Shot("02-samples-page");

  // The first sample: the square, a 360 picture with its doors, panel and picture.
  OpenSample(Tile("sample-discovery"));
  EXPECT_EQ(player()->CurrentWorld, "square");
  Shot("03-square");
  // The door to the 360 video and back.
  ClickTag("door-video");
  ASSERT_TRUE(WaitWorld("video-world"));
  StepUntilReal([] { return false; }, 1.0);  // a few decoded frames
  Shot("04-video-world");
  ClickTag("door-back");
  ASSERT_TRUE(WaitWorld("square"));
  // The quiz room: the quiz, its star, the score and the sound.
  ClickTag("door-quiz");
  ASSERT_TRUE(WaitWorld("quiz-room"));
  Step(10);
  Shot("05-quiz-room");
  EXPECT_FALSE(player()->State()->StartedTopics.count("door-finish")) << "shown before the quiz";
  ClickTag("quiz");
  Step(10);
  // The right answer (the answer buttons are drawn with the quiz tag's content).
  player::TopicScript* quiz = player()->FindTopic("quiz");
  quiz->StartCoroutine(quiz->ValidateQuestion(true, false, ""));
  ASSERT_TRUE(StepUntilReal([&] { return player()->State()->StarWon.count("quiz") == 1; }, 10.0));
  ASSERT_TRUE(StepUntilReal([&] { return player()->State()->StartedTopics.count("door-finish") == 1; }, 10.0));
  Step(90);  // the door's bubble grows
  Shot("06-quiz-answered");
  ClickTag("door-finish");
  ASSERT_TRUE(WaitWorld("finish"));
  Step(30);
  Shot("07-success-world");
  // Back home: the back input, pressed twice (the first shows the exit message).
  for (int press = 0; press < 2 && app::MainScript::InExperience(); ++press) {
    controls().PressBack();
    Step(10);
  }
  ASSERT_TRUE(StepUntilReal([&] { return !app::MainScript::InExperience(); }, 10.0));
  ASSERT_TRUE(StepUntilReal([&] { return app::MainScript::State() == app::ApplicationState::Samples; }, 10.0));
  Step(5);
  Shot("08-back-to-samples");

  // The second sample: the part and its socket; the drop's rule changes world.
  OpenSample(Tile("sample-workshop"));
  EXPECT_EQ(player()->CurrentWorld, "bench");
  Shot("09-bench");
  // The drop of the part on its socket (grab and drop come with the 3D object tag): the part
  // validates, and its rule takes the learner to the next world.
  player::TopicScript* part = player()->FindTopic("part");
  ASSERT_TRUE(part);
  part->ValidateTag(false);
  ASSERT_TRUE(WaitWorld("fitted"));
  Step(30);
  Shot("10-fitted");
  EXPECT_FALSE(log.Contains("Application offline, could not download"));
}

}  // namespace
