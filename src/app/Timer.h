#pragma once
// The bar that empties as time runs out (the grab timer); the timer and the circular loader sit
// in common/Timer.h, below the devices that draw the dwell ring with it.
#include "common/Timer.h"
#include "player/objects/GrabHandler.h"

namespace engine {
class Image;
class Slider;
class Transform;
}  // namespace engine

namespace app {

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
