#pragma once
// Countdown timers and the loaders that draw them: a circle that fills as time runs out (the gaze
// dwell cursor) and a bar that empties (the grab timer). A loader steps its timer every frame and
// redraws, also while stopped.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "player/objects/GrabHandler.h"

namespace engine {
class Image;
class Slider;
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
  void OnTimerChange(float timeLeft) override;
  void StartTimerInternal() override;
  void SetLoaderColor(const engine::Color& colour) override;
};

// The bar is also the grab handler's countdown under the camera.
class TimerBarScript : public AbstractTimerLoaderScript, public player::IGrabTimerBar {
 public:
  engine::Handle<engine::Slider> Slider;
  engine::Handle<engine::Image> LoaderBarImage;
  // The bar as it rides on the camera: below the line of sight, hidden until started.
  static TimerBarScript* Create(engine::Transform* parent);
  void Init(float duration) override { AbstractTimerLoaderScript::Init(duration); }
  void StartTimer() override { AbstractTimerLoaderScript::StartTimer(); }
  void StopTimer() override { AbstractTimerLoaderScript::StopTimer(); }
  void OnTimerChange(float timeLeft) override;
  void StartTimerInternal() override;
  void SetLoaderColor(const engine::Color& colour) override;
};

}  // namespace app
