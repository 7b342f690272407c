/*
 * Builds the countdown bar in code and moves its slider as the time left changes. Create nests a
 * coloured fill inside a slider on a small canvas of its own and hands the slider and the fill
 * image to the script. The timer callbacks then drive them, and each checks its handle first, so a
 * bar without its slider or image ignores the call.
 */
#include "app/Timer.h"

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

TimerBarScript* TimerBarScript::Create(engine::Transform* parent) {
  // 0.3 m wide, 1 m ahead and 0.2 m below the eye: under a model held before the camera.
  engine::SceneObject* root = engine::SceneObject::Create("TimerBar", parent);
  root->AddComponent<engine::RectTransform>()->set_sizeDelta({300, 14});
  root->transform().set_localPosition({0, -0.2f, 1});
  // Turns canvas units into metres: 300 by 14 units become 0.3 by 0.014 m under an unscaled
  // parent.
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
  // The bar only displays; its value comes from the timer and not from the user's pointer.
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
  // Shows a full bar at once, before the first OnTimerChange arrives.
  if (auto* slider = Slider.get()) slider->set_value(1);
}
void TimerBarScript::SetLoaderColor(const engine::Color& colour) {
  if (auto* image = LoaderBarImage.get()) image->set_color(colour);
}

}  // namespace app
