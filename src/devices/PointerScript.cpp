/*
 * Drives the gaze pointer, a dot and a dwell ring whose visibility follows the gaze state and
 * whose placement follows whether an experience is running. Create builds the objects hidden, Init
 * sets the ring's duration and subscribes to the gaze events, and Update keeps the placement
 * current. The selection and waiting calls start and stop the ring while gaze is enabled, and a
 * click resets it.
 */
#include "devices/PointerScript.h"

#include "common/Config.h"
#include "common/Timer.h"
#include "devices/ColorHelper.h"
#include "devices/DeviceSettings.h"
#include "devices/GazeHelper.h"
#include "devices/GazeStatusHandler.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"

namespace devices {

namespace {
engine::Color DefaultColor() { return player::ColorHelper::HexToColor(std::string(PointerScript::MorvelGreenHexColor)); }
}  // namespace

// A handler set on this script wins over the shared one; the result can be null, so callers test
// it.
GazeStatusHandler* PointerScript::Status() const {
  return _gazeStatusHandler ? _gazeStatusHandler.get() : GazeHelper::Status();
}

// Can run again: duration, visibility and placement are applied anew. Without a status the pointer
// is hidden and nothing is subscribed, which leaves a later call free to do it.
void PointerScript::Init(float timerDuration) {
  if (CircularTimer) CircularTimer->Init(timerDuration);
  GazeStatusHandler* status = Status();
  if (GazePointer) GazePointer->SetActive(status && status->IsGazeEnabled());
  Place();
  if (status && !subscribed_) {
    subscribed_ = true;
    // The callbacks hold a handle and test it, so an event that outlives the pointer does nothing.
    engine::Handle<PointerScript> self(this);
    onEnable_ = status->EnableGazeAction.Subscribe([self] {
      if (self) self->OnEnableGaze();
    });
    onDisable_ = status->DisableGazeAction.Subscribe([self] {
      if (self) self->OnDisableGaze();
    });
  }
}

void PointerScript::OnEnableGaze() {
  if (GazePointer) GazePointer->SetActive(true);
}

void PointerScript::OnDisableGaze() {
  if (GazePointer) GazePointer->SetActive(false);
}

void PointerScript::SwitchPointerToSelectionMode() {
  GazeStatusHandler* status = Status();
  if (status && status->IsGazeEnabled() && CircularTimer) CircularTimer->StartTimer();
}

void PointerScript::SwitchPointerToWaitingMode() {
  GazeStatusHandler* status = Status();
  if (status && status->IsGazeEnabled() && CircularTimer) CircularTimer->StopTimer();
}

void PointerScript::OnClick() {
  if (CircularTimer) CircularTimer->ResetTimer();
}

void PointerScript::SetCursorColor(const engine::Color& color) {
  if (CircularTimer) CircularTimer->SetLoaderColor(color);
  if (GazePointerSelection) GazePointerSelection->color = color;
}

void PointerScript::InitCursorColor() { SetCursorColor(DefaultColor()); }

bool PointerScript::IsMobileVRActivated() const { return DeviceSettings::Current().IsMobileVR(); }

// The local z doubles as the marker of the current placement, so position and scale are written
// just when it differs. Entering an experience from the menus finds 300 and writes 0 with the
// small scale; the next call finds 0 and writes nothing.
void PointerScript::Place() {
  engine::Transform& t = transform();
  if (app::Config::InExperience()) {
    if (t.localPosition().z != 0) {
      t.set_localPosition({0, 0, 0});
      t.set_localScale(IsMobileVRActivated() ? GazePointerExperienceScaleForMobileVR : GazePointerExperienceScale);
    }
  } else if (t.localPosition().z != GazePointerMenuZPos) {
    t.set_localPosition({0, 0, GazePointerMenuZPos});
    t.set_localScale(GazePointerMenuScale);
  }
}

void PointerScript::Update() {
  Place();
  // Without gaze mode the pointer is phone VR's only.
  if (!GazeHelper::IsGazeModeAvailable() && GazePointer) GazePointer->SetActive(IsMobileVRActivated());
}

// The root starts at z -1, which matches neither 0 nor 300, so the first Place writes position and
// scale in either mode.
PointerScript* PointerScript::Create(engine::Transform* parent) {
  auto* root = engine::SceneObject::Create("PermanentPointer", parent);
  auto* pointer = root->AddComponent<PointerScript>();
  auto* visible = engine::SceneObject::Create("GazePointer", &root->transform());
  auto* dot = engine::SceneObject::Create("GazePointerSelection", &visible->transform());
  dot->transform().set_localScale({0.2f, 0.2f, 1});
  auto* dotRenderer = dot->AddComponent<engine::SpriteRenderer>();
  // The dwell ring fills around the dot as the dwell runs out.
  auto* timer = app::CircularTimerScript::Create(&visible->transform(), 1);
  pointer->GazePointer = visible;
  pointer->GazePointerSelection = dotRenderer;
  pointer->CircularTimer = timer;
  pointer->InitCursorColor();
  // Placed at the first Init; until then it shows nowhere.
  root->transform().set_localPosition({0, 0, -1});
  visible->SetActive(false);
  return pointer;
}

}  // namespace devices
