#pragma once
// The component of the main GUI canvas: the online checks it makes (and skips while an
// experience's resources download), the recovery after an offline spell, and the landing
// page's error message.
//
// Coming back online: the first reachable result after an unreachable one refreshes the user
// token, reschedules the device-token renewal and restarts the device-information push. A
// refresh that throws ends the recovery and keeps wasOffline, so the next reachable result tries
// again; while one recovery runs, further reachable results wait for it to finish.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"

namespace app {

class ConnectionStateMessageBus;

class GUICanvas : public engine::Component {
 public:
  explicit GUICanvas(std::shared_ptr<app::ConnectionStateMessageBus> bus = nullptr);
  // The camera the canvas faces: on a flat screen the canvas fills its view. In VR the main
  // component places it at the profile's depth in front of the camera.
  engine::Handle<engine::SceneObject> CameraTransform;
  // The canvas height in canvas units on a flat screen (its width follows the screen's shape).
  static constexpr float ReferenceHeight = 720.0f;

  std::optional<bool> wasOffline;
  bool hasFinishedInitializing = false;
  static constexpr float distanceGUICanvaVR = 8.0f;
  const std::shared_ptr<app::ConnectionStateMessageBus>& ConnectionStateMessageBus() const { return bus_; }
  // Listens to this channel from now on.
  void set_ConnectionStateMessageBus(std::shared_ptr<app::ConnectionStateMessageBus> bus);

  void OnEnable() override;
  void Update() override;
  void OnApplicationFocus(bool hasFocus) override;
  void OnDestroy() override;

  // Checks the connection unless an experience's resources are downloading.
  void UpdateOnlineStatus();
  // The landing page's error message (shown by its reconnection warning).
  void set_ErrorMessage(std::optional<std::string> message);
  const std::optional<std::string>& ErrorMessage() const { return errorMessage_; }
  engine::Event<> ErrorMessageChanged;
  void GoToDevicePage();

 private:
  void OnConnectionDown();
  void FitToScreen();
  engine::Task<void> OnConnectionUpAsync();

  std::shared_ptr<app::ConnectionStateMessageBus> bus_;
  engine::ScopedSubscription up_, down_;
  std::optional<std::string> errorMessage_;
  bool recovering_ = false;
};

}  // namespace app
