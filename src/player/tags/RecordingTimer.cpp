/*
 * Builds and runs a mm:ss clock that counts up, or down when recordLength holds a limit. Showing
 * it starts a one-second repeat of UpdateTime and, if blink is set, a second repeat that flips the
 * marker; hiding it cancels both and resets the counters. A limit must be set before each
 * activation, because HideTimer puts recordLength back to -1.
 */
#include "player/tags/RecordingTimer.h"

#include <fmt/format.h>

#include "engine/core/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "player/tags/CaptionScript.h"

namespace player {

RecordingTimer* RecordingTimer::Create(engine::SceneObject* parent) {
  auto* o = engine::SceneObject::Create("RecordingTimer", parent ? &parent->transform() : nullptr);
  // Inactive before the component is added, so OnEnable does not start the clock on a half-built
  // display.
  o->SetActive(false);
  o->transform().set_localPosition({0, -0.35f, 1.2f});
  auto* t = o->AddComponent<RecordingTimer>();
  auto* marker = engine::SceneObject::Create("Circle", &o->transform());
  marker->transform().set_localPosition({-0.21f, 0, 0});
  marker->AddComponent<engine::MeshFilter>()->set_sharedMesh(engine::Mesh::CreateSphere(0.018f, 12, 6));
  auto mat = std::make_shared<engine::Material>("Unlit/Color");
  mat->set_color(engine::Color(0.9f, 0.1f, 0.1f, 1));
  marker->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(mat);
  t->circleTextObject = marker;
  auto* caption = CaptionScript::Create(o, "Time");
  caption->transform().set_localPosition({0.0f, 0, 0});
  caption->transform().set_localScale({0.35f, 0.35f, 0.35f});
  caption->hasBackground = true;
  t->timerObject = caption;
  return t;
}

void RecordingTimer::SetParentMeshVisible(bool visible) {
  auto* parent = transform().parent();
  if (!parent) return;
  if (auto* r = parent->sceneObject()->GetComponent<engine::MeshRenderer>()) r->set_enabled(visible);
}

void RecordingTimer::ShowTimer() {
  SetParentMeshVisible(false);
  limitedTime = recordLength != -1;
  if (limitedTime) {
    // One second extra, because the first UpdateTime comes without delay and subtracts one: a
    // length of 60 gives 1 and 1, so the first text is "01:00".
    minutes = (recordLength + 1) / 60;
    seconds = (recordLength + 1) % 60;
  }
  InvokeRepeating("UpdateTime", [this] { UpdateTime(); }, 0.0f, 1.0f);
  if (blink) InvokeRepeating("ToggleCircleText", [this] { ToggleCircleText(); }, 0.0f, blinkingTime);
  if (auto* p = pointer.get()) p->SetActive(false);
}

void RecordingTimer::UpdateTime() {
  seconds += limitedTime ? -1 : 1;
  if (seconds < 0) {
    --minutes;
    seconds = 59;
  } else if (seconds > 59) {
    ++minutes;
    seconds = 0;
  }
  text_ = fmt::format("{:02}:{:02}", minutes, seconds);
  if (auto* c = timerObject.get()) {
    c->text = text_;
    c->ChangeText(text_);
  }
  // Deactivation leads through OnDisable to HideTimer, which stops the repeats.
  if (limitedTime && minutes == 0 && seconds == 0) sceneObject()->SetActive(false);
}

void RecordingTimer::ToggleCircleText() {
  if (auto* c = circleTextObject.get()) c->SetActive(!c->activeSelf());
}

void RecordingTimer::HideTimer() {
  CancelInvoke();
  SetParentMeshVisible(true);
  recordLength = -1;
  minutes = 0;
  // Minus one makes the first step of an unlimited clock show "00:00".
  seconds = -1;
  if (auto* p = pointer.get()) p->SetActive(true);
}

}  // namespace player
