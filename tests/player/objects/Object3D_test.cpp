// The 3D object tag: animation configurations of the generated model, the click-to-grab handler
// on the desktop, and gestures recorded with a grabbed model and compared with a model gesture.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "app/MainScript.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/model3d/ClipPlayer.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "player/objects/ObjectsFixture.h"
#include "engine/ui/Text.h"
#include "player/tags/CaptionScript.h"

namespace objects_test {
namespace {

using engine::Vector3;

const std::string kAnimated =
    R"({"Id":"engine","Type":"Object3D","Media":"cube","InteractionType":"Grab","Position":"0,0,-2"})";

class Animations : public ObjectsTest {
 protected:
  // Plays a configuration and records each play's direction (+1 forward, -1 backward) until the
  // model is idle again (or the frame limit).
  std::vector<int> Plays(const std::string& configurationId, int maxFrames = 900) {
    auto* tag = Object("engine");
    auto resource = std::dynamic_pointer_cast<model::Object3DResource>(exp->GetMediaData(std::string("cube")));
    for (const auto& c : *resource->AnimationConfigurations)
      if (c.Id == configurationId) tag->PlayAnimationConfiguration(c);
    std::vector<int> plays;
    int lastCount = 0;
    for (int frame = 0; frame < maxFrames && tag->CurrentAnimationConfiguration; ++frame) {
      if (tag->currentRepetitionCount != lastCount) {
        lastCount = tag->currentRepetitionCount;
        auto* state = tag->AnimationPlayer()->GetState("Slide");
        plays.push_back(state->speed > 0 ? 1 : -1);
      }
      Step();
    }
    return plays;
  }
};

TEST_F(Animations, ConfigurationsPlayTheirCountAndEndOnAFreshIdleCopy) {
  LaunchTags(kAnimated);
  struct Case {
    const char* id;
    std::vector<int> plays;  // +1 forward, -1 backward
  } cases[] = {
      {"once5", {1}},
      {"repeat0", {1}},  // a count of 0 still plays once
      {"repeat3", {1, 1, 1}},
      {"pingpong2", {1, -1, 1, -1}},
  };
  for (const auto& c : cases) {
    auto* before = Object("engine")->activeGlbContentGo.get();
    EXPECT_EQ(Plays(c.id), c.plays) << c.id;
    EXPECT_FALSE(Object("engine")->CurrentAnimationConfiguration) << c.id;
    EXPECT_NE(Object("engine")->activeGlbContentGo.get(), before) << c.id;
    // The idle copy shows the first pose.
    auto* cube = Object("engine")->activeGlbContentGo->GetComponentInChildren<engine::MeshRenderer>();
    EXPECT_NEAR(cube->transform().localPosition().x, 0, 1e-4) << c.id;
  }
}

TEST_F(Animations, EndlessConfigurationsRunUntilReplacedAndTheClipReallyMoves) {
  LaunchTags(kAnimated);
  for (const char* id : {"repeatEndless", "pingpongEndless"}) {
    auto plays = Plays(id, 400);  // more than six clip lengths
    EXPECT_EQ(plays.size(), 1u) << id;
    ASSERT_TRUE(Object("engine")->CurrentAnimationConfiguration) << id;
    auto* cube = Object("engine")->activeGlbContentGo->GetComponentInChildren<engine::MeshRenderer>();
    Step(7);
    const float x1 = cube->transform().localPosition().x;
    Step(7);
    const float x2 = cube->transform().localPosition().x;
    EXPECT_GT(std::fabs(x2 - x1), 0.05f) << id;
    EXPECT_GE(std::min(x1, x2), -1e-4f) << id;
    EXPECT_LE(std::max(x1, x2), 1 + 1e-4f) << id;
  }
  Object("engine")->ClearAnimation();
  EXPECT_FALSE(Object("engine")->CurrentAnimationConfiguration);
}

TEST_F(Animations, TheDefaultAnimationStartsAtTheFirstClickOnlyWhenAnimateOnStartIsFalse) {
  LaunchTags(R"({"Id":"engine","Type":"Object3D","Media":"cube","InteractionType":"Grab","AnimateOnStart":false,)"
             R"("AnimationConfigurationId":"repeat3","Position":"0,0,-2"},)"
             R"({"Id":"missing","Type":"Object3D","Media":"cube","AnimateOnStart":false,)"
             R"("AnimationConfigurationId":"nope","Position":"1,0,-2"},)"
             R"({"Id":"opened","Type":"Object3D","Media":"cube","IsOpened":true,"AnimateOnStart":true,)"
             R"("AnimationConfigurationId":"once5","Position":"-1,0,-2"})");
  EXPECT_TRUE(Object("opened")->hasPlayedDefaultAnimation);
  EXPECT_FALSE(Object("engine")->CurrentAnimationConfiguration);
  Handler("engine")->OnClick3D(true);
  ASSERT_TRUE(Object("engine")->CurrentAnimationConfiguration);
  EXPECT_EQ(Object("engine")->repetitionGoal, 3);
  // No configuration matches: idle copy, nothing plays, and a later click plays nothing either.
  auto* before = Object("missing")->activeGlbContentGo.get();
  Object("missing")->OnClick();
  EXPECT_TRUE(Object("missing")->hasPlayedDefaultAnimation);
  EXPECT_FALSE(Object("missing")->CurrentAnimationConfiguration);
  EXPECT_NE(Object("missing")->activeGlbContentGo.get(), before);
}

TEST_F(Animations, RotatingTagsTurnTheirWrapperAndOutputTextNeedsACaption) {
  LaunchTags(R"({"Id":"spinner","Type":"Object3D","Media":"cube","IsRotating":true,"Position":"0,0,-2"})");
  auto* spinner = Object("spinner");
  ASSERT_TRUE(spinner->obj3DrotateAnimator.alive());
  EXPECT_EQ(spinner->obj3DrotateAnimator->sceneObject(), spinner->object3dParentGo.get());
  const float before = spinner->object3dParentGo->transform().localEulerAngles().y;
  Step(60);  // a tenth of a turn a second
  const float after = spinner->object3dParentGo->transform().localEulerAngles().y;
  EXPECT_NEAR(std::fmod(after - before + 360, 360), 36, 2);

  engine::Log::Capture log;
  spinner->SetOutputText("Score : 1");
  EXPECT_TRUE(log.Contains("The method SetOutputText was called but outputText was not initialized"));
  EXPECT_FALSE(spinner->tracker.alive());
  EXPECT_FALSE(spinner->outputText.alive());
}

// --- Click-to-grab on the desktop ---

// The timer bar under the camera, as the grab handler drives it.
class FakeTimerBar : public engine::Component, public player::IGrabTimerBar {
 public:
  std::vector<std::string> calls;
  void Init(float seconds) override { calls.push_back("Init " + std::to_string(static_cast<int>(seconds))); }
  void StartTimer() override { calls.push_back("Start"); }
  void StopTimer() override { calls.push_back("Stop"); }
  void SetLoaderColor(const engine::Color& c) override { calls.push_back(c == engine::Color::red() ? "Red" : "Colour"); }
};

class ClickGrab : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    auto* holder = engine::SceneObject::Create("Main");
    grab = holder->AddComponent<player::GrabHandler>();
    bar = holder->AddComponent<FakeTimerBar>();
    grab->TimerBar = bar;
    player::GrabHandler::UseInstance(grab);
    engine::Clock::Set([this] { return now; });
  }
  void TearDown() override {
    engine::Clock::Reset();
    app::MainScript::set_State(app::ApplicationState::Loading);
    ObjectsTest::TearDown();
  }
  // A press and release on the tag's model, pressLength apart.
  void ClickOn(const std::string& id, std::chrono::milliseconds pressLength = std::chrono::milliseconds(50)) {
    auto* h = Handler(id);
    h->OnClick3D(false);
    now += pressLength;
    h->OnMouseUp3D();
  }
  player::GrabHandler* grab = nullptr;
  FakeTimerBar* bar = nullptr;
  engine::Clock::TimePoint now = std::chrono::system_clock::now();
};

const std::string kDesk =
    R"({"Id":"key","Type":"Object3D","Media":"cube","InteractionType":"Grab","TargetObjectIDs":["lock"],"Position":"0,0,-2"},)"
    R"({"Id":"lock","Type":"Object3D","Media":"cube","InteractionType":"Grab","Position":"1,0,-2"},)"
    R"({"Id":"stone","Type":"Object3D","Media":"cube","InteractionType":"Grab","Position":"-1,0,-2"},)"
    R"({"Id":"crate","Type":"Object3D","Media":"cube","InteractionType":"Move","Position":"0,1,-2"})";

TEST_F(ClickGrab, AClickBringsTheModelBeforeTheCameraAndASecondClickSendsItBack) {
  LaunchTags(kDesk);
  const Vector3 home = Carrier("key")->position();
  const float size = Handler("key")->sceneObject()->GetComponentInChildren<engine::MeshRenderer>()->bounds().extents.magnitude();
  ClickOn("key");
  EXPECT_EQ(grab->currentObject.get(), Handler("key")->sceneObject());
  ASSERT_TRUE(StepUntil([&] { return Handler("key")->isGrabbed; }, 300));
  EXPECT_NEAR(Carrier("key")->localScale().x, 0.5f, 0.01f);
  const Vector3 cam = camera->transform().position();
  // Held at the place its size and the view give, then that far below the line of sight.
  const auto place = player::GrabHandler::HeldPlaceFor(size, camera);
  const Vector3 below(0, place.below, 0);
  EXPECT_EQ(Handler("key")->belowSight, below);
  const float held = Handler("key")->distanceToCenter;
  EXPECT_NEAR(held, std::hypot(place.ahead, place.below), 0.01f);
  EXPECT_LT(Vector3::Distance(Carrier("key")->position(), cam + camera->transform().forward() * held - below), 0.01f);
  // It follows the view, as far below its line of sight.
  camera->transform().set_rotation(engine::Quaternion::Euler(0, 40, 0));
  Step();
  const Vector3 expected = cam + camera->transform().forward() * Handler("key")->distanceToCenter - below;
  EXPECT_LT(Vector3::Distance(Carrier("key")->position(), expected), 1e-3);
  // Tinted while held.
  auto* r = Handler("key")->sceneObject()->GetComponentInChildren<engine::MeshRenderer>();
  EXPECT_NEAR(r->material()->color().r, 0.6f * Handler("key")->originalColors()[0].r, 1e-4);

  ClickOn("key");
  ASSERT_TRUE(StepUntil([&] { return !grab->currentObject; }, 300));
  EXPECT_LE(Vector3::Distance(Carrier("key")->position(), home), 0.001f);
  EXPECT_NEAR(Carrier("key")->localScale().x, 1, 0.01f);
  EXPECT_NEAR(r->material()->color().r, Handler("key")->originalColors()[0].r, 1e-4);
}

// The held model (half its size then) stays whole in the view, beyond the near plane and under
// the timer bar when one shows, below the line of sight as far as the view allows (0.3 at most).
// A flat screen's 60-degree view put the sample's part half off the bottom.
TEST_F(ClickGrab, AHeldModelStaysWholeInTheView) {
  struct Case {
    const char* what;
    float size, fov, nearPlane, tanDown;  // tanDown 0: no headset frustum
    bool fullDrop;
    std::optional<float> under;  // the timer bar's tangent below the line of sight
  } cases[] = {
      {"the workshop sample's part on a flat screen", 0.26f, 60, 0.3f, 0, false, {}},
      {"a large model on a flat screen", 1.2f, 60, 0.3f, 0, false, {}},
      {"a tiny model, narrow view", 0.02f, 30, 0.05f, 0, false, {}},
      {"a headset eye", 0.26f, 0, 0.1f, -1.0f, false, {}},
      {"a very wide headset view", 0.26f, 0, 0.1f, -2.5f, true, {}},
      {"the part under the timer bar, flat screen", 0.26f, 60, 0.3f, 0, false, 0.2f},
      {"a large model under the timer bar, headset eye", 1.2f, 0, 0.1f, -1.0f, false, 0.2f},
  };
  camera->transform().set_rotation(engine::Quaternion::Euler(0, 30, 0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    camera->fieldOfView = c.fov > 0 ? c.fov : 60;
    camera->nearClipPlane = c.nearPlane;
    if (c.tanDown < 0) camera->SetOffAxisFrustum({c.tanDown, -c.tanDown, -c.tanDown, c.tanDown});
    else camera->ClearOffAxisFrustum();
    const auto place = player::GrabHandler::HeldPlaceFor(c.size, camera, c.under);
    EXPECT_GE(place.below, 0);
    if (!c.under) {
      EXPECT_LE(place.below, 0.3f);  // lower only to stay under the bar
    }
    if (c.fullDrop) {
      EXPECT_FLOAT_EQ(place.below, 0.3f);
    }
    const Vector3 centre = camera->transform().position() + camera->transform().forward() * place.ahead -
                           Vector3(0, place.below, 0);
    // Points of the sphere the held model fits in, whatever its shape: the axes and the diagonals.
    const float r = 0.5f * c.size, d = r / std::sqrt(3.0f);
    std::vector<Vector3> around = {{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r}, {0, 0, -r}};
    for (int k = 0; k < 8; ++k) around.push_back({k & 1 ? d : -d, k & 2 ? d : -d, k & 4 ? d : -d});
    for (const Vector3& offset : around) {
      const Vector3 v = camera->WorldToViewportPoint(centre + offset);
      EXPECT_GE(v.z, c.nearPlane) << offset;
      EXPECT_TRUE(v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1) << offset << ": " << v.x << ", " << v.y;
      // Nothing of it over the timer bar's line of sight.
      if (c.under) {
        const Vector3 local = camera->transform().InverseTransformPoint(centre + offset);
        EXPECT_GE(-local.y / local.z, *c.under - 1e-4f) << offset;
      }
    }
  }
  camera->ClearOffAxisFrustum();
}

TEST_F(ClickGrab, LongPressesMoveTagsAndNonTargetsDoNotGrabOrDrop) {
  LaunchTags(kDesk);
  ClickOn("key", std::chrono::milliseconds(200));  // not a click
  EXPECT_FALSE(grab->currentObject);
  ClickOn("crate");
  EXPECT_FALSE(grab->currentObject);
  ClickOn("key");
  ASSERT_TRUE(StepUntil([&] { return Handler("key")->isGrabbed; }, 300));
  ClickOn("stone");
  EXPECT_EQ(rec.Count("DropFail"), 1);
  EXPECT_FALSE(grab->currentObject);
  ASSERT_TRUE(StepUntil([&] { return !Handler("key")->isAnimating; }, 300));
  EXPECT_FALSE(Completed("key"));
}

TEST_F(ClickGrab, ClickingATargetWhileHoldingDropsAndBothTagsValidateAndDie) {
  LaunchTags(kDesk);
  ClickOn("key");
  ASSERT_TRUE(StepUntil([&] { return Handler("key")->isGrabbed; }, 300));
  ClickOn("lock");
  EXPECT_EQ(rec.Count("DropSuccess"), 1);
  EXPECT_FALSE(grab->currentObject);
  ASSERT_TRUE(StepUntil([&] { return Dead("key") && Dead("lock"); }, 300));
  EXPECT_TRUE(Completed("key"));
  EXPECT_TRUE(Completed("lock"));
}

TEST_F(ClickGrab, AHeldModelGoesBackAfter10SecondsAndOnceWhenGazeIsTurnedOffOnAHeadset) {
  LaunchTags(kDesk);
  EXPECT_EQ(bar->calls.front(), "Init 10");
  app::MainScript::set_State(app::ApplicationState::Experience);
  app::Config::experienceScript = exp;
  const Vector3 home = Carrier("key")->position();
  ClickOn("key");
  Step(60 * 9);
  EXPECT_TRUE(grab->currentObject);
  Step(60);
  EXPECT_TRUE(grab->IsSendingBack());
  ASSERT_TRUE(StepUntil([&] { return !grab->currentObject; }, 300));
  EXPECT_LE(Vector3::Distance(Carrier("key")->position(), home), 0.001f);

  // In gaze mode on a headset the model is held with the timer bar running; turning gaze off
  // sends it back once.
  UseDevice(true, true);
  gaze.set_IsGazeEnabled(true);
  bar->calls.clear();
  grab->SetGrabLoaderColor(engine::Color::red());
  ClickOn("key");
  EXPECT_EQ(bar->calls, (std::vector<std::string>{"Red", "Start"}));
  ASSERT_TRUE(StepUntil([&] { return Handler("key")->isGrabbed; }, 300));
  gaze.set_IsGazeEnabled(false);
  Step();
  EXPECT_TRUE(grab->IsSendingBack());
  EXPECT_EQ(bar->calls.back(), "Stop");
  const Vector3 afterOneFrame = Carrier("key")->position();
  Step();
  // Still the same glide: it keeps closing in rather than starting over.
  EXPECT_LT(Vector3::Distance(Carrier("key")->position(), home), Vector3::Distance(afterOneFrame, home));
  ASSERT_TRUE(StepUntil([&] { return !grab->currentObject; }, 300));
  EXPECT_LE(Vector3::Distance(Carrier("key")->position(), Handler("key")->OriginalPosition), 0.001f);
}

TEST_F(ClickGrab, AClickThatStartsTheDefaultAnimationGrabsTheNewCopy) {
  LaunchTags(R"({"Id":"engine","Type":"Object3D","Media":"cube","InteractionType":"Grab","AnimateOnStart":false,)"
             R"("AnimationConfigurationId":"repeat3","Position":"0,0,-2"})");
  auto* old = Handler("engine");
  old->OnClick3D(true);  // a tap: press and release together
  ASSERT_TRUE(Object("engine")->CurrentAnimationConfiguration);
  EXPECT_NE(Handler("engine"), old);
  EXPECT_EQ(grab->currentObject.get(), Handler("engine")->sceneObject());
  ASSERT_TRUE(StepUntil([&] { return Handler("engine")->isGrabbed; }, 300));
}

TEST_F(ClickGrab, PlayingAConfigurationWhileHeldKeepsTheNewCopyHeld) {
  LaunchTags(kDesk);
  ClickOn("key");
  ASSERT_TRUE(StepUntil([&] { return Handler("key")->isGrabbed; }, 300));
  auto* old = Object("key")->activeGlbContentGo.get();
  model::AnimationConfiguration once;
  once.Clip = "Slide";
  Object("key")->PlayConfiguration(&once);
  EXPECT_NE(Object("key")->activeGlbContentGo.get(), old);
  EXPECT_EQ(grab->currentObject.get(), Handler("key")->sceneObject());
  ASSERT_TRUE(StepUntil([&] { return Handler("key")->isGrabbed; }, 300));
  EXPECT_NEAR(Carrier("key")->localScale().x, 0.5f, 0.01f);
}

// --- Gestures ---

// A controller tracing a circle of radius r in the plane before the user while turning.
player::ControllerMotion Circle(float t, float r, float speed, float wobble) {
  const float a = speed * t;
  player::ControllerMotion m;
  m.position = {r * std::cos(a), r * std::sin(a) + wobble * std::sin(5 * a), 0.5f};
  m.velocity = {-r * speed * std::sin(a), r * speed * std::cos(a) + wobble * 5 * speed * std::cos(5 * a), 0};
  m.eulerAngles = {0, std::fmod(360 + 40 * std::sin(a), 360.0f), std::fmod(90 * a, 360.0f)};
  m.angularVelocity = {0, 0.7f * std::cos(a), 1.57f};
  return m;
}
// A zigzag: straight strokes back and forth.
player::ControllerMotion Zigzag(float t) {
  player::ControllerMotion m;
  const float phase = std::fmod(t, 0.5f);
  const float dir = std::fmod(t, 1.0f) < 0.5f ? 1.0f : -1.0f;
  m.position = {dir * (phase - 0.25f), t * 0.2f, 0.5f};
  m.velocity = {dir, 0.2f, 0};
  m.eulerAngles = {0, 0, 10 * t};
  m.angularVelocity = {0, 0, 0.17f};
  return m;
}

// The text of the tag's "Output" caption.
std::string Output(player::Object3D* tag) {
  auto* text = tag->outputText->textObject.get();
  std::string s = text ? text->text() : "";
  if (s.size() >= 2) s = s.substr(1, s.size() - 2);  // shown with a space on each side
  return s;
}

const std::string kGestureTag =
    R"({"Id":"wand","Type":"Object3D","Media":"cube","InteractionType":"Grab","Position":"0,0,-2","IsOpened":true,)"
    R"("Rules":[{"Type":"GestureRecord","Data":"spell","Actions":[{"Type":"UnblockRule","Data":"none"}]},)"
    R"({"Type":"GestureSimilarity","Name":"compare","Data":"{\"Name\":\"spell\",\"RunTimeGesture\":true,\"ShouldDrawGesture\":true,\"Treshold\":0.8}",)"
    R"("Actions":[{"Type":"UnblockRule","Data":"none"}]}]})";

TEST_F(ObjectsTest, AGestureDrawnWithTheGrabbedModelIsRecordedThenMatched) {
  UseDevice(true, true);
  auto motion = std::make_shared<ScriptedMotion>();
  player::GesturesTracker::UseMotionSource(motion);
  LaunchTags(kGestureTag);
  auto* wand = Object("wand");
  ASSERT_TRUE(wand->tracker.alive());
  ASSERT_TRUE(wand->outputText.alive());
  EXPECT_EQ(wand->outputText->sceneObject()->name, "Output");
  EXPECT_TRUE(wand->IsDrawingGesture());  // opened: the line polls for a model

  auto perform = [&](std::function<player::ControllerMotion(float)> path, int frames) {
    const float t0 = engine::Time::time();
    motion->path = [path, t0](float t) { return path(t - t0); };
    auto* hand = Hold("wand");
    EXPECT_FALSE(wand->IsDrawingGesture());  // hidden while held
    Step(frames);
    hand->Release(true);
    EXPECT_TRUE(StepUntil([&] { return !Handler("wand")->isAnimating; }, 300));
  };
  perform([](float t) { return Circle(t, 0.3f, 3, 0.05f); }, 150);
  ASSERT_TRUE(wand->LastPerformedGesture());
  EXPECT_GT(wand->LastPerformedGesture()->Length(), 100);
  EXPECT_TRUE(std::filesystem::exists(models->FileOf("spell")));
  // Recorded and compared with itself in the same validation.
  EXPECT_EQ(Output(wand), "Score : 1\nPerfect");
  EXPECT_TRUE(wand->IsDrawingGesture());
  Step(61);  // the drawing looks for its gestures once a second
  auto* line = wand->lineRenderer.get();
  EXPECT_EQ(line->positionCount(), wand->LastPerformedGesture()->Length());
  // The sweep: a highlight in the fallback colour (the tag has none) on a white line.
  const auto& keys = line->colorGradient.colorKeys();
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[1].color, engine::Color(243 / 255.0f, 218 / 255.0f, 192 / 255.0f, 1));
  EXPECT_EQ(keys[0].color, engine::Color::white());
  EXPECT_EQ(line->colorGradient.mode, engine::GradientMode::Fixed);

  // The tag may be validated again: a similar circle (drawn elsewhere, bigger) matches, a zigzag does not.
  auto compare = std::dynamic_pointer_cast<model::RuleGestureSimilarity>((*wand->Topic->Rules)[1]);
  compare->InitState();
  exp->State()->CompletedTopics.erase("wand");
  auto model = compare->Model();
  perform([](float t) { return Circle(t, 0.45f, 3, 0.05f); }, 150);
  const std::string similar = Output(wand);
  EXPECT_EQ(compare->Model(), model);  // the stored model stays (the record rule already validated)
  EXPECT_EQ(similar.rfind("Score : ", 0), 0u) << similar;
  EXPECT_GE(std::stof(similar.substr(8)), 0.8f) << similar;

  compare->InitState();
  exp->State()->CompletedTopics.erase("wand");
  perform(Zigzag, 150);
  const std::string dissimilar = Output(wand);
  EXPECT_EQ(dissimilar.rfind("Score : ", 0), 0u) << dissimilar;
  EXPECT_LT(std::stof(dissimilar.substr(8)), 0.8f) << dissimilar;
}

TEST_F(ObjectsTest, AReleaseAfterOneFrameGivesAnEmptyGestureAndTagsWithoutGestureRulesHaveNoTracker) {
  UseDevice(true, true);
  auto motion = std::make_shared<ScriptedMotion>();
  motion->path = [](float t) { return Circle(t, 0.3f, 3, 0); };
  player::GesturesTracker::UseMotionSource(motion);
  LaunchTags(kGestureTag + "," + kAnimated);
  EXPECT_FALSE(Object("engine")->tracker.alive());
  EXPECT_FALSE(Object("engine")->lineRenderer.alive());
  EXPECT_FALSE(Object("engine")->LastPerformedGesture());
  auto* hand = Controller({0, 0, 0}, Carrier("wand")->position());
  ASSERT_TRUE(hand->Grip());
  Step();
  hand->Release(true);
  ASSERT_TRUE(Object("wand")->LastPerformedGesture());
  EXPECT_EQ(Object("wand")->LastPerformedGesture()->Length(), 0);
  // Recorded as an empty model and compared with it: a defined no-match, not an undefined score.
  EXPECT_EQ(Output(Object("wand")), "Score : 0\nBad");
}

TEST(GesturesTrackerSamples, RotationsAcrossTheZeroSeamAreNoJump) {
  // A steady turn of 60 degrees a second about y, read back in 0..360, crossing 360 -> 0.
  engine::Engine engine;
  auto* tracker = engine::SceneObject::Create("Tag")->AddComponent<player::GesturesTracker>();
  tracker->BeginTracking(nullptr);
  for (int i = 0; i < 60; ++i) {
    const float t = static_cast<float>(i) / 60;
    player::ControllerMotion m;
    m.position = {t, 0, 0};
    m.velocity = {1, 0, 0};
    m.eulerAngles = {0, std::fmod(330 + 60 * t, 360.0f), 0};
    m.angularVelocity = {0, 1.047f, 0};
    tracker->AddSample(m, t);
  }
  tracker->EndTracking();
  ASSERT_EQ(tracker->rotAccelerations.size(), 58u);  // the first two samples store nothing
  for (const auto& r : tracker->rotAccelerations) EXPECT_LT(r.magnitude(), 1e-2f);
  EXPECT_EQ(tracker->LastDrawnGesture->Name, "Unnamed");
}

TEST(GestureModelFolder, EveryNameMapsToOneFileInsideTheFolder) {
  player::GestureModelFolder models("/data/Gestures");
  const std::string names[] = {"spell", "../../etc/passwd", "a/b", "..", "", "名前", std::string(400, 'x'),
                               std::string(400, 'x') + "y"};
  std::set<std::string> files;
  for (const auto& n : names) {
    const auto f = models.FileOf(n);
    EXPECT_EQ(f.parent_path(), std::filesystem::path("/data/Gestures")) << n;
    EXPECT_EQ(f.extension(), ".json") << n;
    EXPECT_LT(f.filename().string().size(), 160u) << n;
    files.insert(f.filename().string());
  }
  EXPECT_EQ(files.size(), std::size(names));
  EXPECT_EQ(models.FileOf("spell").filename(), "spell.json");
}

}  // namespace
}  // namespace objects_test

namespace objects_test {
namespace {

// A held model whose tag dies is let go: nothing stays held and the timer bar stops.
TEST_F(ClickGrab, AHeldModelWhoseTagDiesIsLetGo) {
  LaunchTags(kDesk);
  app::MainScript::set_State(app::ApplicationState::Experience);
  app::Config::experienceScript = exp;
  ClickOn("key");
  ASSERT_TRUE(StepUntil([&] { return Handler("key")->isGrabbed; }, 300));
  ASSERT_TRUE(grab->currentObject);
  Tag("key")->Die();
  ASSERT_TRUE(StepUntil([&] { return !grab->currentObject; }, 300));
  Step(2);
  EXPECT_FALSE(grab->currentObject);
  ASSERT_FALSE(bar->calls.empty());
  EXPECT_EQ(bar->calls.back(), "Stop");
}

}  // namespace
}  // namespace objects_test
