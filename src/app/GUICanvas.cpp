/*
 * Keeps the flat-screen canvas fitted to the camera and reacts to the connection going down and
 * up. Regaining focus asks the bus for a fresh connection check, and the bus's events drive the
 * recovery. wasOffline links the two handlers: going down sets it, and a finished recovery clears
 * it.
 */
#include "app/GUICanvas.h"

#include "app/AccessibilityUIMessage.h"

#include <cmath>

#include "app/MainScript.h"
#include "common/Config.h"
#include "devices/DeviceSettings.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Mathf.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "identity/AuthenticationHelper.h"
#include "identity/DeviceManager.h"
#include "identity/PushDeviceInformationScheduler.h"
#include "identity/net/ConnectionStateMessageBus.h"
#include "player/ExperienceScript.h"

namespace app {

GUICanvas::GUICanvas(std::shared_ptr<app::ConnectionStateMessageBus> bus) { set_ConnectionStateMessageBus(std::move(bus)); }

// The old subscriptions go first, so two buses never report to one canvas. A null bus leaves it
// without connection events.
void GUICanvas::set_ConnectionStateMessageBus(std::shared_ptr<app::ConnectionStateMessageBus> bus) {
  up_.Unsubscribe();
  down_.Unsubscribe();
  bus_ = std::move(bus);
  if (!bus_) return;
  up_ = bus_->OnConnectionUp.Subscribe([this] {
    auto task = OnConnectionUpAsync();
    (void)task;
  });
  down_ = bus_->OnConnectionDown.Subscribe([this] { OnConnectionDown(); });
}

// For two seconds after enabling, Update leaves the controller message alone.
void GUICanvas::OnEnable() {
  hasFinishedInitializing = false;
  Invoke("FinishInitializing", [this] { hasFinishedInitializing = true; }, 2.0f);
}

void GUICanvas::Update() {
  devices::DeviceSettings& device = devices::DeviceSettings::Current();
  if (!device.IsVR()) FitToScreen();
  // Tells a headset user with no controller how to go on (shown on Pico headsets only).
  if (hasFinishedInitializing) {
    if (device.IsVR() && device.Controls().IsAnyControllerConnected())
      AccessibilityUIMessageHandler::HideMessage(AccessibilityMessageType::NoControllerConnected);
    else
      AccessibilityUIMessageHandler::ShowMessage(AccessibilityMessageType::NoControllerConnected);
  }
}

void GUICanvas::FitToScreen() {
  engine::SceneObject* cameraObject = CameraTransform.get();
  auto* camera = cameraObject ? cameraObject->GetComponent<engine::Camera>() : nullptr;
  auto* rect = dynamic_cast<engine::RectTransform*>(&transform());
  if (!camera || !rect) return;
  // A camera without a valid aspect counts as 16:9, which makes the canvas 1280 by 720 units.
  const float aspect = camera->aspect() > 0 ? camera->aspect() : 16.0f / 9.0f;
  const engine::Vector2 size(ReferenceHeight * aspect, ReferenceHeight);
  if (rect->sizeDelta() != size) rect->set_sizeDelta(size);
  // One metre in front of the camera, just filling its vertical field of view.
  constexpr float kDistance = 1.0f;
  // With a 60 degree field of view the visible height at one metre is 2 * tan(30°), about 1.155 m,
  // so the scale is about 1.155 / 720 = 0.0016.
  const float worldHeight = 2.0f * kDistance * std::tan(camera->fieldOfView * 0.5f * engine::Mathf::Deg2Rad);
  const float scale = worldHeight / ReferenceHeight;
  const engine::Transform& eye = cameraObject->transform();
  transform().SetPositionAndRotation(eye.position() + eye.forward() * kDistance, eye.rotation());
  transform().set_localScale({scale, scale, scale});
}

void GUICanvas::OnApplicationFocus(bool hasFocus) {
  if (hasFocus) UpdateOnlineStatus();
}

void GUICanvas::OnDestroy() {
  // The callbacks capture this, so they must not outlive the component.
  up_.Unsubscribe();
  down_.Unsubscribe();
}

void GUICanvas::UpdateOnlineStatus() {
  // No check while an experience's resources download: a probe must not compete with them.
  if (auto* player = Config::experienceScript.get())
    if (player->ExperienceDownloadStarted && !player->ResourcesDownloaded) return;
  if (bus_) bus_->RequireConnectionStateUpdate();
}

void GUICanvas::set_ErrorMessage(std::optional<std::string> message) {
  errorMessage_ = std::move(message);
  ErrorMessageChanged.Invoke();
}

void GUICanvas::GoToDevicePage() { MainScript::set_State(ApplicationState::DeviceRegister); }

void GUICanvas::OnConnectionDown() { wasOffline = true; }

engine::Task<void> GUICanvas::OnConnectionUpAsync() {
  // Taken before the await, during which the canvas may be destroyed; afterwards members are
  // touched only while life->alive holds.
  auto life = this->life();
  if (wasOffline.value_or(false)) {
    // Returns without clearing wasOffline, which is left to the recovery already running.
    if (recovering_) co_return;
    recovering_ = true;
    try {
      co_await identity::AuthenticationHelper::RefreshTokenAsync(true);
    } catch (...) {
      // Lowered before rethrowing, or later reachable results would find a recovery that never
      // ends.
      if (life->alive) recovering_ = false;
      throw;
    }
    if (!life->alive) co_return;
    recovering_ = false;
    if (MainScript* main = Config::mainScript.get()) {
      if (main->DeviceManager) main->DeviceManager->ScheduleRefresh();
      main->ScheduleTaskManager.RegisterOrReplaceScheduler<identity::PushDeviceInformationScheduler>();
    }
  }
  wasOffline = false;
}

}  // namespace app
