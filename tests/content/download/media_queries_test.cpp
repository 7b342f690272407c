// The media queries over a document: media to prepare, the update tests, and the walk over
// the experiences that doors lead to.
#include <gtest/gtest.h>

#include "common/Config.h"
#include "content/download/ExperienceHelper.h"
#include "model/DocumentJson.h"
#include "support/TestEngine.h"

namespace {

using content::ExperienceHelper::GetMediasToLoad;
using model::ResourceType;

// Documents are built by parsing JSON, so the queries work on objects filled by the reader and not
// by hand.
std::shared_ptr<model::ExperienceEssentials> Doc(const std::string& text) {
  return std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(text));
}

// Two worlds; "far" is reachable from nowhere.
std::string Text(const std::string& changed, const std::string& nearHash, const std::string& farHash,
                 const std::string& extraPic = "") {
  // The two hashes and the optional extra picture are the parts a case can vary. The extra picture
  // goes into the manifest only; no topic shows it.
  std::string pics = R"({"Name":"near-pic","SizeInBytes":10,"Hash":")" + nearHash +
                     R"(","DurationInMs":0},{"Name":"far-pic","SizeInBytes":10,"Hash":")" + farHash +
                     R"(","DurationInMs":0},{"Name":"gif","SizeInBytes":10,"Hash":"g","DurationInMs":0,"SubType":"Gif"})";
  if (!extraPic.empty()) pics += R"(,{"Name":")" + extraPic + R"(","SizeInBytes":1,"Hash":"x","DurationInMs":0})";
  // "d1" and "d2" lead to the same experience in the same language, which tests that a destination
  // is taken once. "d3" names no language, which reads as an empty one.
  return R"({"experience":{"id":"e","ChangedDate":")" + changed + R"(","Worlds":[
      {"Id":"near","Type":"Pic360","Media":"sky","Topics":[
        {"Id":"t1","Type":"Image2D","Media":"near-pic"},{"Id":"t2","Type":"Object3D","Media":"chair"},
        {"Id":"t3","Type":"Image2D","Media":"gif"},
        {"Id":"d1","Type":"Door","ToDestination":{"Type":"Experience","Id":"x1","Language":"en"}},
        {"Id":"d2","Type":"Door","ToDestination":{"Type":"Experience","Id":"x1","Language":"en"}},
        {"Id":"d3","Type":"Door","ToDestination":{"Type":"Experience","Id":"x2"}}]},
      {"Id":"far","Type":"Pic360","Media":"sky2","Topics":[{"Id":"t9","Type":"Image2D","Media":"far-pic"},
        {"Id":"t8","Type":"Object3D","Media":"far-chair"}]}]},
    "resourceManifest":{"resources":{"Pic2D":[)" + pics + R"(],
      "Pic360":[{"Name":"sky","SizeInBytes":1,"Hash":"s","DurationInMs":0},{"Name":"sky2","SizeInBytes":1,"Hash":"s","DurationInMs":0}],
      "Object3D":[{"Name":"chair","SizeInBytes":1,"Hash":"c","DurationInMs":0},{"Name":"far-chair","SizeInBytes":1,"Hash":"c","DurationInMs":0}]}}})";
}

class MediaQueriesTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    app::Config::set_settings(app::PlayerSettings::Defaults());
  }
  void TearDown() override {
    // The document source is global, so it is cleared here to keep the fake from reaching the next
    // test.
    content::ExperienceHelper::SetDocumentSource({});
    app::Config::Reset();
    TestEngine::TearDown();
  }
};

TEST_F(MediaQueriesTest, MediaToPrepareAreTheReachableModelsAndPicturesWhenAsked) {
  auto d = Doc(Text("2024-01-01T00:00:00Z", "a", "b"));
  auto worlds = model::Metadata::GetReachableScenes(d->Experience.get(), false);
  using Set = std::set<std::pair<ResourceType, std::string>>;
  // Without PreloadImages only models count, and "far-chair" is left out because its world cannot
  // be reached.
  EXPECT_EQ(GetMediasToLoad(*d->Experience, d->ResourceManifest.get(), worlds), (Set{{ResourceType::Object3D, "chair"}}));
  app::Config::UpdateSettings([](app::PlayerSettings& s) { s.PreloadImages = true; });
  // Turning the setting on adds "near-pic". "gif" is in the same reachable world but its SubType
  // keeps it out, and "far-pic" stays out with its world.
  EXPECT_EQ(GetMediasToLoad(*d->Experience, d->ResourceManifest.get(), worlds),
            (Set{{ResourceType::Object3D, "chair"}, {ResourceType::Pic2D, "near-pic"}}));
}

TEST_F(MediaQueriesTest, UpdateTests) {
  struct Case {
    const char* what;
    std::string server;
    bool usedMedia, allMedia;
  };
  // The fraction of .2 seconds is there for the "same second" case: .2 and .9 both truncate to
  // 10:00:00, so the dates count as equal.
  const std::string stored = Text("2024-01-01T10:00:00.2Z", "a", "b");
  // A later date alone flips both tests, even with equal media. With equal dates, a change outside
  // the reachable worlds, or an entry that no topic uses, is seen only by the test over all media.
  const Case cases[] = {
      {"same", stored, false, false},
      {"same second", Text("2024-01-01T10:00:00.9Z", "a", "b"), false, false},
      {"one second later", Text("2024-01-01T10:00:01Z", "a", "b"), true, true},
      {"unreachable picture changed", Text("2024-01-01T10:00:00Z", "a", "B"), false, true},
      {"reachable picture changed", Text("2024-01-01T10:00:00Z", "A", "b"), true, true},
      {"picture added", Text("2024-01-01T10:00:00Z", "a", "b", "new"), false, true},
  };
  auto old = Doc(stored);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto fresh = Doc(c.server);
    // The server's document comes first and the stored one second.
    EXPECT_EQ(content::ExperienceHelper::IsExperienceEssentialsChanged(*fresh, *old), c.usedMedia);
    EXPECT_EQ(content::ExperienceHelper::IsExperienceEssentialsChangedCheckAllMedias(*fresh, *old), c.allMedia);
  }
  auto t = content::DateTimeUtils::Truncate(engine::json::DateTime(123456789, engine::json::DateTimeKind::Utc), 10000000);
  // 123456789 is cut down to the nearest lower multiple of 10000000, which is 12 times that. The
  // kind has to survive the cut.
  EXPECT_EQ(t.Ticks(), 120000000);
  EXPECT_EQ(t.Kind(), engine::json::DateTimeKind::Utc);
}

engine::Task<std::shared_ptr<model::ExperienceEssentials>> Linked(std::string id, std::string lang);
// Records the fetches in order. It is global because Linked is a plain function with no state of
// its own, so each round has to clear it.
std::vector<std::string> fetched;
engine::Task<std::shared_ptr<model::ExperienceEssentials>> Linked(std::string id, std::string lang) {
  fetched.push_back(id + "/" + lang);
  // The co_return below makes this a coroutine, so the exception goes to its promise and not
  // straight to the caller. The walk turns it into an unreachable entry.
  if (id == "x2") throw std::runtime_error("not available");
  // x1 leads on to y, which a depth-1 walk never looks at.
  co_return Doc(R"({"experience":{"id":"x1","Worlds":[{"Id":"w","Type":"Pic360","Topics":[
      {"Id":"d","Type":"Door","ToDestination":{"Type":"Experience","Id":"y"}}]}]},"resourceManifest":{"resources":{}}})");
}

TEST_F(MediaQueriesTest, TheLinkedWalkFetchesEachDestinationOnce) {
  for (int depth : {1, 2}) {
    SCOPED_TRACE(depth);
    fetched.clear();
    content::ExperienceHelper::SetDocumentSource(Linked);
    model::ExternalExperiences external;
    // The walk fills `external` through a pointer, so it must finish before that local goes out of
    // scope at the end of the round.
    auto walk = content::ExperienceHelper::GetReachableExperienceIdsAsync(Doc(Text("2024-01-01T00:00:00Z", "a", "b")),
                                                                          &external, depth);
    ASSERT_TRUE(StepUntilReal([&] { return walk.IsCompleted(); }));
    walk.Result();
    using Keys = std::set<model::ExternalExperiences::Key>;
    if (depth == 1) {
      // Two doors lead to "x1/en", yet it is fetched once. The failed "x2" appears among the
      // fetches but not among the reachable ones.
      EXPECT_EQ(fetched, (std::vector<std::string>{"x1/en", "x2/"}));
      EXPECT_EQ(external.reachableExperiences, (Keys{{"x1", "en"}}));
    } else {
      // The walk goes deep first: "y" is fetched before the second destination of the starting
      // document. The document returned for "y" has a door back to "y", which is not followed
      // again.
      EXPECT_EQ(fetched, (std::vector<std::string>{"x1/en", "y/", "x2/"}));
      EXPECT_EQ(external.reachableExperiences, (Keys{{"x1", "en"}, {"y", ""}}));
    }
    EXPECT_EQ(external.unreachableExperiences, (Keys{{"x2", ""}}));
  }
}

}  // namespace
