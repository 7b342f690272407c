/*
 * Checks on which frame coroutines and timed calls resume, and what ends them. The fixture
 * supplies a host component that owns them, and the tests step the engine and count frames, with
 * 60 steps to a second. The coroutines report through references to locals of the test, so those
 * locals must stay alive as long as the coroutine can run. StartCoroutine runs a coroutine up to
 * its first suspension before it returns, which is why many counters are already 1 before any
 * step.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "support/TestEngine.h"

using namespace engine;

namespace {

struct Host : Component {};

class Routines : public testing_support::TestEngine {
 protected:
  Host* host = nullptr;
  void SetUp() override {
    TestEngine::SetUp();
    host = SceneObject::Create("host")->AddComponent<Host>();
  }
  // Steps until flag is set; returns the number of frames it took (or -1).
  int FramesUntil(const bool& flag, int max = 1000) {
    // The flag is tested after the step, so one set in the very first frame gives 1. It is passed
    // by reference so that the routine's write is seen here.
    for (int i = 1; i <= max; ++i) {
      Step();
      if (flag) return i;
    }
    return -1;
  }
};

// The coroutine frame keeps a copy of seconds but only a reference to flag.
Routine WaitThenSet(float seconds, bool& flag) {
  co_await WaitForSeconds(seconds);
  flag = true;
}

Routine WaitRealThenSet(float seconds, bool& flag) {
  co_await WaitForSecondsRealtime(seconds);
  flag = true;
}

TEST_F(Routines, WaitForSecondsEndsOnTheRightFrame) {
  struct Case {
    float seconds;
    int frames;
  };
  // Frames are seconds times 60, rounded up, and at least one: 1.2 s gives 72, 0.02 s is 1.2
  // frames and gives 2, and a zero wait still takes one frame.
  for (Case c : {Case{1.2f, 72}, Case{0.5f, 30}, Case{0.0f, 1}, Case{1.0f / 60, 1}, Case{0.02f, 2}}) {
    bool done = false;
    host->StartCoroutine(WaitThenSet(c.seconds, done));
    EXPECT_FALSE(done);
    EXPECT_EQ(FramesUntil(done), c.frames) << c.seconds;
  }
}

TEST_F(Routines, ScaledAndRealTimeDifferAtHalfScale) {
  Time::set_timeScale(0.5f);
  bool scaled = false, real = false;
  host->StartCoroutine(WaitThenSet(1.0f, scaled));
  host->StartCoroutine(WaitRealThenSet(1.0f, real));
  // After these 60 frames the scaled clock stands at only 0.5 s, so the scaled wait needs 60 more.
  EXPECT_EQ(FramesUntil(real), 60);
  EXPECT_FALSE(scaled);
  EXPECT_EQ(FramesUntil(scaled), 60);  // 120 frames in all at half speed
  EXPECT_NEAR(Time::time(), 1.0f, 1e-4);
  EXPECT_NEAR(Time::unscaledTime(), 2.0f, 1e-4);
}

// Counts before it suspends, so n is 1 right after the start and grows by one per frame.
Routine Counter(int& n) {
  for (;;) {
    ++n;
    co_await NextFrame();
  }
}

TEST_F(Routines, StopByHandleAndAll) {
  int a = 0, b = 0;
  auto ha = host->StartCoroutine(Counter(a));
  host->StartCoroutine(Counter(b));
  EXPECT_EQ(a, 1);  // runs to its first suspension at once
  Step(2);
  EXPECT_EQ(a, 3);

  host->StopCoroutine(ha);
  Step();
  // The stopped counter stays at 3 while the other goes on to 4, so stopping by handle affects one
  // routine only.
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 4);
  EXPECT_TRUE(ha.done());

  host->StopAllCoroutines();
  Step();
  EXPECT_EQ(b, 4);
  EXPECT_EQ(engine->routineCount(), 0u);
}

// Routines live with their object; timed calls only end with the component.
TEST_F(Routines, WhatEndsRoutinesAndTimedCalls) {
  struct Case {
    const char* what;
    std::function<void(Host*, SceneObject* parent)> act;
    // Starting from 3, a result of 6 means the routine ran in all three frames, and 3 means it
    // stopped at once.
    int routineCount;  // after the act and three more frames
    // Starting from 2, a result of 5 means the call went on through all three frames, and 3 means
    // it ran once more before the destruction.
    int invokeCount;
  };
  // Before the act: the routine counted 3 (at start and in two frames), the timed call ran twice.
  const std::vector<Case> cases = {
      {"disable the component", [](Host* h, SceneObject*) { h->set_enabled(false); }, 6, 5},
      {"deactivate the object", [](Host* h, SceneObject*) { h->sceneObject()->SetActive(false); }, 3, 5},
      {"deactivate a parent", [](Host*, SceneObject* p) { p->SetActive(false); }, 3, 5},
      // Destruction happens at the end of the next frame: the routine and the call run once more.
      {"destroy the component", [](Host* h, SceneObject*) { Destroy(h); }, 4, 3},
      {"destroy the object", [](Host* h, SceneObject*) { Destroy(h->sceneObject()); }, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* parent = SceneObject::Create("parent");
    auto* h = SceneObject::Create("child", &parent->transform())->AddComponent<Host>();
    int routine = 0, calls = 0;
    h->StartCoroutine(Counter(routine));
    // With zero delay and zero interval the call runs once per frame, first in the next frame.
    h->InvokeRepeating("tick", [&calls] { ++calls; }, 0, 0);
    Step(2);
    ASSERT_EQ(routine, 3);
    ASSERT_EQ(calls, 2);
    c.act(h, parent);
    Step(3);
    EXPECT_EQ(routine, c.routineCount);
    EXPECT_EQ(calls, c.invokeCount);
    // Removes whatever the case left alive, so the next case starts with no routines.
    Destroy(parent);
    Step();
    EXPECT_EQ(engine->routineCount(), 0u);
  }
}

TEST_F(Routines, AStoppedRoutineStaysStoppedAndInactiveObjectsStartNone) {
  int n = 0;
  host->StartCoroutine(Counter(n));
  host->sceneObject()->SetActive(false);
  host->sceneObject()->SetActive(true);
  Step(2);
  EXPECT_EQ(n, 1);  // reactivation does not bring it back

  Log::Capture cap;
  host->sceneObject()->SetActive(false);
  int m = 0;
  // On an inactive object the body is never entered: m stays 0, the handle is done from the start
  // and a message is logged.
  RoutineHandle h = host->StartCoroutine(Counter(m));
  EXPECT_TRUE(h.done());
  EXPECT_EQ(m, 0);
  EXPECT_TRUE(cap.Contains("inactive"));
}

Routine DisableSelfThenWait(Component* self, bool& done) {
  // Runs while StartCoroutine is still executing, so the component is disabled before its routine
  // has even been suspended once.
  self->set_enabled(false);
  co_await WaitForSeconds(0.5f);
  done = true;
}

TEST_F(Routines, ARoutineThatDisablesItsComponentStillCompletes) {
  bool done = false;
  host->StartCoroutine(DisableSelfThenWait(host, done));
  EXPECT_FALSE(host->enabled());
  EXPECT_EQ(FramesUntil(done), 30);
}

Routine Until(bool& gate, bool& passed) {
  // The condition reads gate through a reference, so the test can open it between frames.
  co_await WaitUntil([&] { return gate; });
  passed = true;
}

Routine While(bool& gate, bool& passed) {
  co_await WaitWhile([&] { return gate; });
  passed = true;
}

Routine Child(std::vector<int>& log) {
  log.push_back(1);
  co_await NextFrame();
  log.push_back(2);
}

Routine Parent(std::vector<int>& log) {
  log.push_back(0);
  // The child starts within the same call, so 0 and 1 are logged together. When the child ends,
  // the parent resumes one frame later, which puts 2 and 3 in separate frames.
  co_await Child(log);
  log.push_back(3);
}

TEST_F(Routines, ConditionsAndNestedRoutines) {
  bool gate = false, until = false, whileDone = false;
  bool hold = true;
  host->StartCoroutine(Until(gate, until));
  host->StartCoroutine(While(hold, whileDone));
  Step(3);
  EXPECT_FALSE(until);
  EXPECT_FALSE(whileDone);
  gate = true;
  hold = false;
  Step();
  EXPECT_TRUE(until);
  EXPECT_TRUE(whileDone);

  std::vector<int> log;
  host->StartCoroutine(Parent(log));
  EXPECT_EQ(log, (std::vector<int>{0, 1}));
  Step();
  EXPECT_EQ(log, (std::vector<int>{0, 1, 2}));
  Step();
  EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3}));
}

Routine Throws() {
  // Suspends first, so the exception is thrown during a frame and not inside StartCoroutine.
  co_await NextFrame();
  throw std::runtime_error("routine failed");
}

TEST_F(Routines, ExceptionIsReportedAndEndsOnlyThatRoutine) {
  Log::Capture cap;
  int n = 0;
  host->StartCoroutine(Throws());
  host->StartCoroutine(Counter(n));
  Step(2);
  EXPECT_TRUE(cap.Contains("routine failed"));
  // One at the start plus one in each of two frames: the other routine missed nothing.
  EXPECT_EQ(n, 3);
}

TEST_F(Routines, InvokeAndInvokeRepeating) {
  std::vector<uint64_t> frames;
  host->InvokeRepeating("tick", [&] { frames.push_back(Time::frameCount()); }, 0.5f, 0.25f);
  int once = 0;
  host->Invoke("once", [&] { ++once; }, 0.1f);
  EXPECT_TRUE(host->IsInvoking("tick"));
  EXPECT_TRUE(host->IsInvoking());
  Step(60);  // one second: ticks at 0.5, 0.75, 1.0
  // The first tick is at 0.5 s, frame 30, and the 0.25 s interval adds 15 frames each time.
  EXPECT_EQ(frames, (std::vector<uint64_t>{30, 45, 60}));
  EXPECT_EQ(once, 1);
  EXPECT_FALSE(host->IsInvoking("once"));
  host->CancelInvoke("tick");
  EXPECT_FALSE(host->IsInvoking("tick"));
  Step(60);
  EXPECT_EQ(frames.size(), 3u);

  // Timed calls stop with their owner.
  int after = 0;
  host->InvokeRepeating("t", [&] { ++after; }, 0, 0.1f);
  Destroy(host->sceneObject());
  Step(30);
  // The call is due in the first frame, before the object is destroyed at that frame's end. Had it
  // lived on, 30 frames would have brought several more calls.
  EXPECT_EQ(after, 1);
}

}  // namespace
