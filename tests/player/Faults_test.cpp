// A launch left while its download is pending, and an experience restarted from inside a tag's
// own validation.
#include <gtest/gtest.h>

#include "model/DocumentJson.h"
#include "player/PlayerFixture.h"

using namespace player_test;

namespace {

// Holds the download until the test lets it finish.
class HeldDownloader : public content::IExperienceDownloader {
 public:
  HeldDownloader(std::shared_ptr<model::ExperienceEssentials> d, engine::TaskCompletionSource<void>& gate)
      : doc_(std::move(d)), gate_(gate) {}
  engine::Task<void> DownloadExperienceAsync() override {
    status_ = content::ExperienceDownloadStatus::Initializing;
    auto wait = gate_.GetTask();
    co_await wait;
    status_ = content::ExperienceDownloadStatus::Completed;
  }
  content::ExperienceDownloadStatus Status() override { return status_; }
  std::shared_ptr<model::ExperienceEssentials> DownloadedExperienceMetadata() const override { return doc_; }
  const std::optional<std::map<std::string, std::string>>& MediaLocalPaths() const override { return paths_; }
  const std::optional<identity::Error>& Error() const override { return error_; }
  bool IsFileDownloaded(const std::string&) override { return false; }
  content::DownloadingProgress& DownloadingProgress() override { return progress_; }

 private:
  std::shared_ptr<model::ExperienceEssentials> doc_;
  engine::TaskCompletionSource<void>& gate_;
  std::optional<std::map<std::string, std::string>> paths_ = std::map<std::string, std::string>{{"late", "/late/path"}};
  std::optional<identity::Error> error_;
  content::DownloadingProgress progress_;
  content::ExperienceDownloadStatus status_ = content::ExperienceDownloadStatus::Queued;
};

TEST_F(PlayerTest, ALateDownloadOfALeftLaunchTouchesNothing) {
  document = LoadFixture("playthrough.json");
  engine::TaskCompletionSource<void> firstGate, secondGate;
  int made = 0;
  auto* o = engine::SceneObject::Create("Experience");
  exp = o->AddComponent<player::ExperienceScript>();
  exp->Host = &host;
  host.player = exp;
  exp->IsPlayingState = [this] { return host.playing; };
  exp->DownloaderFactory = [&](const std::string&, const std::string&, auto) {
    return std::make_unique<HeldDownloader>(document, made++ == 0 ? firstGate : secondGate);
  };
  exp->CurrentExperienceId = "exp-play";
  Step(3);
  ASSERT_EQ(made, 1);
  // Left while downloading, then launched again.
  auto exit = host.ExitExperienceAsync();
  host.playing = true;
  exp->CurrentExperienceId = "exp-play";
  Step(3);
  ASSERT_EQ(made, 2);
  firstGate.TrySetResult();  // the old launch's download ends now
  Step(3);
  EXPECT_TRUE(exp->MediaLocalPaths.empty());
  EXPECT_FALSE(exp->ResourcesDownloaded);
  secondGate.TrySetResult();
  ASSERT_TRUE(StepUntil([&] { return exp->IsRunning(); }, 200));
  EXPECT_EQ(exp->MediaLocalPaths.count("late"), 1u);
}

TEST_F(PlayerTest, RestartFromATagsOwnRule) {
  Launch(std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(R"({
    "experience":{"id":"exp-r","Worlds":[{"Id":"w","Type":"Void","Topics":[
      {"Id":"again","Type":"Info","HasBubble":true,"IsStarable":true,
       "Rules":[{"Name":"restart","Actions":[{"Type":"RestartExperience"}]}]},
      {"Id":"after","Type":"Info","HasBubble":true,"DependsOn":["again"]}]}]},
    "resourceManifest":{"resources":{}}})")));
  Click("again");
  // The restart happened inside the tag's validation; the old state and tags went at frame end.
  ASSERT_TRUE(StepUntil([&] { return exp->IsRunning(); }, 200));
  Step(3);
  EXPECT_FALSE(exp->State()->CompletedTopics.contains("again"));
  EXPECT_TRUE(Visible("again"));
  EXPECT_FALSE(Visible("after"));
  EXPECT_EQ(exp->WorldStep, 1);
}

TEST_F(PlayerTest, AWorldChangeOfATagThatDiesAtOnceStillHappens) {
  // Completing "go" runs its change-world rule, then "go" dies (its object switched off, as a 3D
  // object dropped on its target does): the delayed change must outlive it.
  Launch(std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(R"({
    "experience":{"id":"exp-d","Worlds":[{"Id":"w","Type":"Void","Topics":[
      {"Id":"go","Type":"Info","HasBubble":true,
       "Rules":[{"Name":"next","Actions":[{"ActionRuleType":"BasicActionRule","Type":"ChangeWorld","Data":"next"}]}]}]},
      {"Id":"next","Type":"Void","Topics":[]}]},
    "resourceManifest":{"resources":{}}})")));
  Click("go");
  ASSERT_NE(Tag("go"), nullptr);
  Tag("go")->sceneObject()->SetActive(false);
  Step(static_cast<int>(1.5f / kDt));
  EXPECT_EQ(World(), "next");
}

TEST_F(PlayerTest, ResetClearsAStuckWorldChange) {
  Launch(LoadFixture("playthrough.json"));
  exp->IsChangingWorld = true;  // a change that never finished (a video that never prepared)
  Click("door-b");
  EXPECT_EQ(World(), "start");
  exp->Restart();
  ASSERT_TRUE(StepUntil([&] { return exp->IsRunning(); }, 200));
  Step(3);
  Click("door-b");
  EXPECT_EQ(World(), "b");
}

// A video or slide-show tag with retries validates once each time its content reaches its end,
// however many frames it stays there.
class ContentEnd : public PlayerTest, public testing::WithParamInterface<const char*> {};

TEST_P(ContentEnd, ValidatesOncePerEnd) {
  std::string type = GetParam();
  Launch(std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(
      R"({"experience":{"id":"exp-end","Worlds":[{"Id":"w","Type":"Void","Topics":[
      {"Id":"clip","Type":")" + type + R"(","HasBubble":true,"CanRetry":true,"MaxTryNumber":3}]}]},
      "resourceManifest":{"resources":{}}})")));
  auto* tag = Tag("clip");
  ASSERT_NE(tag, nullptr);
  bool atEnd = false;
  (type == "Video2D" ? tag->FlatVideoEnded : tag->SlidesFinished) = [&] { return atEnd; };
  auto& left = exp->State()->TopicRetriesLeft;
  ASSERT_EQ(left["clip"], 3);
  atEnd = true;
  Step(30);
  EXPECT_EQ(left["clip"], 2);
  EXPECT_FALSE(tag->IsCompleted());
  atEnd = false;  // played again / moved back a slide
  Step(5);
  EXPECT_EQ(left["clip"], 2);
  atEnd = true;
  Step(30);
  EXPECT_EQ(left["clip"], 1);
  atEnd = false;
  Step();
  atEnd = true;
  Step(30);
  EXPECT_TRUE(tag->IsCompleted());
}

INSTANTIATE_TEST_SUITE_P(Cases, ContentEnd, testing::Values("Video2D", "Slides2D"));

}  // namespace
