/*
 * Drives the engine one frame at a time and checks three things: the order of the phases inside a
 * frame, that an exception thrown by a callback is reported without stopping the frame, and that
 * main-thread-only calls abort on other threads. Components, coroutines and hooks append to one
 * shared log, which is compared with the expected sequence after a step. The fixture installs an
 * exception reporter that turns each report into a "where: message" string. Tests register their
 * callbacks first and then step, so what a step logs or reports comes from that setup.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Async.h"
#include "engine/core/Engine.h"
#include "engine/core/MainThread.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Task.h"
#include "support/TestEngine.h"

using namespace engine;

namespace {

// Global because component callbacks, coroutines and captureless lambdas all write to it. SetUp
// clears it so that no entry carries over from an earlier test.
std::vector<std::string> g_log;

// Entries carry no object name, so with several objects the expected log tells them apart only by
// how many entries a phase has.
struct Phases : Component {
  void Start() override { g_log.push_back("Start"); }
  void Update() override { g_log.push_back("Update"); }
  void LateUpdate() override { g_log.push_back("LateUpdate"); }
  void OnDisable() override { g_log.push_back("OnDisable"); }
  void OnDestroy() override { g_log.push_back("OnDestroy"); }
};

// The counters show whether the Update and LateUpdate phases still ran in a frame where some
// callback threw.
struct Ticker : Component {
  int updates = 0, lateUpdates = 0;
  void Update() override { ++updates; }
  void LateUpdate() override { ++lateUpdates; }
};

// Never finishes by itself, which lets the test check what stopping does. It suspends before the
// first push, so StartCoroutine itself logs nothing.
Routine LogEachFrame() {
  for (;;) {
    co_await NextFrame();
    g_log.push_back("Routine");
  }
}

// The test never awaits the returned task, so calling the function has to be enough to start it.
Task<void> NextFrameTask() {
  co_await NextFrame();
  g_log.push_back("NextFrame");
}

class Frame : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    g_log.clear();
    // The exception is rethrown because an exception_ptr gives no access to what() otherwise. The
    // lambda holds this, so it must not stay installed longer than the fixture lives.
    SetUnhandledExceptionReporter([this](std::exception_ptr e, const std::string& where) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        reports.push_back(where + ": " + ex.what());
      }
    });
  }
  void TearDown() override {
    // Removed before the engine goes down, since the reporter writes into a member of this
    // fixture.
    SetUnhandledExceptionReporter(nullptr);
    TestEngine::TearDown();
  }
  // Checks the invariants after each frame rather than once at the end, so a failure points to the
  // frame that caused it.
  void StepChecked(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      engine->Step(kDt);
      engine->scene().CheckInvariants();
    }
  }
  std::vector<std::string> reports;
};

// Every phase of one frame, in the order Component.h states.
TEST_F(Frame, EveryPhaseRunsInTheStatedOrder) {
  auto* obj = SceneObject::Create("phases");
  auto* p = obj->AddComponent<Phases>();
  auto* doomed = SceneObject::Create("doomed");
  doomed->AddComponent<Phases>();
  // Uses up the Start of "phases" and "doomed", so the single "Start" in the measured frame can
  // only come from "late".
  StepChecked();  // Starts
  g_log.clear();

  p->StartCoroutine(LogEachFrame());
  p->Invoke("timed", [] { g_log.push_back("TimedCall"); }, 0);
  // The delay is shorter than one frame step, so the destroy falls due within the measured frame.
  Destroy(doomed, 0.01f);
  engine->AddPollHook([] { g_log.push_back("Poll"); });
  engine->AddRenderHook([] { g_log.push_back("Render"); });
  engine->AddAnimationHook([] { g_log.push_back("Animators"); });
  engine->AddTimer(0, [] { g_log.push_back("Timers"); });
  MainThread::Post([] { g_log.push_back("Posts"); });
  auto t = NextFrameTask();
  // Created after the first step, so it gets Start and Update in the measured frame. That makes
  // three Updates ("phases", "doomed", "late") but two LateUpdates.
  auto* late = SceneObject::Create("late");
  late->AddComponent<Phases>();
  g_log.clear();

  StepChecked();
  // The timed destroy marks "doomed" before LateUpdate: only "phases" runs its LateUpdate, and
  // "doomed" goes in the destroy phase.
  EXPECT_EQ(g_log, (std::vector<std::string>{"Poll", "Posts", "NextFrame", "Timers", "Start", "Update", "Update",
                                             "Update", "Routine", "TimedCall", "Animators", "LateUpdate", "LateUpdate",
                                             "OnDisable", "OnDestroy", "Render"}));
  EXPECT_TRUE(t.IsCompleted());
  // Routine sweep: a stopped routine's frame is gone at the end of the frame that stopped it.
  p->StopAllCoroutines();
  // Stopping does not free the routine at once: it is still counted until the next frame's sweep.
  EXPECT_EQ(engine->routineCount(), 1u);
  StepChecked();
  EXPECT_EQ(engine->routineCount(), 0u);
}

// Each case registers a throwing callback and then a harmless one of the same kind that adds one
// entry to ran. Hooks stay registered across frames, so their ids are returned; the one-shot kinds
// return an empty list.
struct Case {
  const char* what;
  const char* where;  // as reported
  // Sets the case up; returns the hooks to remove afterwards.
  std::function<std::vector<uint64_t>(std::vector<std::string>& ran)> arm;
};

// One throwing callback is reported once, the rest of its phase runs, the frame and the next one
// complete.
TEST_F(Frame, AThrowingCallbackIsReportedOnceAndTheFrameGoesOn) {
  auto boom = [] { throw std::runtime_error("boom"); };
  const std::vector<Case> cases = {
      {"post", "posted callback",
       [&](auto& ran) -> std::vector<uint64_t> {
         MainThread::Post(boom);
         MainThread::Post([&ran] { ran.push_back("next post"); });
         return {};
       }},
      {"next-frame callback", "next-frame callback",
       [&](auto& ran) -> std::vector<uint64_t> {
         engine->PostNextFrame(boom);
         engine->PostNextFrame([&ran] { ran.push_back("next callback"); });
         return {};
       }},
      {"poll hook", "poll hook",
       [&](auto& ran) -> std::vector<uint64_t> {
         uint64_t id = engine->AddPollHook(boom);
         // The throwing hook would throw again in each later frame, so its neighbour removes it by
         // id while the poll phase is still running.
         uint64_t next = engine->AddPollHook([&ran, this, id] {
           ran.push_back("next hook");
           engine->RemoveHook(id);  // throws once only
         });
         return {id, next};
       }},
      {"render hook", "render hook",
       [&](auto& ran) -> std::vector<uint64_t> {
         uint64_t id = engine->AddRenderHook(boom);
         uint64_t next = engine->AddRenderHook([&ran, this, id] {
           ran.push_back("next hook");
           engine->RemoveHook(id);
         });
         return {id, next};
       }},
      {"timer", "timer",
       [&](auto& ran) -> std::vector<uint64_t> {
         engine->AddTimer(0, boom);
         engine->AddTimer(0, [&ran] { ran.push_back("next timer"); });
         return {};
       }},
      {"OnCompleted of a task completing in a frame", "task OnCompleted",
       [&](auto& ran) -> std::vector<uint64_t> {
         // The local handle is gone when arm returns, so the pending delay and its callbacks must
         // live on without it.
         auto t = Delay(10);
         t.OnCompleted(boom);
         t.OnCompleted([&ran] { ran.push_back("next callback"); });
         return {};
       }},
      {"OnCompleted of a completion source", "task OnCompleted",
       [&](auto& ran) -> std::vector<uint64_t> {
         auto tcs = std::make_shared<TaskCompletionSource<int>>();
         tcs->GetTask().OnCompleted(boom);
         tcs->GetTask().OnCompleted([&ran] { ran.push_back("next callback"); });
         // The post keeps the source alive through its shared_ptr and completes it inside the
         // frame. The expected report names the task callback, not the post, so the exception must
         // be caught before it leaves TrySetResult.
         MainThread::Post([tcs] { tcs->TrySetResult(1); });
         return {};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reports.clear();
    auto* ticker = SceneObject::Create("ticker")->AddComponent<Ticker>();
    // Gives the ticker its first Update, hence the expected count of 2 after the armed frame: one
    // here, one there.
    StepChecked();
    std::vector<std::string> ran;
    std::vector<uint64_t> hooks = c.arm(ran);
    StepChecked();
    EXPECT_EQ(reports, (std::vector<std::string>{std::string(c.where) + ": boom"}));
    // Checked after exactly one armed frame, because the surviving hook adds another entry in each
    // later one.
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_EQ(ticker->updates, 2);
    EXPECT_EQ(ticker->lateUpdates, 2);
    StepChecked();  // the next frame works
    EXPECT_EQ(ticker->lateUpdates, 3);
    EXPECT_EQ(reports.size(), 1u);
    // These hooks hold a reference to ran, which dies at the end of this pass. The throwing hook's
    // id was already removed, so this removes it a second time.
    for (uint64_t id : hooks) engine->RemoveHook(id);
    Destroy(ticker->sceneObject());
    StepChecked();
  }
}

// No frame is stepped: on a finished task the callbacks run inside OnCompleted, and the exception
// must go to the reporter instead of the caller.
TEST_F(Frame, OnCompletedOfADoneTaskIsGuardedToo) {
  auto t = Task<void>::CompletedTask();
  bool after = false;
  t.OnCompleted([] { throw std::runtime_error("late"); });
  t.OnCompleted([&] { after = true; });
  EXPECT_EQ(reports, (std::vector<std::string>{"task OnCompleted: late"}));
  EXPECT_TRUE(after);
}

#ifndef NDEBUG
using FrameDeathTest = Frame;
TEST_F(FrameDeathTest, MainThreadOnlyCallsAbortOnOtherThreads) {
  // The "threadsafe" style runs the death statement in a freshly started copy of the test program
  // instead of a plain fork, which suits statements that start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(std::thread([this] { engine->AddTimer(1, [] {}); }).join(), "off the main thread");
  EXPECT_DEATH(std::thread([] { (void)Delay(10); }).join(), "off the main thread");
  EXPECT_DEATH(std::thread([] { SceneObject::Create("x"); }).join(), "off the main thread");
}
#endif

}  // namespace
