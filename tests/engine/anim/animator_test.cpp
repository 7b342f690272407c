/*
 * Steps a small state machine through fixed frames and checks which state it is in, what it
 * animates and in what order its callbacks run. TagController builds the common controller, whose
 * states each carry a Recorder writing to one shared journal. Tests set parameters, step the
 * engine and then read the state, the scale or the journal. A state passes on at most once per
 * frame, so the step counts are exact. Two tests go without that controller: one swaps controllers
 * inside a callback, the other samples a clip with no Animator.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "support/TestEngine.h"

using namespace engine;

namespace {

using Journal = std::vector<std::string>;

// Records "<frame> enter|exit <state>".
class Recorder : public StateMachineBehaviour {
 public:
  explicit Recorder(std::shared_ptr<Journal> j) : journal(std::move(j)) {}
  void OnStateEnter(Animator&, const AnimatorStateInfo& info, int) override {
    // The frame number in front lets one comparison of journals check timing as well as order.
    journal->push_back(std::to_string(Time::frameCount()) + " enter " + info.name);
  }
  void OnStateExit(Animator&, const AnimatorStateInfo& info, int) override {
    journal->push_back(std::to_string(Time::frameCount()) + " exit " + info.name);
  }
  // Shared by the recorders of every state and by the test, so entries from different states land
  // in one sequence.
  std::shared_ptr<Journal> journal;
};

// A tag-like controller: appears when visible, then grows (style 0) or moves (style 2) when
// activated; growing lasts its clip (scale 0 -> 1 over 0.5 s) and then counts as activated.
std::shared_ptr<AnimatorController> TagController(const std::shared_ptr<Journal>& j) {
  auto c = std::make_shared<AnimatorController>("Tag");
  // The order matters: ParametersListTheirTypesAndCheckThem reads these by index, from isVisible
  // at 0 to Reset at 4.
  c->AddParameter("isVisible", AnimatorControllerParameterType::Bool)
      .AddParameter("isActivated", AnimatorControllerParameterType::Bool)
      .AddParameter("ActivationAction", AnimatorControllerParameterType::Int)
      .AddParameter("Speed", AnimatorControllerParameterType::Float)
      .AddParameter("Reset", AnimatorControllerParameterType::Trigger);
  auto grow = std::make_shared<AnimationClip>("Grow");
  // The empty path means the animated object itself. The curve runs from scale 0 at time 0 to
  // scale 1 at 0.5 s, so 0.25 s gives 0.5.
  grow->SetScaleCurve("", AnimationCurve::Linear(0, 0, 0.5f, 1));
  // First state added, and the one the animator enters on its first evaluation.
  c->AddState("Unappeared").AddStateMachineBehaviour<Recorder>(j).AddTransition("Idle").WhenTrue("isVisible");
  auto& idle = c->AddState("Idle").AddStateMachineBehaviour<Recorder>(j);
  // Both conditions must hold. With isActivated true, ActivationAction 0 leads to Growing and 2 to
  // Moving; with 1 neither transition applies and the tag stays in Idle.
  idle.AddTransition("Growing").WhenTrue("isActivated").WhenEquals("ActivationAction", 0);
  idle.AddTransition("Moving").WhenTrue("isActivated").WhenEquals("ActivationAction", 2);
  auto& growing = c->AddState("Growing").AddStateMachineBehaviour<Recorder>(j);
  growing.motion = grow;
  // Exit time is in normalized units: 1 is one full run of the clip, 0.5 s or 30 frames at 60 per
  // second. No parameter is involved.
  growing.AddTransition("Activated").AfterExitTime(1);
  c->AddState("Activated").AddStateMachineBehaviour<Recorder>(j).AddTransition("Idle").WhenFalse("isActivated");
  c->AddState("Moving").AddStateMachineBehaviour<Recorder>(j).AddTransition("Idle").WhenFalse("isActivated");
  // Applies whatever the current state is, so a reset works even where the state's own transitions
  // do not hold.
  c->AddAnyStateTransition("Unappeared").AddCondition(AnimatorConditionMode::If, 0, "Reset");
  return c;
}

class AnimatorTest : public testing_support::TestEngine {
 protected:
  Animator* MakeAnimator(const std::shared_ptr<Journal>& j) {
    auto* obj = SceneObject::Create("Tag");
    auto* a = obj->AddComponent<Animator>();
    // Each call builds its own controller, and nothing is entered until the first Step.
    a->set_runtimeAnimatorController(TagController(j));
    return a;
  }
};

// Drives one scenario and returns its journal.
Journal RunScenario() {
  // A fresh Engine restarts the frame count at 1, which is what lets two runs give equal journals.
  Engine e;
  auto j = std::make_shared<Journal>();
  auto* obj = SceneObject::Create("Tag");
  auto* a = obj->AddComponent<Animator>();
  a->set_runtimeAnimatorController(TagController(j));
  const float dt = 1.0f / 60;
  e.Step(dt);                        // 1: enters Unappeared
  a->SetBool("isVisible", true);
  e.Step(dt);                        // 2: Idle
  a->SetInteger("ActivationAction", 0);
  a->SetBool("isActivated", true);
  // Covers frames 3 to 42. Growing is entered at 3 and left at 33, then Activated simply holds, so
  // the next change falls on frame 43.
  for (int i = 0; i < 40; ++i) e.Step(dt);  // 3: Growing, then Activated once the clip ran
  a->SetBool("isActivated", false);
  e.Step(dt);
  a->SetInteger("ActivationAction", 2);
  a->SetBool("isActivated", true);
  e.Step(dt);
  // isActivated is still true here, so Moving's own transition to Idle does not hold; only the
  // any-state transition can leave it.
  a->SetTrigger("Reset");
  e.Step(dt);
  return *j;
}

}  // namespace

TEST(AnimatorScenario, BoolAndIntTransitionsRunBehavioursInOrder) {
  Journal j = RunScenario();
  // Within a frame the old state's exit comes before the new state's enter. Frame 1 has no exit
  // because nothing was current before it.
  Journal expected = {
      "1 enter Unappeared",
      "2 exit Unappeared", "2 enter Idle",
      "3 exit Idle", "3 enter Growing",
      // 0.5 s of clip: the state's normalized time reaches 1 thirty frames later
      "33 exit Growing", "33 enter Activated",
      "43 exit Activated", "43 enter Idle",
      "44 exit Idle", "44 enter Moving",
      "45 exit Moving", "45 enter Unappeared",
  };
  EXPECT_EQ(j, expected);
  EXPECT_EQ(RunScenario(), j);  // same steps, same journal
}

TEST_F(AnimatorTest, ClipScalesTheObjectWhileItsStateRuns) {
  auto j = std::make_shared<Journal>();
  Animator* a = MakeAnimator(j);
  a->SetBool("isVisible", true);
  // Both flags are up before the first frame, yet states are still passed one per frame.
  // ActivationAction keeps its default 0, which selects Growing.
  a->SetBool("isActivated", true);
  Step(3);  // Unappeared, Idle, Growing at time 0
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).name, "Growing");
  EXPECT_NEAR(a->transform().localScale().x, 0.0f, 1e-5f);
  Step(15);  // a quarter of a second
  // 15 frames are 0.25 s, half of the 0.5 s clip, so scale and normalized time are both 0.5.
  EXPECT_NEAR(a->transform().localScale().y, 0.5f, 1e-4f);
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-4f);
  Step(15);
  // Activated has no motion of its own; the scale must stay where the clip left it.
  EXPECT_NEAR(a->transform().localScale().z, 1.0f, 1e-4f);
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Activated"));
}

TEST_F(AnimatorTest, PlayEntersAStateAtTheNextEvaluation) {
  auto j = std::make_shared<Journal>();
  Animator* a = MakeAnimator(j);
  Step();
  // Unappeared has no transition to Moving: Play goes there directly, without looking at
  // conditions.
  a->Play("Moving");
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo().name, "Unappeared");
  Step();
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo().name, "Moving");
  EXPECT_EQ(j->back(), "2 enter Moving");
  {
    Log::Capture capture;
    // An unknown name is only logged. The pending state is not disturbed, as the step below leaves
    // Moving by its ordinary transition.
    a->Play("NoSuchState");
    EXPECT_TRUE(capture.Contains("NoSuchState"));
  }
  Step();
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo().name, "Idle");  // isActivated is false
}

TEST_F(AnimatorTest, ParametersListTheirTypesAndCheckThem) {
  auto j = std::make_shared<Journal>();
  Animator* a = MakeAnimator(j);
  auto params = a->parameters();
  ASSERT_EQ(params.size(), 5u);
  EXPECT_EQ(params[0].name, "isVisible");
  EXPECT_EQ(params[0].type, AnimatorControllerParameterType::Bool);
  EXPECT_EQ(params[2].type, AnimatorControllerParameterType::Int);
  EXPECT_EQ(params[3].type, AnimatorControllerParameterType::Float);
  EXPECT_EQ(params[4].type, AnimatorControllerParameterType::Trigger);

  a->SetFloat("Speed", 2.5f);
  EXPECT_FLOAT_EQ(a->GetFloat("Speed"), 2.5f);
  Log::Capture capture;
  // A call with the wrong type or an unknown name changes nothing and logs one warning, hence two
  // in total; the valid GetBool adds none.
  a->SetInteger("isVisible", 3);  // wrong type
  a->SetBool("missing", true);
  EXPECT_FALSE(a->GetBool("isVisible"));
  EXPECT_EQ(capture.Count(Log::Level::Warning), 2u);
}

TEST_F(AnimatorTest, DisablingResetsUnlessAskedToKeepState) {
  for (bool keep : {false, true}) {
    auto j = std::make_shared<Journal>();
    Animator* a = MakeAnimator(j);
    a->keepAnimatorStateOnDisable = keep;
    a->SetBool("isVisible", true);
    Step(2);
    ASSERT_EQ(a->GetCurrentAnimatorStateInfo().name, "Idle");
    // No Step lies between the two calls, so the reset of the parameters must already be visible
    // right after them.
    a->sceneObject()->SetActive(false);
    a->sceneObject()->SetActive(true);
    EXPECT_EQ(a->GetBool("isVisible"), keep);
    Step();
    // Without keeping, isVisible is back to false and the machine restarts in Unappeared and stays
    // there. With keeping, Idle holds since isActivated is false.
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo().name, keep ? "Idle" : "Unappeared") << keep;
  }
}

TEST_F(AnimatorTest, BehaviourMaySetParametersAndSwapController) {
  struct Chain : StateMachineBehaviour {
    // The flag raised on entering A is not acted on in the same frame; B follows at the next Step.
    void OnStateEnter(Animator& a, const AnimatorStateInfo&, int) override { a.SetBool("go", true); }
  };
  struct Swap : StateMachineBehaviour {
    std::shared_ptr<AnimatorController> next;
    explicit Swap(std::shared_ptr<AnimatorController> n) : next(std::move(n)) {}
    // Replaces the controller while one of its own callbacks is running, so the evaluation in
    // progress has to cope with the change.
    void OnStateEnter(Animator& a, const AnimatorStateInfo&, int) override { a.set_runtimeAnimatorController(next); }
  };
  auto other = std::make_shared<AnimatorController>("Other");
  other->AddState("Elsewhere");
  auto c = std::make_shared<AnimatorController>();
  c->AddParameter("go", AnimatorControllerParameterType::Bool);
  c->AddState("A").AddStateMachineBehaviour<Chain>().AddTransition("B").WhenTrue("go");
  c->AddState("B").AddStateMachineBehaviour<Swap>(other);
  auto* a = SceneObject::Create("x")->AddComponent<Animator>();
  a->set_runtimeAnimatorController(c);
  Step();  // A sets go
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo().name, "A");
  Step();  // B swaps the controller mid-evaluation
  EXPECT_EQ(a->runtimeAnimatorController(), other);
  // The new controller's first state is entered only at the evaluation after the swap.
  Step();
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo().name, "Elsewhere");
}

TEST_F(AnimatorTest, AlphaAndCustomCurvesReachTheirTargets) {
  struct Fader : Component, IAlphaAnimatable {
    // -1 lies outside the curve's range, so a value that was never delivered would show.
    float alpha = -1;
    void SetAnimatedAlpha(float a) override { alpha = a; }
  };
  auto* root = SceneObject::Create("root");
  auto* child = SceneObject::Create("Content", &root->transform());
  auto* fader = child->AddComponent<Fader>();
  float custom = -1;
  AnimationClip clip;
  clip.SetCurve("Content", AnimatedProperty::Alpha, AnimationCurve::Linear(0, 0, 1, 1));
  // Rises by 10 per second: 10 + 0.25 * 10 = 12.5 at 0.25 s. Its last key at 2 s also sets the
  // clip's length.
  clip.SetCurve("", [&](SceneObject&, float v) { custom = v; }, AnimationCurve({{0, 10}, {2, 30}}));
  // A path that matches no child is skipped and does not stop the other curves from being applied.
  clip.SetCurve("Missing/Path", AnimatedProperty::LocalScaleX, AnimationCurve::Constant(0, 1, 5));
  EXPECT_FLOAT_EQ(clip.length(), 2);
  clip.SampleAnimation(*root, 0.25f);
  EXPECT_FLOAT_EQ(fader->alpha, 0.25f);
  EXPECT_FLOAT_EQ(custom, 12.5f);
  clip.SampleAnimation(*root, 9);  // held after the end
  EXPECT_FLOAT_EQ(fader->alpha, 1);
  EXPECT_FLOAT_EQ(custom, 30);
  clip.loop = true;
  clip.SampleAnimation(*root, 2.5f);  // wraps to 0.5
  EXPECT_FLOAT_EQ(custom, 15);
}

namespace {
// Reads the animated scale in its Update and LateUpdate, and sets a parameter in Update.
struct PoseReader : Component {
  // Must be set before the first Step, because Update uses it unchecked.
  Animator* animator = nullptr;
  std::vector<float> inUpdate, inLateUpdate;
  void Update() override {
    inUpdate.push_back(transform().localScale().x);
    animator->SetBool("isVisible", true);
    animator->SetBool("isActivated", true);
  }
  void LateUpdate() override { inLateUpdate.push_back(transform().localScale().x); }
};
}  // namespace

// The animator evaluates between Update and LateUpdate: a parameter set in this frame's Update
// moves the state on, and every LateUpdate sees this frame's pose, whatever the creation order.
TEST_F(AnimatorTest, EvaluatesAfterUpdateAndBeforeLateUpdate) {
  auto j = std::make_shared<Journal>();
  auto* obj = SceneObject::Create("Tag");
  auto* reader = obj->AddComponent<PoseReader>();  // created before the animator
  Animator* a = obj->AddComponent<Animator>();
  a->set_runtimeAnimatorController(TagController(j));
  reader->animator = a;
  Step(3);  // Unappeared, Idle (parameters from this frame's Update), Growing at time 0
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).name, "Growing");
  Step(15);
  ASSERT_EQ(reader->inLateUpdate.size(), 18u);
  EXPECT_NEAR(reader->inLateUpdate.back(), 0.5f, 1e-4f);  // this frame's pose
  // One frame advances the scale by (1/60) / 0.5 = 1/30, so Update, running before the evaluation,
  // reads 14/30 where LateUpdate reads 15/30.
  EXPECT_NEAR(reader->inUpdate.back(), 0.5f - 1.0f / 30, 1e-4f);  // last frame's pose
}
