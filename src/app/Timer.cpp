#include "app/Timer.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"

namespace app {

float Timer::Tick(float d) {
  if (RemainingSeconds == 0) return 0;
  RemainingSeconds = std::max(0.0f, RemainingSeconds - d);
  return RemainingSeconds;
}

void AbstractTimerLoaderScript::Init(float duration) {
  TimerDuration = duration;
  timer = Timer(duration);
}

void AbstractTimerLoaderScript::StartTimer() {
  sceneObject()->SetActive(true);
  StartTimerInternal();
  timer.TimerDuration = TimerDuration;
  timer.Start();
}

void AbstractTimerLoaderScript::StopTimer() {
  sceneObject()->SetActive(false);
  timer.Stop();
}

void AbstractTimerLoaderScript::ResetTimer() {
  StartTimerInternal();
  timer.TimerDuration = TimerDuration;
  timer.Start();
}

void AbstractTimerLoaderScript::Update() { OnTimerChange(timer.Tick(engine::Time::deltaTime())); }

float AbstractTimerLoaderScript::Remaining(float timeLeft) const {
  if (!(TimerDuration > 0)) return 0;
  return std::clamp(timeLeft / TimerDuration, 0.0f, 1.0f);
}

void CircularTimerScript::OnTimerChange(float timeLeft) {
  if (auto* image = Loader.get()) image->set_fillAmount(1 - Remaining(timeLeft));
}
void CircularTimerScript::StartTimerInternal() {
  if (auto* image = Loader.get()) image->set_fillAmount(0);
}
void CircularTimerScript::SetLoaderColor(const engine::Color& colour) {
  if (auto* image = Loader.get()) image->set_color(colour);
}

void TimerBarScript::OnTimerChange(float timeLeft) {
  if (auto* slider = Slider.get()) slider->set_value(Remaining(timeLeft));
}
void TimerBarScript::StartTimerInternal() {
  if (auto* slider = Slider.get()) slider->set_value(1);
}
void TimerBarScript::SetLoaderColor(const engine::Color& colour) {
  if (auto* image = LoaderBarImage.get()) image->set_color(colour);
}

}  // namespace app
