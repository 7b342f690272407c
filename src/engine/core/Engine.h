#pragma once
// The engine: one scene, the frame loop and its clocks, routines, timed calls and task timers.
// One engine exists at a time; it becomes the current engine while it lives. Headless by default:
// Step(dt) advances one frame by a fixed time so tests are deterministic.
//
// Frame (Step): the phases, their order and the callback contract are stated once, at
// Component.h; Step labels each phase with the same name.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/core/Scene.h"

namespace engine {

struct EngineOptions {
  unsigned poolThreads = 0;  // 0: default size
};

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* Current();
  static Engine& Get();  // throws when no engine runs

  Scene& scene() { return *scene_; }

  // One frame of dt seconds (unscaled). Main thread only. A callback that throws is reported
  // and the frame goes on.
  void Step(float dt);
  // Steps up to maxFrames frames of dt until pred holds; returns whether it held.
  bool StepUntil(const std::function<bool()>& pred, int maxFrames = 10000, float dt = 1.0f / 60);
  // Real-time loop until keepRunning returns false; dt from the steady clock, paced to
  // targetFrameRate when it is positive.
  void Run(const std::function<bool()>& keepRunning);
  int targetFrameRate = 60;
  // Set by the renderer while a headset runtime paces the frames (its frame wait blocks until the
  // headset wants the next one): Run then adds no pacing of its own.
  bool pacedExternally = false;

  void SetFocus(bool hasFocus);
  bool hasFocus() const { return focus_; }

  // Hooks of the platform layer (input polling at frame start, rendering at frame end).
  uint64_t AddPollHook(std::function<void()> fn);
  uint64_t AddRenderHook(std::function<void()> fn);
  // The Animators phase (between the timed destroys and LateUpdate), in the order added.
  uint64_t AddAnimationHook(std::function<void()> fn);
  void RemoveHook(uint64_t id);

  // Task timers in unscaled time, fired on the main thread at the start of a frame. Timers and
  // next-frame callbacks are main thread only (checked in debug builds).
  uint64_t AddTimer(double delaySeconds, std::function<void()> fn);
  void CancelTimer(uint64_t id);
  // Callbacks for the frame after this one (NextFrame in tasks).
  void PostNextFrame(std::function<void()> fn);

  // Clocks (see Time).
  double time() const { return time_; }
  double unscaledTime() const { return unscaledTime_; }
  float deltaTime() const { return deltaTime_; }
  float unscaledDeltaTime() const { return unscaledDeltaTime_; }
  float timeScale() const { return timeScale_; }
  void set_timeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
  uint64_t frameCount() const { return frame_; }

  // Routines and timed calls (used by Component).
  RoutineHandle StartRoutine(Component* owner, Routine routine);
  std::shared_ptr<detail::RoutineState> StartRoutineState(Component* owner, Routine routine);
  void StopRoutine(const RoutineHandle& h);
  void StopRoutines(Component* owner);
  size_t routineCount() const { return routines_.size(); }
  void AddInvoke(Component* owner, const std::string& name, std::function<void()> fn, float delay,
                 float period);
  void CancelInvokes(Component* owner, const std::string* name);
  bool HasInvoke(const Component* owner, const std::string* name) const;
  void ScheduleDestroy(SceneObject* obj, float delay);

 private:
  struct Hook {
    uint64_t id;
    std::function<void()> fn;
  };
  static void RunHooks(const std::vector<Hook>& hooks, const char* where);
  void RunTimedDestroys();
  void RunTimers();
  void RunRoutines();
  void RunInvokes();
  void Resume(const std::shared_ptr<detail::RoutineState>& r);
  bool Ready(const detail::RoutineState& r) const;
  void SweepRoutines();

  std::unique_ptr<Scene> scene_;
  double time_ = 0, unscaledTime_ = 0;
  float deltaTime_ = 0, unscaledDeltaTime_ = 0, timeScale_ = 1;
  uint64_t frame_ = 0;
  bool focus_ = true;
  bool inStep_ = false;

  std::vector<Hook> pollHooks_, renderHooks_, animationHooks_;
  uint64_t nextHookId_ = 1;

  std::multimap<double, std::pair<uint64_t, std::function<void()>>> timers_;
  uint64_t nextTimerId_ = 1;
  std::vector<std::function<void()>> nextFrame_;

  std::vector<std::shared_ptr<detail::RoutineState>> routines_;
  uint64_t nextRoutineId_ = 1;

  struct Invocation {
    Component* owner;
    std::shared_ptr<ObjectLife> life;
    std::string name;
    std::function<void()> fn;
    double due;
    float period;  // < 0: once
    bool cancelled = false;
  };
  std::vector<std::shared_ptr<Invocation>> invokes_;
  struct DelayedDestroy {
    Handle<SceneObject> obj;
    double due;
  };
  std::vector<DelayedDestroy> delayedDestroys_;
};

}  // namespace engine
