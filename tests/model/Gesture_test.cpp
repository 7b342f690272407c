// Gesture comparison (alignment, correlation, similarity), the gesture file form and the two
// gesture rules against an in-memory model store.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "engine/core/Log.h"
#include "model/Gesture.h"
#include "model/IExperiencePlayer.h"
#include "model/RuleGesture.h"
#include "model/Topic.h"

namespace {

using model::Gesture;

// Builds a gesture straight from curvature values, skipping the sampling step. The spatial points
// are placeholders on the x axis, one for each path value: three values give (0,0,0), (1,0,0) and
// (2,0,0).
Gesture MakeGesture(std::vector<float> pos, std::vector<float> rot, std::string name = "g") {
  Gesture g;
  g.Name = std::move(name);
  for (float v : pos) g.posCurvaturePoints.emplace_back(v);
  for (float v : rot) g.rotCurvaturePoints.emplace_back(v);
  for (size_t i = 0; i < pos.size(); ++i) g.SpatialPoints.emplace_back(static_cast<float>(i), 0, 0);
  return g;
}

// A varying curvature profile of n samples (one bump), and an unrelated one.
std::vector<float> Bump(int n, float phase = 0) {
  std::vector<float> v;
  // The sine's argument runs from phase to just under phase + 3 whatever n is, so profiles of
  // different lengths trace the same curve. With n = 40 and phase 0 the values climb from 1 to
  // about 2 near i = 21 and drop to about 1.21 at the end.
  for (int i = 0; i < n; ++i) v.push_back(1.0f + std::sin(3.0f * static_cast<float>(i) / static_cast<float>(n) + phase));
  return v;
}

// The aligned pairs depend on how ties are broken on the way back. For {0,1,2} and {0,2}, the last
// cell can be reached at equal cost from the pair 1-2 or from the pair 1-0; the step in a alone
// keeps 1-2, hence {0,2,2}. Preferring the diagonal would give {0,0,2}. A lone sample is repeated
// against the whole other sequence, and an empty first sequence leaves both results empty.
TEST(GestureAlignment, DynamicTimeWarpingWalksBackWithItsTieRule) {
  struct Case {
    std::vector<float> a, b, alignedA, alignedB;
  } cases[] = {
      // Equal neighbours: the step in a only stays the candidate, the diagonal wins only when
      // strictly smaller.
      {{0, 1}, {0, 1}, {0, 1}, {0, 1}},
      {{0, 1, 2}, {0, 2}, {0, 1, 2}, {0, 2, 2}},
      {{3}, {1, 2, 3}, {3, 3, 3}, {1, 2, 3}},
      {{1, 2, 3}, {5}, {1, 2, 3}, {5, 5, 5}},
      {{0, 0}, {0, 0}, {0, 0, 0}, {0, 0, 0}},  // all ties: a, then b, then the corner
      {{}, {1, 2}, {}, {}},
  };
  for (const auto& c : cases) {
    auto [a, b] = Gesture::DynamicTimeWarping(c.a, c.b);
    EXPECT_EQ(a, c.alignedA);
    EXPECT_EQ(b, c.alignedB);
  }
}

TEST(GestureAlignment, CorrelationIsPearsonAndUndefinedWithoutVariation) {
  EXPECT_NEAR(Gesture::Correlation({1, 2, 3}, {2, 4, 6}), 1.0f, 1e-6);
  EXPECT_NEAR(Gesture::Correlation({1, 2, 3}, {3, 2, 1}), -1.0f, 1e-6);
  // Both means are 2.5; the products of the deviations sum to 2.25 - 0.25 - 0.25 + 2.25 = 4, and
  // each sum of squares is 5, so the result is 4 / 5.
  EXPECT_NEAR(Gesture::Correlation({1, 2, 3, 4}, {1, 3, 2, 4}), 0.8f, 1e-6);
  // A constant sequence has zero variance, which leaves a division by zero. Code using the raw
  // correlation has to expect a value that is not finite.
  EXPECT_FALSE(std::isfinite(Gesture::Correlation({1, 1, 1}, {1, 2, 3})));
}

// Similarity returns the path score first and the rotation score second. Unlike the raw
// correlation, both must be finite for null, empty, constant or partly infinite gestures, because
// the rules compare and print them.
TEST(GestureSimilarity, SelfMatchesOthersDoNotAndDegenerateGesturesAreNoMatch) {
  const Gesture g = MakeGesture(Bump(40), Bump(40, 1));
  auto self = Gesture::Similarity(&g, &g);
  EXPECT_NEAR(self.first, 1.0f, 1e-5);
  EXPECT_NEAR(self.second, 1.0f, 1e-5);

  // An inverted profile: time warping cannot make it agree.
  auto inverted = Bump(40);
  // Mirrors the profile around 1, turning its peak into a dip while the values stay between 0 and
  // 2. The rotation is left alone, so only the path score is expected to drop.
  for (auto& v : inverted) v = 2 - v;
  const Gesture other = MakeGesture(inverted, Bump(40, 1));
  EXPECT_LT(Gesture::Similarity(&other, &g).first, -0.9f);

  const float inf = std::numeric_limits<float>::infinity();
  auto withStillStart = Bump(40);
  withStillStart[0] = inf;  // zero speed at the first sample
  const Gesture still = MakeGesture(withStillStart, Bump(40, 1));
  const Gesture empty;
  // Constant curvature on both channels, the case in which the correlation is undefined.
  const Gesture flat = MakeGesture({2, 2, 2}, {1, 1, 1});
  struct Case {
    const Gesture* performed;
    const Gesture* model;
  } cases[] = {{nullptr, &g}, {&g, nullptr}, {&empty, &g}, {&g, &empty}, {&still, &g}, {&flat, &g}};
  for (const auto& c : cases) {
    auto [path, rotation] = Gesture::Similarity(c.performed, c.model);
    EXPECT_TRUE(std::isfinite(path));
    EXPECT_TRUE(std::isfinite(rotation));
  }
  EXPECT_EQ(Gesture::Similarity(&empty, &g), std::make_pair(0.0f, 0.0f));
  // The two scores are guarded separately: an infinite path sample brings the path score to 0,
  // while the rotation, identical in both gestures, still scores 1.
  EXPECT_EQ(Gesture::Similarity(&still, &g).first, 0.0f);
  EXPECT_NEAR(Gesture::Similarity(&still, &g).second, 1.0f, 1e-5);
}

// A sample is dropped only when both its speeds are small, and the first one is kept regardless.
// Sample 2, with 0.05 on both channels, goes; sample 3 stays because its rotation speed is 0.5.
// That leaves three points out of four.
TEST(GestureBuilding, StillSamplesGoExceptTheFirstAndCurvatureIsSpeedCrossAcceleration) {
  using engine::Vector3;
  // Samples 0 and 2 are still (both speeds under their thresholds); sample 3 moves only its rotation.
  std::vector<Vector3> positions{{1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 1, 1}};
  std::vector<Vector3> speeds{{0, 0, 0}, {1, 0, 0}, {0.05f, 0, 0}, {0.01f, 0, 0}};
  std::vector<Vector3> accelerations{{0, 1, 0}, {0, 2, 0}, {0, 1, 0}, {0, 1, 0}};
  std::vector<Vector3> rotSpeeds{{0, 0, 0}, {0, 0, 2}, {0, 0, 0.05f}, {0, 0, 0.5f}};
  std::vector<Vector3> rotAccelerations{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}};
  const Gesture g = Gesture::FromSamples("Unnamed", positions, speeds, accelerations, rotSpeeds, rotAccelerations);
  ASSERT_EQ(g.Length(), 3);
  // Points are stored relative to the first position: (4,1,1) minus (1,1,1) gives (3,0,0).
  EXPECT_EQ(g.SpatialPoints, (std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}));
  // Curvature is the length of speed cross acceleration, divided by the speed's length cubed. The
  // rotation speed of 2 below therefore divides by 8.
  EXPECT_FLOAT_EQ(g.posCurvaturePoints[1].Curvature(), 2.0f);             // |(1,0,0)x(0,2,0)| / 1
  EXPECT_FLOAT_EQ(g.rotCurvaturePoints[1].Curvature(), 2.0f / 8.0f);      // |(0,0,2)x(1,0,0)| / 8
  EXPECT_FALSE(std::isfinite(g.posCurvaturePoints[0].Curvature()));       // zero speed, not clamped
  EXPECT_EQ(g.ToString(), "Gesture : Unnamed - 3 points");
}

TEST(GestureBuilding, SecondDerivativeNeedsThreeSamplesAndAMovingClock) {
  using engine::Vector3;
  // Keeps state between calls, so the order of the calls and their rising times is part of what is
  // checked.
  model::MathHelper d;
  Vector3 out;
  EXPECT_FALSE(d.DoubleDerivate({0, 0, 0}, 0, out));
  EXPECT_FALSE(d.DoubleDerivate({1, 0, 0}, 1, out));
  ASSERT_TRUE(d.DoubleDerivate({4, 0, 0}, 2, out));
  // Velocities 1 then 3, over the register's whole span of 2 s.
  EXPECT_FLOAT_EQ(out.x, 1.0f);
  // A repeated time would mean dividing by a zero interval; the call reports failure and sets the
  // output to zero, so the earlier 1 does not linger there.
  EXPECT_FALSE(d.DoubleDerivate({5, 0, 0}, 2, out));  // the clock did not advance
  EXPECT_EQ(out, Vector3(0, 0, 0));
  // Reset forgets the samples, so the next call counts as the first again and cannot yield a
  // derivative.
  d.Reset();
  EXPECT_FALSE(d.DoubleDerivate({0, 0, 0}, 3, out));
}

TEST(GestureFile, RoundTripsAndReadsMembersInAnyCase) {
  Gesture g = MakeGesture({0.5f, std::numeric_limits<float>::infinity(), 2}, {1, 2, 3}, "circle");
  const std::string text = g.ToJson();
  // The length is derived from the points, so it is left out of the file.
  EXPECT_EQ(text.find("Length"), std::string::npos);
  EXPECT_NE(text.find(R"("Name":"circle")"), std::string::npos);
  Gesture back = Gesture::FromJson(text);
  EXPECT_EQ(back.Name, "circle");
  ASSERT_EQ(back.Length(), 3);
  EXPECT_FLOAT_EQ(back.posCurvaturePoints[0].Curvature(), 0.5f);
  EXPECT_TRUE(std::isnan(back.posCurvaturePoints[1].Curvature()));  // JSON has no infinity
  EXPECT_EQ(back.SpatialPoints, g.SpatialPoints);

  // Member names are matched without regard to case, and the unknown member w is skipped without
  // an error.
  Gesture mixed = Gesture::FromJson(
      R"({"poscurvaturepoints":[{"curvature":1}],"ROTCURVATUREPOINTS":[{"Curvature":2}],)"
      R"("spatialPoints":[{"X":1,"y":2,"z":3,"w":9}],"name":"m"})");
  EXPECT_EQ(mixed.Name, "m");
  EXPECT_EQ(mixed.Length(), 1);
  EXPECT_EQ(mixed.SpatialPoints, (std::vector<engine::Vector3>{{1, 2, 3}}));
  // Malformed input must surface as std::invalid_argument, whether the root is an array, a number
  // stands where a list belongs, or a string stands where a number belongs.
  for (const char* bad : {"", "[]", R"({"posCurvaturePoints":3})", R"({"posCurvaturePoints":[{"Curvature":"x"}]})"})
    EXPECT_THROW(Gesture::FromJson(bad), std::invalid_argument) << bad;
}

// ---- rules

class MemoryModels : public model::GestureModelFiles {
 public:
  // Maps a gesture name to its JSON text. Keeping text makes a stored gesture pass through the
  // real file form, and each Load returns a new object.
  std::map<std::string, std::string> files;
  std::shared_ptr<const Gesture> Load(const std::string& name) override {
    auto it = files.find(name);
    if (it == files.end()) return nullptr;
    return std::make_shared<const Gesture>(Gesture::FromJson(it->second));
  }
  // The gesture's own name is the key, so saving a second one under the same name replaces the
  // first.
  void Save(const Gesture& g) override { files[g.Name] = g.ToJson(); }
};

// A tag reduced to what the gesture rules use: the performed gesture they read, the output text
// they write and the player they can reach. It counts as a 3D object unless built with another
// type, which lets a test present a tag that the rules must refuse.
class GestureTag : public model::ITopicScript {
 public:
  explicit GestureTag(model::Topic::TopicTypeEnum type = model::Topic::TopicTypeEnum::Object3D)
      : topic_(std::make_shared<model::Topic>(type)) {}
  const model::Topic& topic() const override { return *topic_; }
  model::IExperiencePlayer* experience() const override { return player; }
  bool IsMic() const override { return false; }
  std::optional<std::string> Result() const override { return std::nullopt; }
  std::optional<std::string> liveResult() const override { return std::nullopt; }
  bool IsObject3D() const override { return topic_->Type == model::Topic::TopicTypeEnum::Object3D; }
  void ChangeWorld(const std::optional<std::string>&) override {}
  void Trigger(bool) override {}
  void StartTopic(bool) override {}
  void Die() override {}
  void PlayAnimationConfiguration(const model::ResourceAnimationConfiguration&) override {}
  std::shared_ptr<const Gesture> LastPerformedGesture() const override { return performed; }
  void SetOutputText(const std::string& text) const override { texts.push_back(text); }

  std::shared_ptr<const Gesture> performed;
  // Mutable because SetOutputText is const in the interface but has to record the text here.
  mutable std::vector<std::string> texts;
  model::IExperiencePlayer* player = nullptr;
  std::shared_ptr<model::Topic> topic_;
};

// A player whose one useful answer is TopicsOfWorlds, the list through which rules on other tags
// can be found; the remaining calls do nothing or report nothing.
class WorldTags : public model::IExperiencePlayer {
 public:
  model::ITopicScript* FindTopicScript(const std::string&) override { return nullptr; }
  void Restart() override {}
  void UnblockRules(const std::string&, const std::optional<std::string>&) override {}
  bool IsRuleBlocked(const std::string&, const std::string&) const override { return false; }
  std::shared_ptr<model::Resource> GetMediaData(const std::optional<std::string>&) override { return nullptr; }
  bool HasObject3D(const std::string&) const override { return false; }
  void TrackException(const std::exception&) override {}
  std::vector<std::shared_ptr<model::Topic>> TopicsOfWorlds() const override { return topics; }
  std::vector<std::shared_ptr<model::Topic>> topics;
};

// Installs a fresh in-memory store as the global gesture store and removes it afterwards, so no
// test sees models saved by another.
class GestureRulesTest : public testing::Test {
 protected:
  void SetUp() override { model::GestureModelFiles::Use(models); }
  void TearDown() override { model::GestureModelFiles::Use(nullptr); }
  std::shared_ptr<model::RuleGestureSimilarity> Similarity(const std::string& data) {
    auto r = std::make_shared<model::RuleGestureSimilarity>();
    r->Data = data;
    // The settings are parsed out of Data here, so Data has to be set first.
    r->LoadSettings();
    return r;
  }
  std::shared_ptr<MemoryModels> models = std::make_shared<MemoryModels>();
};

// The model has 10 points and the accepted lengths run from half to double that, both ends
// included: 5 and 20 are scored, 4 and 21 are refused with a message.
TEST_F(GestureRulesTest, LengthLimitsThenScoreAgainstTheThreshold) {
  models->Save(MakeGesture(Bump(10), Bump(10, 1), "wave"));
  auto rule = Similarity(R"({"Name":"wave","Treshold":0.9})");
  GestureTag tag;
  EXPECT_FALSE(rule->IsValid(&tag));  // nothing performed yet
  EXPECT_TRUE(tag.texts.empty());
  struct Case {
    int length;
    const char* text;  // the first line shown
  } cases[] = {{4, "Gesture too short"}, {5, "Score : "}, {20, "Score : "}, {21, "Gesture too long"}};
  for (const auto& c : cases) {
    tag.texts.clear();
    tag.performed = std::make_shared<const Gesture>(MakeGesture(Bump(c.length), Bump(c.length, 1)));
    // The verdict is ignored on purpose: lengths 5 and 20 sample the curve differently from the
    // model, and only the kind of text shown matters here.
    rule->IsValid(&tag);
    ASSERT_EQ(tag.texts.size(), 1u) << c.length;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(tag.texts[0].rfind(c.text, 0), 0u) << c.length << ": " << tag.texts[0];
  }
  tag.texts.clear();
  tag.performed = std::make_shared<const Gesture>(MakeGesture(Bump(10), Bump(10, 1)));
  EXPECT_TRUE(rule->IsValid(&tag));
  EXPECT_EQ(tag.texts.back(), "Score : 1\nPerfect");
}

// The table places scores on and around the limits between wordings. NaN compares false with each
// limit and so ends at the lowest wording.
TEST_F(GestureRulesTest, ScoreWordingAndPathOnlyScores) {
  struct Case {
    float score;
    const char* wording;
  } cases[] = {{0.95f, "Perfect"}, {0.9f, "Very Good"}, {0.86f, "Very Good"}, {0.85f, "Very Good"},
               {0.8f, "Good"},    {0.7f, "Almost"},    {0.6f, "Almost"},     {0.59f, "Bad"},
               {std::nanf(""), "Bad"}};
  // Compared in double precision: 0.9f is a hair below 0.9, 0.85f and 0.6f a hair above theirs.
  for (const auto& c : cases) EXPECT_EQ(model::RuleGestureSimilarity::ScoreWording(c.score), c.wording) << c.score;

  // The rotation disagrees completely: with rotation the average is 0, without it the path alone.
  auto rot = Bump(12, 1);
  auto reversed = rot;
  std::reverse(reversed.begin(), reversed.end());
  models->Save(MakeGesture(Bump(12), rot, "m"));
  GestureTag tag;
  tag.performed = std::make_shared<const Gesture>(MakeGesture(Bump(12), reversed));
  // The two rules differ only in UseRotation. The paths are identical and score 1, so the first
  // rule fails through the rotation alone.
  EXPECT_FALSE(Similarity(R"({"Name":"m","Treshold":0.99})")->IsValid(&tag));
  EXPECT_TRUE(Similarity(R"({"Name":"m","Treshold":0.99,"UseRotation":false})")->IsValid(&tag));
}

TEST_F(GestureRulesTest, RecordStoresTheGestureAndRunTimeModelsReload) {
  // Created while the store is still empty, so the rule starts without a model and has nothing to
  // draw.
  auto similarity = Similarity(R"({"Name":"mine","RunTimeGesture":true,"ShouldDrawGesture":true})");
  EXPECT_TRUE(similarity->DrawableGestures().empty());
  auto topic = std::make_shared<model::Topic>(model::Topic::TopicTypeEnum::Object3D);
  auto record = std::make_shared<model::RuleGestureRecord>();
  // The record rule takes a bare name as its Data, whereas the similarity rule takes JSON.
  record->Data = "mine";
  record->LoadSettings();
  // The rules hang on a topic of the world, not on the tag's own topic, so the player is the way
  // from the tag to them.
  topic->Rules = std::vector<std::shared_ptr<model::Rule>>{record, similarity};
  WorldTags world;
  world.topics = {topic};
  GestureTag tag;
  tag.player = &world;
  EXPECT_FALSE(record->IsValid(&tag));  // nothing performed
  EXPECT_TRUE(models->files.empty());

  // The performed gesture is called "Unnamed" but must be stored as "mine", the record rule's
  // name, which is also the name the similarity rule looks up.
  tag.performed = std::make_shared<const Gesture>(MakeGesture(Bump(30), Bump(30, 2), "Unnamed"));
  EXPECT_TRUE(record->IsValid(&tag));
  ASSERT_TRUE(models->files.contains("mine"));
  ASSERT_EQ(similarity->DrawableGestures().size(), 1u);
  EXPECT_EQ(similarity->Model()->Name, "mine");
  // Compared with itself in the same validation.
  EXPECT_TRUE(similarity->IsValid(&tag));
  EXPECT_EQ(tag.texts.back(), "Score : 1\nPerfect");

  // A second recording replaces the run-time model.
  tag.performed = std::make_shared<const Gesture>(MakeGesture(Bump(12), Bump(12, 2), "Unnamed"));
  EXPECT_TRUE(record->IsValid(&tag));
  // The length tells the two recordings apart: 30 points in the first, 12 in the second.
  EXPECT_EQ(similarity->Model()->Length(), 12);
}

// Each refusal is set up so that one cause is left: the mic tag carries the very gesture that is
// stored as its model, so only its type can make the rule fail.
TEST_F(GestureRulesTest, WithoutAStoreOrOnAnotherTagNothingIsValid) {
  engine::Log::Capture log;
  GestureTag mic(model::Topic::TopicTypeEnum::Mic);
  mic.performed = std::make_shared<const Gesture>(MakeGesture(Bump(10), Bump(10)));
  models->Save(MakeGesture(Bump(10), Bump(10), "m"));
  EXPECT_FALSE(Similarity(R"({"Name":"m"})")->IsValid(&mic));
  EXPECT_TRUE(log.Contains("Gesture Rule attached to a non 3Dobject topic"));

  // The model "m" is still in the fixture's map, but the rules no longer have a store to reach it
  // through; a lookup has to end in a log line and a false result, not an exception.
  model::GestureModelFiles::Use(nullptr);
  GestureTag tag;
  tag.performed = mic.performed;
  auto missing = Similarity(R"({"Name":"m"})");
  EXPECT_FALSE(missing->IsValid(&tag));
  EXPECT_TRUE(log.Contains("The model gesture file m could not be found, it will maybe be generated later"));
  model::RuleGestureRecord record;
  record.LoadSettings();
  // A gesture has been performed, yet with no store to save it in the recording must not count as
  // valid.
  EXPECT_FALSE(record.IsValid(&tag));
}

}  // namespace
