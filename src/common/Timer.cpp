/*
 * Runs a countdown and shows it as a ring that fills. Update feeds the frame time to Timer::Tick
 * and hands the seconds left to OnTimerChange, which the circular loader turns into a fill amount.
 * Init leaves the timer stopped; StartTimer and ResetTimer copy TimerDuration into it again, so a
 * changed duration counts from the next start.
 */
#include "common/Timer.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace app {

float Timer::Tick(float d) {
  if (RemainingSeconds == 0) return 0;
  // Clamped so that 0.01 left and a frame of 0.02 end at exactly 0, the same state as stopped.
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
  // Restarts the countdown without activating the object, so a hidden loader stays hidden.
  StartTimerInternal();
  timer.TimerDuration = TimerDuration;
  timer.Start();
}

void AbstractTimerLoaderScript::Update() { OnTimerChange(timer.Tick(engine::Time::deltaTime())); }

float AbstractTimerLoaderScript::Remaining(float timeLeft) const {
  // The negated test also catches a NaN duration, and keeps zero out of the division.
  if (!(TimerDuration > 0)) return 0;
  return std::clamp(timeLeft / TimerDuration, 0.0f, 1.0f);
}

CircularTimerScript* CircularTimerScript::Create(engine::Transform* parent, float size) {
  // 100 canvas units across, scaled down to size.
  engine::SceneObject* root = engine::SceneObject::Create("CircularTimer", parent);
  root->AddComponent<engine::RectTransform>()->set_sizeDelta({100, 100});
  root->transform().set_localScale({size / 100, size / 100, size / 100});
  root->AddComponent<engine::Canvas>();
  auto* image = root->AddComponent<engine::Image>();
  image->type = engine::Image::Type::Filled;
  image->fillMethod = engine::Image::FillMethod::Radial360;
  image->raycastTarget = false;
  image->set_fillAmount(0);
  auto* timer = root->AddComponent<CircularTimerScript>();
  timer->Loader = image;
  root->SetActive(false);
  return timer;
}

void CircularTimerScript::OnTimerChange(float timeLeft) {
  // With a duration of 2 and 0.5 left, Remaining is 0.25 and the ring is 0.75 full.
  if (auto* image = Loader.get()) image->set_fillAmount(1 - Remaining(timeLeft));
}
void CircularTimerScript::StartTimerInternal() {
  if (auto* image = Loader.get()) image->set_fillAmount(0);
}
void CircularTimerScript::SetLoaderColor(const engine::Color& colour) {
  if (auto* image = Loader.get()) image->set_color(colour);
}

}  // namespace app
