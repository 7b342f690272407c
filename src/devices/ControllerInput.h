#pragma once
// What the headset families' controls read alike: the hands-free switch, the two hand
// controllers, the Escape key, and the connection report to the gaze status.
#include "devices/GazeHelper.h"
#include "devices/GazeStatusHandler.h"
#include "engine/input/Input.h"
#include "engine/xr/XR.h"

namespace devices::controller_input {

// True when the hands-free setting turns controller input off (only when the caller checks it).
inline bool Off(bool check) { return GazeHelper::IsControllerInputDisabled(check); }
inline engine::XRInputDevice Left() { return engine::XR::GetDeviceAtXRNode(engine::XRNode::LeftHand); }
inline engine::XRInputDevice Right() { return engine::XR::GetDeviceAtXRNode(engine::XRNode::RightHand); }
inline bool EscapeDown() { return engine::Input::GetKeyDown(engine::KeyCode::Escape); }

// Tells the gaze status whether a controller is there, and passes the answer on.
inline bool ReportConnection(bool connected) {
  if (auto* status = GazeHelper::Status()) status->HandleControllerConnection(connected);
  return connected;
}

}  // namespace devices::controller_input
