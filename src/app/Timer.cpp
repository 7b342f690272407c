#include "app/Timer.h"

#include <algorithm>

#include "common/MorvelColors.h"
#include "common/Widgets.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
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

TimerBarScript* TimerBarScript::Create(engine::Transform* parent) {
  // 0.3 m wide, 1 m ahead and 0.2 m below the eye: under a model held before the camera.
  engine::SceneObject* root = engine::SceneObject::Create("TimerBar", parent);
  root->AddComponent<engine::RectTransform>()->set_sizeDelta({300, 14});
  root->transform().set_localPosition({0, -0.2f, 1});
  root->transform().set_localScale({0.001f, 0.001f, 0.001f});
  auto* canvas = root->AddComponent<engine::Canvas>();
  if (parent)
    if (auto* camera = parent->sceneObject()->GetComponentInParent<engine::Camera>()) canvas->worldCamera = camera;
  auto* bar = root->AddComponent<TimerBarScript>();
  engine::Image* track = Widgets::Panel(&root->transform(), "Slider", Widgets::Surface, {0.5f, 0.5f}, {0, 0}, {300, 14});
  track->raycastTarget = false;
  auto* slider = track->sceneObject()->AddComponent<engine::Slider>();
  engine::RectTransform* fillArea = Widgets::Stretched(&track->transform(), "Fill Area");
  engine::RectTransform* fill = Widgets::Stretched(&fillArea->transform(), "Fill");
  auto* fillImage = fill->sceneObject()->AddComponent<engine::Image>();
  fillImage->set_color(MorvelColors::Green);
  fillImage->raycastTarget = false;
  slider->fillRect = fill;
  slider->set_interactable(false);
  bar->Slider = slider;
  bar->LoaderBarImage = fillImage;
  root->SetActive(false);
  return bar;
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
