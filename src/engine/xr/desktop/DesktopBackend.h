#pragma once
// The flat desktop: no headset, so every node is invalid, unless controller simulation is on; then
// the mouse and keyboard stand in for the right controller (MouseControllerSource.h).
#include "engine/xr/XRBackend.h"
#include "engine/xr/desktop/MouseControllerSource.h"

namespace engine {

class DesktopBackend final : public XRBackend {
 public:
  bool Start() override { return true; }
  void Stop() override {}
  std::string model() const override { return {}; }
  bool isDevicePresent() const override { return false; }
  void Poll(XRFrameInput& out) override;

  void SetControllerSimulation(bool on) { simulate_ = on; }
  bool controllerSimulation() const { return simulate_; }
  MouseControllerSource& mouseSource() { return mouse_; }
  void Reset();

 private:
  bool simulate_ = false;
  MouseControllerSource mouse_;
};

}  // namespace engine
