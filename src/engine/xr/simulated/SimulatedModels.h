#pragma once
// The headset models a simulated headset can be: what nodes, buttons, axes and hand tracking each
// one offers, so the device code reads the same shape of input it would get from the real device.
#include <bitset>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/xr/XRTypes.h"

namespace engine {

using XRButtonSet = std::bitset<kXRButtonCount>;
XRButtonSet Buttons(std::initializer_list<XRButton> list);

struct SimulatedModel {
  std::string model;           // the XR device model the layer reports
  std::string controllerName;  // input device name; " - Left" / " - Right" appended
  bool left = true;            // controllers present at connection time
  bool right = true;
  bool positionTracked = true; // 6 degrees of freedom controllers
  XRButtonSet leftButtons;
  XRButtonSet rightButtons;
  XRButtonSet headButtons;
  bool touchpad = false;       // primary 2D axis is a touchpad (else a thumbstick)
  bool analogueGrip = false;
  bool handTracking = false;
  bool volumeKeys = false;     // the headset reports its system volume level
};

// Every model known here, and one by its model text (exact); throws std::invalid_argument.
const std::vector<SimulatedModel>& SimulatedModels();
const SimulatedModel& SimulatedModelNamed(const std::string& model);

}  // namespace engine
