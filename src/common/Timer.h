#pragma once
// Countdown timers and the circular loader that draws one: a circle that fills as time runs out
// (the gaze dwell cursor). A loader steps its timer every frame and redraws, also while stopped.
// The bar that empties (the grab timer) is the shell's TimerBarScript.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"

namespace engine {
class Image;
class Transform;
}  // namespace engine

namespace app {

class Timer {
 public:
  explicit Timer(float duration = 0) : TimerDuration(duration) {}
  float RemainingSeconds = 0;  // 0: stopped
  float TimerDuration = 0;
  void Start() { RemainingSeconds = TimerDuration; }
  void Stop() { RemainingSeconds = 0; }
  // One countdown step of frame time d; a stopped timer stays at 0.
  float Tick(float d);
};

class AbstractTimerLoaderScript : public engine::Component {
 public:
  Timer timer;
  float TimerDuration = 0;

  void Init(float duration);
  void StartTimer();
  void StopTimer();
  void ResetTimer();
  void Update() override;

  virtual void OnTimerChange(float timeLeft) = 0;
  virtual void StartTimerInternal() = 0;
  virtual void SetLoaderColor(const engine::Color& colour) = 0;

 protected:
  // Share of the duration still to run, 0..1; a timer of no duration has none left.
  float Remaining(float timeLeft) const;
};

class CircularTimerScript : public AbstractTimerLoaderScript {
 public:
  engine::Handle<engine::Image> Loader;
  // A ring of size (in its parent's units) under parent: a radial fill on a canvas of its own,
  // hidden until started, catching no pointer.
  static CircularTimerScript* Create(engine::Transform* parent, float size);
  void OnTimerChange(float timeLeft) override;
  void StartTimerInternal() override;
  void SetLoaderColor(const engine::Color& colour) override;
};

}  // namespace app
