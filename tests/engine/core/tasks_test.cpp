#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/Async.h"
#include "engine/core/AsyncSemaphore.h"
#include "engine/core/Event.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "support/TestEngine.h"

using namespace engine;

namespace {

using Tasks = testing_support::TestEngine;

Task<int> PoolSquare(int v, std::thread::id& poolThread, std::thread::id& resumedOn) {
  int r = co_await RunOnPool([v, &poolThread] {
    poolThread = std::this_thread::get_id();
    return v * v;
  });
  resumedOn = std::this_thread::get_id();
  co_return r;
}

TEST_F(Tasks, PoolWorkResumesOnTheMainThread) {
  std::thread::id poolThread, resumedOn;
  auto t = PoolSquare(7, poolThread, resumedOn);
  EXPECT_FALSE(t.IsCompleted());
  ASSERT_TRUE(StepUntilReal([&] { return t.IsCompleted(); }));
  EXPECT_EQ(t.Result(), 49);
  EXPECT_NE(poolThread, std::this_thread::get_id());
  EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

Task<int> FailsOnPool() {
  co_await RunOnPool([] { throw std::runtime_error("pool boom"); });
  co_return 1;
}

Task<std::string> CatchesAcrossAwait() {
  try {
    co_await FailsOnPool();
  } catch (const std::runtime_error& e) {
    co_return std::string("caught: ") + e.what();
  }
  co_return "not thrown";
}

TEST_F(Tasks, ExceptionCrossesCoAwait) {
  auto t = CatchesAcrossAwait();
  ASSERT_TRUE(StepUntilReal([&] { return t.IsCompleted(); }));
  EXPECT_EQ(t.Result(), "caught: pool boom");
}

TEST_F(Tasks, UnobservedFailureIsReportedOnce) {
  Log::Capture cap;
  { auto t = FailsOnPool(); }  // dropped before it ends
  ASSERT_TRUE(StepUntilReal([&] { return cap.Contains("pool boom"); }));
  Step(5);
  EXPECT_EQ(cap.Count(Log::Level::Error), 1u);
}

Task<bool> DelayThenFlag(int ms, CancellationToken tok, bool& cancelled) {
  try {
    co_await Delay(ms, tok);
  } catch (const OperationCanceledException&) {
    cancelled = true;
    co_return false;
  }
  co_return true;
}

TEST_F(Tasks, DelayEndsOnTimeAndCancels) {
  bool cancelled = false;
  auto t = DelayThenFlag(500, {}, cancelled);
  Step(29);
  EXPECT_FALSE(t.IsCompleted());
  Step();
  ASSERT_TRUE(t.IsCompleted());
  EXPECT_TRUE(t.Result());

  CancellationTokenSource cts;
  auto c = DelayThenFlag(10000, cts.Token(), cancelled);
  Step(3);
  // Cancelled from another thread: it must still resume on the main thread.
  std::thread([&] { cts.Cancel(); }).join();
  Step();
  ASSERT_TRUE(c.IsCompleted());
  EXPECT_FALSE(c.Result());
  EXPECT_TRUE(cancelled);

  // An already cancelled token throws at once.
  bool pre = false;
  auto p = DelayThenFlag(100, cts.Token(), pre);
  EXPECT_TRUE(p.IsCompleted());
  EXPECT_TRUE(pre);
}

TEST_F(Tasks, CancelAfterUsesEngineTime) {
  CancellationTokenSource cts;
  cts.CancelAfter(100);
  Step(5);
  EXPECT_FALSE(cts.IsCancellationRequested());
  Step(2);
  EXPECT_TRUE(cts.IsCancellationRequested());
  auto linked = CancellationTokenSource::CreateLinkedTokenSource(cts.Token());
  EXPECT_TRUE(linked->IsCancellationRequested());
}

Task<std::string> Acquire(AsyncSemaphore& sem, int timeoutMs, CancellationToken tok) {
  try {
    bool got = co_await sem.WaitAsync(timeoutMs, tok);
    co_return got ? "acquired" : "timeout";
  } catch (const OperationCanceledException&) {
    co_return "cancelled";
  }
}

TEST_F(Tasks, SemaphoreWaitsTimesOutAndCancels) {
  AsyncSemaphore sem(1);
  auto first = Acquire(sem, -1, {});
  EXPECT_EQ(first.Result(), "acquired");  // synchronous when free
  auto timed = Acquire(sem, 200, {});
  CancellationTokenSource cts;
  auto cancelled = Acquire(sem, -1, cts.Token());
  auto queued = Acquire(sem, -1, {});
  Step(11);
  EXPECT_FALSE(timed.IsCompleted());
  Step(2);
  ASSERT_TRUE(timed.IsCompleted());
  EXPECT_EQ(timed.Result(), "timeout");

  cts.Cancel();
  Step();
  ASSERT_TRUE(cancelled.IsCompleted());
  EXPECT_EQ(cancelled.Result(), "cancelled");
  EXPECT_FALSE(queued.IsCompleted());

  // Released from a pool thread: the waiter resumes on the main thread, in order.
  std::thread([&] { sem.Release(); }).join();
  Step();
  ASSERT_TRUE(queued.IsCompleted());
  EXPECT_EQ(queued.Result(), "acquired");
  EXPECT_EQ(sem.CurrentCount(), 0);
  sem.Release();
  EXPECT_EQ(sem.CurrentCount(), 1);
}

TEST(Semaphore, BlockingWaitFromThreads) {
  AsyncSemaphore sem(1, 1);
  std::atomic<int> inside{0}, maxInside{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&] {
      for (int k = 0; k < 200; ++k) {
        ASSERT_TRUE(sem.Wait(5000));
        int now = ++inside;
        int prev = maxInside.load();
        while (now > prev && !maxInside.compare_exchange_weak(prev, now)) {
        }
        --inside;
        sem.Release();
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(maxInside.load(), 1);
  EXPECT_TRUE(sem.Wait(0));
  EXPECT_FALSE(sem.Wait(10));  // times out while held
  EXPECT_THROW(sem.Release(2), SemaphoreFullException);
}

// Coroutine lambdas must not capture: the closure dies before the frame resumes.
Task<void> TwoFrames(int& stage) {
  co_await NextFrame();
  stage++;
  co_await NextFrame();
  stage++;
}

Task<void> AwaitTask(Task<void> t) { co_await t; }

TEST_F(Tasks, NextFrameAndWhenAll) {
  int stage = 0;
  auto a = TwoFrames(stage);
  auto b = Delay(50);
  auto all = WhenAll({a, b});
  EXPECT_EQ(stage, 0);
  Step();  // resumes at the start of the next frame, once per frame
  EXPECT_EQ(stage, 1);
  Step();
  EXPECT_EQ(stage, 2);
  EXPECT_FALSE(all.IsCompleted());  // the delay still runs
  ASSERT_TRUE(StepUntil([&] { return all.IsCompleted(); }, 10));
  EXPECT_EQ(stage, 2);
}

TEST_F(Tasks, SuspendedTasksAreDestroyedWithTheEngine) {
  // Left waiting forever: the engine's shutdown must free the frames (checked under ASan).
  auto t = Delay(1000000);
  auto s = AwaitTask(t);
  Step();
  EXPECT_FALSE(s.IsCompleted());
}

TEST(Events, OrderOnceAndUnsubscribeDuringInvoke) {
  Event<int> ev;
  std::vector<std::string> log;
  Subscription second;
  auto first = ev.Subscribe([&](int v) {
    log.push_back("a" + std::to_string(v));
    second.Unsubscribe();  // removed while the event runs: not called
  });
  second = ev.Subscribe([&](int v) { log.push_back("b" + std::to_string(v)); });
  ev.SubscribeOnce([&](int v) { log.push_back("once" + std::to_string(v)); });
  ev.Invoke(1);
  ev.Invoke(2);
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "once1", "a2"}));
  first.Unsubscribe();
  ev.Invoke(3);
  EXPECT_EQ(log.size(), 3u);
  {
    ScopedSubscription scoped = ev.Subscribe([&](int) { log.push_back("scoped"); });
    ev.Invoke(4);
  }
  ev.Invoke(5);
  EXPECT_EQ(log.back(), "scoped");
  EXPECT_EQ(ev.Count(), 0u);
}

}  // namespace

namespace {

// Counts the live instances of a task's local, so a dropped frame shows it was freed.
struct Tracked {
  explicit Tracked(int& live) : live_(&live) { ++*live_; }
  Tracked(const Tracked&) = delete;
  ~Tracked() { --*live_; }
  int* live_;
};

// What the pool work shares with the test: never the component.
struct PoolGate {
  std::atomic<bool> release{false};
  std::atomic<bool> done{false};
};

struct Door : Component {
  int* resumed = nullptr;  // counters owned by the test, so they outlive the component
  int* live = nullptr;

  Task<int> OpenAfterDelay(int ms) {
    co_await OwnedBy(this);
    Tracked local(*live);
    co_await Delay(ms);
    ++*resumed;
    co_return 1;
  }
  Task<void> OpenAfterPoolWork(std::shared_ptr<PoolGate> gate) {
    co_await OwnedBy(this);
    Tracked local(*live);
    auto work = RunOnPool([gate] {
      while (!gate->release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      gate->done.store(true);
      return 7;
    });
    int v = co_await work;
    *resumed += v;
  }
};

Task<std::string> AwaitDoor(Task<int> t) {
  try {
    co_await t;
    co_return "opened";
  } catch (const OperationCanceledException&) {
    co_return "cancelled";
  }
}

class BoundTasks : public testing_support::TestEngine {
 protected:
  Door* MakeDoor() {
    auto* d = SceneObject::Create("door")->AddComponent<Door>();
    d->resumed = &resumed;
    d->live = &live;
    return d;
  }
  int resumed = 0;
  int live = 0;
};

TEST_F(BoundTasks, ABoundTaskCompletesWhileItsOwnerLives) {
  auto* door = MakeDoor();
  auto t = door->OpenAfterDelay(50);
  auto waiter = AwaitDoor(t);
  ASSERT_TRUE(StepUntil([&] { return t.IsCompleted(); }, 10));
  EXPECT_EQ(t.Result(), 1);
  EXPECT_EQ(resumed, 1);
  EXPECT_EQ(live, 0);
  EXPECT_EQ(waiter.Result(), "opened");
}

// The owner goes while its task waits: no resume, the frame is freed at the owner's destruction,
// and an awaiting task hears it was cancelled. ASan checks nothing is touched after or leaked.
TEST_F(BoundTasks, ABoundTaskNeverResumesIntoADestroyedOwner) {
  struct Case {
    const char* what;
    bool destroyObject;
  };
  for (Case c : {Case{"destroy the component", false}, Case{"destroy the object", true}}) {
    SCOPED_TRACE(c.what);
    Log::Capture cap;
    resumed = 0;
    auto* door = MakeDoor();
    auto t = door->OpenAfterDelay(200);
    auto waiter = AwaitDoor(t);
    Step(3);
    EXPECT_EQ(live, 1);
    Handle<Door> h(door);
    if (c.destroyObject) Destroy(door->sceneObject());
    else Destroy(door);
    Step();
    EXPECT_FALSE(h.alive());
    EXPECT_EQ(live, 0);  // the frame's locals went with the owner
    EXPECT_TRUE(t.IsCompleted());
    EXPECT_FALSE(waiter.IsCompleted());  // told with the next frame's posts
    Step(30);  // past the delay
    EXPECT_EQ(resumed, 0);
    ASSERT_TRUE(waiter.IsCompleted());
    EXPECT_EQ(waiter.Result(), "cancelled");
    EXPECT_THROW(t.Result(), OperationCanceledException);
    EXPECT_EQ(cap.Count(Log::Level::Error), 0u);  // a dropped task is not an unobserved failure
  }
}

TEST_F(BoundTasks, ABoundTaskWaitingOnPoolWorkIsDroppedWithItsOwner) {
  auto gate = std::make_shared<PoolGate>();
  auto* door = MakeDoor();
  auto t = door->OpenAfterPoolWork(gate);
  Step(2);
  EXPECT_EQ(live, 1);
  Destroy(door->sceneObject());
  Step();
  EXPECT_EQ(live, 0);
  gate->release = true;  // the pool work ends after its owner
  ASSERT_TRUE(StepUntilReal([&] { return gate->done.load(); }));
  Step(3);  // its post reaches the closed gate
  EXPECT_EQ(resumed, 0);
  EXPECT_THROW(t.Result(), OperationCanceledException);
}

// A task bound during the owner's own teardown (its OnDestroy) goes no further either.
struct ClosingDoor : Door {
  Task<int>* slot = nullptr;
  void OnDestroy() override { *slot = OpenAfterDelay(10); }
};

TEST_F(BoundTasks, ATaskBoundDuringTheOwnersTeardownGoesNoFurther) {
  Task<int> started;
  auto* door = SceneObject::Create("door")->AddComponent<ClosingDoor>();
  door->resumed = &resumed;
  door->live = &live;
  door->slot = &started;
  Destroy(door);
  Step(5);
  ASSERT_TRUE(started.valid());
  EXPECT_EQ(resumed, 0);
  EXPECT_EQ(live, 0);
  EXPECT_TRUE(started.IsCompleted());
}

}  // namespace

namespace {
struct Latch {
  std::atomic<bool> open{false};
  std::atomic<int> waiting{0};
};

Task<void> BlockOnIo(std::shared_ptr<Latch> latch) {
  auto work = RunOnIoPool([latch] {
    ++latch->waiting;
    while (!latch->open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  co_await work;
}

Task<int> Decode() {
  auto work = RunOnPool([] { return 42; });
  co_return co_await work;
}
}  // namespace

// Blocking I/O fills its own pool; CPU work still runs at once.
TEST_F(Tasks, BlockedIoNeverStarvesThePool) {
  auto latch = std::make_shared<Latch>();
  std::vector<Task<void>> io;
  for (unsigned i = 0; i < 2 * ThreadPool::kIoThreads; ++i) io.push_back(BlockOnIo(latch));
  ASSERT_TRUE(StepUntilReal([&] { return latch->waiting.load() == static_cast<int>(ThreadPool::kIoThreads); }));
  auto decoded = Decode();
  ASSERT_TRUE(StepUntilReal([&] { return decoded.IsCompleted(); }));
  EXPECT_EQ(decoded.Result(), 42);
  EXPECT_FALSE(io.front().IsCompleted());
  latch->open = true;
  ASSERT_TRUE(StepUntilReal([&] {
    for (auto& t : io)
      if (!t.IsCompleted()) return false;
    return true;
  }));
}
