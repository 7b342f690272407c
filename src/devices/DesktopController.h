#pragma once
// The mouse as the right controller on a flat desktop while an experience is edited: the XR
// layer's desktop backend simulates the right hand (a ray from the eye through the cursor, left
// button trigger, right button grip, arrow keys thumbstick with its touch), the rig's right hand
// anchor follows it and the desktop-VR magnet pointer on that anchor hovers, grabs and releases
// as a headset's would. Mouse look and the camera's own mouse ray stand aside meanwhile, so a
// press acts once. It lives on the camera rig (OculusRig::Build puts it there on desktops).
#include <cstdint>

#include "engine/core/Component.h"

namespace devices {

class DesktopControllerStandIn : public engine::Component {
 public:
  // The stand-in drives the pointers now (the flat desktop while an experience is edited, or
  // forced on).
  static bool Active();
  // Forces the stand-in on whatever runs (tests of the pointers off the editor).
  static void Force(bool on);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  // One step at the start of a frame, before the XR layer takes its sample.
  void Follow();

 private:
  void Switch(bool on);
  uint64_t hook_ = 0;
};

}  // namespace devices
