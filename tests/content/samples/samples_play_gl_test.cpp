// The bundled samples played as a new user plays them: a fresh data folder, no server, the real
// start-up (databases from their images, migrations, package extraction), the landing page, the
// Samples page and the player, clicked with the mouse and drawn offscreen. Screenshots of each
// step under build/test-output/samples-*.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/AppFixture.h"
#include "app/MainScript.h"
#include "app/pages/ExperienceElement.h"
#include "app/pages/Home.h"
#include "common/Config.h"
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
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/RectTransform.h"
#include "identity/AuthenticationHelper.h"
#include "player/ExperienceScript.h"
#include "player/objects/GrabHandler.h"
#include "player/objects/Interaction3DHandler.h"
#include "player/objects/Object3D.h"
#include "player/tags/QuestionTag.h"
#include "player/tags/TopicScript.h"
#include "support/OffscreenGl.h"
#include "support/SceneSearch.h"

namespace {

namespace fs = std::filesystem;
constexpr int kW = 960, kH = 540;

// Counts the clicks that reach the object it sits on.
class ClickCounter : public engine::Component, public engine::IPointerClickHandler {
 public:
  int clicks = 0;
  void OnPointerClick(engine::PointerEventData&) override { ++clicks; }
};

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
    return testing_support::FindDescendant(root, name);
  }
  // A mouse click on a screen point, as a user makes it: the pointer rests on the target a few
  // frames before the press.
  void ClickAt(engine::Vector3 screen) {
    engine::InputFeed::MouseMove({screen.x, screen.y});
    Step(3);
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
  // Clicks an object of the scene where the mouse finds it, after checking that the ray under the
  // mouse hits it (or one of its children) first.
  void ClickObject(engine::SceneObject* target, engine::Vector3 world, const std::string& what) {
    ASSERT_TRUE(target) << what;
    const engine::Vector3 at = engine::Camera::main()->WorldToScreenPoint(world);
    engine::RaycastHit hit;
    ASSERT_TRUE(engine::Physics::Raycast(engine::Camera::main()->ScreenPointToRay(at), hit, 100)) << what << " is not under the mouse";
    bool onTarget = false;
    for (engine::SceneObject* o = hit.sceneObject(); o && !onTarget; o = o->parentObject()) onTarget = o == target;
    ASSERT_TRUE(onTarget) << what << " is hidden by " << hit.sceneObject()->name;
    ClickAt(at);
  }
  engine::SceneObject* Bubble(const std::string& id) {
    player::TopicScript* topic = player()->FindTopic(id);
    if (!topic || !topic->sceneObject()->activeInHierarchy()) return nullptr;
    return Find(topic->sceneObject(), "bubble");
  }
  // Clicks the bubble of a tag of the current world.
  void ClickTag(const std::string& id) {
    engine::SceneObject* bubble = Bubble(id);
    ASSERT_TRUE(bubble) << id << " shows no bubble";
    ClickObject(bubble, bubble->transform().position(), id);
  }
  // The answer of the open quiz whose value is the given one.
  player::QuestionAnswer* Answer(const std::string& quizId, bool right) {
    player::TopicScript* topic = player()->FindTopic(quizId);
    auto* quiz = topic ? topic->sceneObject()->GetComponentInChildren<player::QuestionTag>() : nullptr;
    if (!quiz) return nullptr;
    for (auto& a : quiz->answerObjects)
      if (a && a->associatedAnswer && a->associatedAnswer->Value == right && a->sceneObject()->activeInHierarchy()) return a.get();
    return nullptr;
  }
  // Clicks an answer's round bubble.
  void ClickAnswer(player::QuestionAnswer* answer) {
    ASSERT_TRUE(answer);
    engine::SceneObject* marker = Find(answer->sceneObject(), "marker");
    ASSERT_TRUE(marker);
    ClickObject(marker, marker->transform().position(), "the answer " + answer->associatedAnswer->Title.value_or(""));
  }
  // The 3D tag's model copy, where the mouse grabs it.
  engine::SceneObject* Model(const std::string& id) {
    auto* o3d = dynamic_cast<player::Object3D*>(player()->FindTopic(id));
    player::Interaction3DHandler* h = o3d ? o3d->GrabHandlerOfCopy() : nullptr;
    return h ? h->sceneObject() : nullptr;
  }
  void ClickModel(const std::string& id) {
    engine::SceneObject* model = Model(id);
    ASSERT_TRUE(model) << id << " has no model";
    auto* r = model->GetComponentInChildren<engine::MeshRenderer>();
    ASSERT_TRUE(r) << id;
    ClickObject(model, r->bounds().center, id);
  }
  player::ExperienceScript* player() { return app::Config::experienceScript.get(); }
  bool WaitWorld(const std::string& world) {
    // Nothing of a world still loading takes clicks.
    return StepUntilReal([&] { return player()->CurrentWorld == world && !player()->InExperienceLoading(); }, 10.0);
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

  // A fresh start, offline, up to the Samples page.
  void OpenSamplesPage() {
    ASSERT_TRUE(StepUntilReal([&] { return main()->AppLoaded; }, 30.0));
    Step(3);
    engine::SceneObject* landing = Page("Landing Page");
    ASSERT_TRUE(landing);
    Shot("01-landing");
    ClickWidget(Find(landing, "SamplesButton"));
    ASSERT_TRUE(StepUntilReal([&] { return app::MainScript::State() == app::ApplicationState::Samples; }, 10.0));
    Step(3);
    ASSERT_TRUE(Page("Home Page"));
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
  // Landing -> Samples.
  OpenSamplesPage();
  EXPECT_FALSE(main()->IsOnline());
  EXPECT_EQ(content::DecompressAssetsFiles::NumberOfZips, 2);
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
  Step(30);  // the panel opens
  Shot("05b-quiz-open");
  ClickAnswer(Answer("quiz", true));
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
  // The part, clicked, comes before the camera; a click on the socket drops it there, and the
  // part's rule takes the learner to the next world.
  player::GrabHandler* grab = player::GrabHandler::Instance();
  ASSERT_TRUE(grab);
  ClickModel("part");
  ASSERT_TRUE(grab->currentObject.get() == Model("part")) << "the click did not grab the part";
  Step(60);  // the glide before the camera
  Shot("09b-part-held");
  EXPECT_LT((Model("part")->transform().position() - engine::Camera::main()->transform().position()).magnitude(), 1.0f);
  ClickModel("socket");
  EXPECT_FALSE(grab->currentObject) << "the part is still held";
  ASSERT_TRUE(WaitWorld("fitted"));
  Step(30);
  Shot("10-fitted");
  EXPECT_FALSE(log.Contains("Application offline, could not download"));
}

// The centre-eye camera's mouse ray and the event system both reach the scene's colliders: a
// click must still arrive once, on a tag's bubble as on a quiz answer.
TEST_F(SamplesPlayGl, OneMouseClickReachesTheClickedObjectOnce) {
  Build(false);
  OpenSamplesPage();
  OpenSample(Tile("sample-discovery"));
  // Each case is reached from where the previous one left the learner.
  struct Case {
    const char* what;
    std::function<void()> reach;
    std::function<engine::SceneObject*()> receiver;
    std::function<void()> click;
  };
  const Case cases[] = {
      {"a tag's bubble", [] {}, [&] { return Bubble("welcome"); }, [&] { ClickTag("welcome"); }},
      {"a quiz answer",
       [&] {
         ClickTag("door-quiz");
         ASSERT_TRUE(WaitWorld("quiz-room"));
         Step(10);
         ClickTag("quiz");
         Step(30);
       },
       [&] {
         auto* a = Answer("quiz", false);
         return a ? a->sceneObject() : nullptr;
       },
       [&] { ClickAnswer(Answer("quiz", false)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.reach();
    engine::SceneObject* receiver = c.receiver();
    ASSERT_TRUE(receiver);
    auto* counter = receiver->AddComponent<ClickCounter>();
    c.click();
    Step(2);
    EXPECT_EQ(counter->clicks, 1);
  }
}

}  // namespace
