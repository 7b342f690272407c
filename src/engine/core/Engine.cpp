/*
 * Drives the frame loop and owns the queues behind it: hooks, timers, next-frame callbacks,
 * routines, timed calls and delayed destroys. Step advances a scaled and an unscaled clock, then
 * works through the queues in a fixed order of phases. Stopping a routine or cancelling a timed
 * call only sets a flag; a later pass erases the entry, so that a list being walked keeps its
 * indexes. One Engine exists at a time, and the thread that constructs it becomes the main thread.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "engine/core/MainThread.h"
#include "engine/core/Task.h"
#include "engine/core/ThreadPool.h"

namespace engine {

namespace {
Engine* g_current = nullptr;
// Float sums of fixed steps drift; a wait that is due within this margin counts as due.
constexpr double kTimeEpsilon = 1e-6;

using RoutineHandleT = std::coroutine_handle<Routine::promise_type>;
}  // namespace

Engine::Engine(EngineOptions options) : scene_(std::make_unique<Scene>()) {
  // Checked before g_current changes. A throwing constructor runs no destructor, so the first
  // engine stays current.
  if (g_current) throw std::logic_error("only one Engine may exist at a time");
  g_current = this;
  MainThread::SetMainThread(std::this_thread::get_id());
  (void)options;
}

Engine::~Engine() {
  // Components go first, while timers, the pool and tasks still work for their callbacks.
  scene_->Clear();
  for (auto& r : routines_) {
    // Marked as stopped so that a handle which still reaches this state reports done.
    r->stopped = true;
    if (r->handle) r->handle.destroy();
    r->handle = nullptr;
  }
  routines_.clear();
  invokes_.clear();
  ThreadPool::ResetShared();
  MainThread::Clear();
  timers_.clear();
  nextFrame_.clear();
  DestroySuspendedTasks();
  // Destroying suspended tasks runs the destructors of their locals, which may post again, so the
  // queue is cleared a second time.
  MainThread::Clear();
  g_current = nullptr;
}

Engine* Engine::Current() { return g_current; }

Engine& Engine::Get() {
  if (!g_current) throw std::logic_error("no Engine is running");
  return *g_current;
}

namespace {
// Clears the in-step flag however the frame ends.
struct StepScope {
  bool& flag;
  explicit StepScope(bool& f) : flag(f) { flag = true; }
  ~StepScope() { flag = false; }
};

}  // namespace

void Engine::RunHooks(const std::vector<Hook>& hooks, const char* where) {
  // Hooks added by a hook run from the next frame; removed ones are skipped.
  std::vector<uint64_t> ids;
  ids.reserve(hooks.size());
  for (auto& h : hooks) ids.push_back(h.id);
  size_t at = 0;
  for (uint64_t id : ids) {
    while (at < hooks.size() && hooks[at].id < id) ++at;
    if (at >= hooks.size() || hooks[at].id != id) continue;
    auto fn = hooks[at].fn;  // the hook may remove itself
    RunGuarded(where, fn);
  }
}

// The phases and their order are stated at Component.h.
void Engine::Step(float dt) {
  MORVEL_ASSERT_MAIN_THREAD("Engine::Step");
  if (inStep_) throw std::logic_error("Engine::Step is not re-entrant");
  StepScope scope(inStep_);
  // Advanced before the phases, because Ready compares it with the frame in which a routine
  // suspended.
  ++frame_;
  unscaledDeltaTime_ = dt;
  // With dt 0.02 and a time scale of 0.5, time_ moves by 0.01 and unscaledTime_ by 0.02.
  deltaTime_ = dt * timeScale_;
  unscaledTime_ += dt;
  time_ += deltaTime_;

  // 1. Poll
  RunHooks(pollHooks_, "poll hook");
  // 2. Posts
  MainThread::RunPending();
  // 3. NextFrame
  {
    // Taken out first: a callback that asks for the next frame again lands in the emptied list and
    // waits for the next Step instead of extending this loop.
    auto due = std::move(nextFrame_);
    nextFrame_.clear();
    for (auto& fn : due) RunGuarded("next-frame callback", fn);
  }
  // 4. Timers
  RunTimers();
  // 5. Start
  scene_->RunPendingStarts();
  // 6. Update
  scene_->RunUpdate();
  // 7. Routines
  RunRoutines();
  // 8. TimedCalls
  RunInvokes();
  // 9. TimedDestroys
  RunTimedDestroys();
  // 10. Animators
  RunHooks(animationHooks_, "animator");
  // 11. LateUpdate
  scene_->RunLateUpdate();
  // 12. Destroys
  scene_->RunDestroys();
  // 13. RoutineSweep
  SweepRoutines();
  // 14. Render
  RunHooks(renderHooks_, "render hook");
}

void Engine::RunTimedDestroys() {
  for (size_t i = 0; i < delayedDestroys_.size();) {
    if (!delayedDestroys_[i].obj) {
      // The object is already gone. The index stays put, since erasing moves the next entry into
      // this slot.
      delayedDestroys_.erase(delayedDestroys_.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (time_ + kTimeEpsilon >= delayedDestroys_[i].due) {
      Destroy(delayedDestroys_[i].obj.get());
      delayedDestroys_.erase(delayedDestroys_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// The condition is tested before each step and once more after the last, so maxFrames 0 tests it
// without stepping.
bool Engine::StepUntil(const std::function<bool()>& pred, int maxFrames, float dt) {
  for (int i = 0; i < maxFrames; ++i) {
    if (pred()) return true;
    Step(dt);
  }
  return pred();
}

void Engine::Run(const std::function<bool()>& keepRunning) {
  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  while (keepRunning()) {
    auto frameStart = clock::now();
    float dt = std::chrono::duration<float>(frameStart - last).count();
    last = frameStart;
    // A long stall (debugger, suspended window) must not fast-forward every timer.
    Step(std::clamp(dt, 0.0f, 0.25f));
    if (targetFrameRate > 0 && !pacedExternally) {
      // At a target of 50 frames per second the budget is 20 ms; a frame that took 5 ms sleeps for
      // about 15 ms. The next dt includes that sleep, as it is measured from frame start to frame
      // start.
      auto budget = std::chrono::duration<double>(1.0 / targetFrameRate);
      auto spent = clock::now() - frameStart;
      if (spent < budget) std::this_thread::sleep_for(budget - spent);
    }
  }
}

void Engine::SetFocus(bool hasFocus) {
  if (focus_ == hasFocus) return;
  focus_ = hasFocus;
  scene_->BroadcastFocus(hasFocus);
}

// The three hook lists share one id counter, so RemoveHook needs only the id. Appending keeps each
// list in ascending id order, which the forward scan in RunHooks relies on.
uint64_t Engine::AddPollHook(std::function<void()> fn) {
  pollHooks_.push_back({nextHookId_, std::move(fn)});
  return nextHookId_++;
}

uint64_t Engine::AddRenderHook(std::function<void()> fn) {
  renderHooks_.push_back({nextHookId_, std::move(fn)});
  return nextHookId_++;
}

uint64_t Engine::AddAnimationHook(std::function<void()> fn) {
  animationHooks_.push_back({nextHookId_, std::move(fn)});
  return nextHookId_++;
}

void Engine::RemoveHook(uint64_t id) {
  auto pred = [id](const Hook& h) { return h.id == id; };
  std::erase_if(pollHooks_, pred);
  std::erase_if(renderHooks_, pred);
  std::erase_if(animationHooks_, pred);
}

uint64_t Engine::AddTimer(double delaySeconds, std::function<void()> fn) {
  MORVEL_ASSERT_MAIN_THREAD("Engine::AddTimer");
  uint64_t id = nextTimerId_++;
  // Keyed by due time on the unscaled clock, so a time scale of 0 does not hold timers back. A
  // negative delay counts as 0.
  timers_.emplace(unscaledTime_ + std::max(0.0, delaySeconds), std::make_pair(id, std::move(fn)));
  return id;
}

void Engine::CancelTimer(uint64_t id) {
  MORVEL_ASSERT_MAIN_THREAD("Engine::CancelTimer");
  // Timers are keyed by time, hence the linear search for the id. An id that has already fired
  // matches nothing.
  for (auto it = timers_.begin(); it != timers_.end(); ++it)
    if (it->second.first == id) {
      timers_.erase(it);
      return;
    }
}

void Engine::PostNextFrame(std::function<void()> fn) {
  MORVEL_ASSERT_MAIN_THREAD("Engine::PostNextFrame");
  nextFrame_.push_back(std::move(fn));
}

void Engine::RunTimers() {
  // Only timers that exist now; those added by the callbacks wait for a later frame.
  const uint64_t limit = nextTimerId_;
  for (;;) {
    // Searched afresh each round, because the callback may have added or cancelled timers.
    // Stopping at the first one not yet due relies on the order by due time.
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](auto& t) { return t.second.first < limit; });
    if (it == timers_.end() || it->first > unscaledTime_ + kTimeEpsilon) break;
    // Moved out and erased before the call, so the callback may cancel its own id without effect.
    auto fn = std::move(it->second.second);
    timers_.erase(it);
    RunGuarded("timer", fn);
  }
}

// ---- routines ----

std::shared_ptr<detail::RoutineState> Engine::StartRoutineState(Component* owner, Routine routine) {
  MORVEL_ASSERT_MAIN_THREAD("StartCoroutine");
  RoutineHandleT h = routine.release();
  // An empty routine yields no state, and its handle reports done.
  if (!h) return nullptr;
  auto st = h.promise().state;
  st->handle = h;
  st->owner = owner;
  if (owner) ++owner->routines_;
  st->id = nextRoutineId_++;
  // Listed and counted before the first resume: the body runs at once up to its first wait, and a
  // StopAllCoroutines made there must find it.
  routines_.push_back(st);
  Resume(st);
  return st;
}

RoutineHandle Engine::StartRoutine(Component* owner, Routine routine) {
  return RoutineHandle(StartRoutineState(owner, std::move(routine)));
}

void Engine::StopRoutine(const RoutineHandle& h) {
  // Only marked here, since a routine may stop itself while its frame is executing. SweepRoutines
  // frees the frame.
  if (auto st = h.lock()) st->stopped = true;
}

void Engine::StopRoutines(Component* owner) {
  // Most components never start one: no scan for them.
  if (owner->routines_ == 0) return;
  owner->routines_ = 0;
  for (auto& r : routines_)
    if (r->owner == owner) r->stopped = true;
}

void Engine::Resume(const std::shared_ptr<detail::RoutineState>& r) {
  if (r->stopped || r->done || !r->handle) return;
  r->running = true;
  // Cleared before resuming, because the body records its next wait while it runs.
  r->wait = detail::WaitKind::None;
  auto h = RoutineHandleT::from_address(r->handle.address());
  h.resume();
  r->running = false;
  if (h.done()) {
    r->done = true;
    if (auto e = h.promise().error) {
      // The exception is taken out of the promise, so it is reported once; the finished frame
      // stays until the sweep.
      h.promise().error = nullptr;
      ReportUnhandled(e, "routine");
    }
  }
}

bool Engine::Ready(const detail::RoutineState& r) const {
  if (r.stopped || r.done || r.running) return false;
  // A routine that suspends in frame 7 is first considered in frame 8, even when its wait is 0
  // seconds or its condition already holds.
  if (frame_ <= r.waitFrame) return false;
  switch (r.wait) {
    case detail::WaitKind::None:
    case detail::WaitKind::Frame:
      return true;
    case detail::WaitKind::Seconds:
      return time_ + kTimeEpsilon >= r.wakeAt;
    case detail::WaitKind::Realtime:
      return unscaledTime_ + kTimeEpsilon >= r.wakeAt;
    case detail::WaitKind::Until:
    case detail::WaitKind::Task:
      return r.pred();
    case detail::WaitKind::While:
      return !r.pred();
    case detail::WaitKind::Child:
      // A child is listed after its parent, so when it ends during RunRoutines the parent goes on
      // one frame later.
      return !r.child || r.child->done || r.child->stopped;
  }
  return true;
}

void Engine::RunRoutines() {
  // Routines started during this pass have already run up to their first wait, so they are left
  // out. Nothing is erased here, which keeps the indexes valid.
  const size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    // A copy of the pointer, because a routine started by this one may reallocate the list.
    auto r = routines_[i];
    bool ready = false;
    try {
      ready = Ready(*r);
    } catch (...) {
      // A condition that throws ends its routine; otherwise it would be evaluated and reported
      // again each frame.
      r->stopped = true;
      ReportUnhandled(std::current_exception(), "routine condition");
    }
    if (ready) {
      // Released before resuming, since the body may store a new child or condition at its next
      // wait.
      r->child.reset();
      r->pred = nullptr;
      Resume(r);
    }
  }
}

void Engine::SweepRoutines() {
  std::erase_if(routines_, [](const std::shared_ptr<detail::RoutineState>& r) {
    // A coroutine may be destroyed only while suspended, so a running one is kept for a later
    // sweep.
    if (r->running || !(r->done || r->stopped)) return false;
    if (r->handle) r->handle.destroy();
    r->handle = nullptr;
    // A parent that still holds this state as its child then sees it as ended.
    r->done = true;
    return true;
  });
}

// ---- timed calls ----

void Engine::AddInvoke(Component* owner, const std::string& name, std::function<void()> fn, float delay,
                       float period) {
  MORVEL_ASSERT_MAIN_THREAD("Invoke");
  auto inv = std::make_shared<Invocation>();
  inv->owner = owner;
  // RunInvokes and HasInvoke test this rather than dereferencing owner, which may be gone by then.
  inv->life = owner->life();
  inv->name = name;
  inv->fn = std::move(fn);
  inv->due = time_ + std::max(0.0f, delay);
  // Negative means one call, 0 a call each frame while scaled time advances, and a positive value
  // a fixed interval.
  inv->period = period;
  invokes_.push_back(inv);
}

void Engine::CancelInvokes(Component* owner, const std::string* name) {
  // Only flagged, because a timed call may cancel itself or others while RunInvokes walks the
  // list. HasInvoke skips flagged entries, so the effect shows at once.
  for (auto& inv : invokes_)
    if (inv->owner == owner && (!name || inv->name == *name)) inv->cancelled = true;
}

bool Engine::HasInvoke(const Component* owner, const std::string* name) const {
  for (auto& inv : invokes_)
    if (!inv->cancelled && inv->life->alive && inv->owner == owner && (!name || inv->name == *name)) return true;
  return false;
}

void Engine::RunInvokes() {
  const size_t n = invokes_.size();
  for (size_t i = 0; i < n; ++i) {
    auto inv = invokes_[i];
    // Several periods may have passed in one long frame; a few catch-up calls at most.
    for (int guard = 0; guard < 16; ++guard) {
      if (inv->cancelled || !inv->life->alive) {
        inv->cancelled = true;
        break;
      }
      if (time_ + kTimeEpsilon < inv->due) break;
      // The schedule is updated before the call, so a one-shot no longer counts as pending inside
      // its own callback and a throwing call is not repeated.
      if (inv->period < 0) inv->cancelled = true;
      else if (inv->period == 0) inv->due = time_ + kTimeEpsilon * 10;
      else inv->due += inv->period;
      try {
        inv->fn();
      } catch (...) {
        ReportUnhandled(std::current_exception(), "invoke " + inv->name);
      }
      if (inv->period == 0) break;
    }
  }
  std::erase_if(invokes_, [](const std::shared_ptr<Invocation>& inv) { return inv->cancelled; });
}

void Engine::ScheduleDestroy(SceneObject* obj, float delay) {
  MORVEL_ASSERT_MAIN_THREAD("Destroy");
  // The handle reads as null once the object is destroyed by other means, and RunTimedDestroys
  // then discards the entry. The delay runs in scaled time.
  delayedDestroys_.push_back({Handle<SceneObject>(obj), time_ + delay});
}

// ---- routine awaits ----

void Routine::promise_type::MarkSuspendFrame() { state->waitFrame = Engine::Get().frameCount(); }

// Each overload here records what the routine waits for in its shared state, and Ready evaluates
// it in later frames.
detail::RoutineWait<Routine::promise_type> Routine::promise_type::await_transform(WaitForSeconds w) {
  state->wait = detail::WaitKind::Seconds;
  state->wakeAt = Engine::Get().time() + w.seconds;
  MarkSuspendFrame();
  return {this};
}

detail::RoutineWait<Routine::promise_type> Routine::promise_type::await_transform(WaitForSecondsRealtime w) {
  state->wait = detail::WaitKind::Realtime;
  // Uses the unscaled clock, so this wait also ends while the time scale is 0.
  state->wakeAt = Engine::Get().unscaledTime() + w.seconds;
  MarkSuspendFrame();
  return {this};
}

detail::RoutineWait<Routine::promise_type> Routine::promise_type::await_transform(NextFrame) {
  state->wait = detail::WaitKind::Frame;
  MarkSuspendFrame();
  return {this};
}

detail::RoutineWait<Routine::promise_type> Routine::promise_type::await_transform(WaitUntil w) {
  state->wait = detail::WaitKind::Until;
  state->pred = std::move(w.pred);
  MarkSuspendFrame();
  return {this};
}

detail::RoutineWait<Routine::promise_type> Routine::promise_type::await_transform(WaitWhile w) {
  state->wait = detail::WaitKind::While;
  state->pred = std::move(w.pred);
  MarkSuspendFrame();
  return {this};
}

Routine::promise_type::ChildAwait Routine::promise_type::await_transform(Routine child) {
  // The child gets the parent's owner, so stopping that component's routines stops both.
  auto st = Engine::Get().StartRoutineState(state->owner, std::move(child));
  // The child has already run up to its first wait; if it finished there, or was empty, the parent
  // records no wait.
  if (!st || st->done) return {true};
  state->wait = detail::WaitKind::Child;
  state->child = st;
  MarkSuspendFrame();
  return {false};
}

bool RoutineHandle::done() const {
  auto s = state_.lock();
  // An expired state means the routine was swept, or the handle never had one. A stopped routine
  // counts as done even before its frame is freed.
  return !s || s->done || s->stopped;
}

}  // namespace engine
