#pragma once
// Values the XR layer reports per input node and frame. One vocabulary for every backend: the
// device code of each headset family maps its vendor's buttons onto these names.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

enum class XRNode { Head = 0, LeftHand = 1, RightHand = 2 };
inline constexpr int kXRNodeCount = 3;

// Digital inputs. Controllers: Trigger and Grip read pressed past their threshold; Primary is A/X,
// Secondary B/Y, Menu the application or start button; Primary2DAxis* are the thumbstick or the
// touchpad (click and thumb contact). Head: Menu (a headset's own menu key), VolumeUp/VolumeDown.
enum class XRButton : uint8_t {
  Trigger,
  Grip,
  Primary,
  Secondary,
  Menu,
  Primary2DAxisClick,
  Primary2DAxisTouch,
  VolumeUp,
  VolumeDown,
  Count
};
inline constexpr int kXRButtonCount = static_cast<int>(XRButton::Count);
const char* ToString(XRButton b);

enum class XRFinger { Thumb = 0, Index = 1, Middle = 2, Ring = 3, Pinky = 4 };
inline constexpr int kXRFingerCount = 5;

enum class XRTrackingConfidence { Low = 0, High = 1 };

// Joints of a tracked hand, in the order common hand-tracking runtimes report them.
enum class XRHandJoint : uint8_t {
  Palm, Wrist,
  ThumbMetacarpal, ThumbProximal, ThumbDistal, ThumbTip,
  IndexMetacarpal, IndexProximal, IndexIntermediate, IndexDistal, IndexTip,
  MiddleMetacarpal, MiddleProximal, MiddleIntermediate, MiddleDistal, MiddleTip,
  RingMetacarpal, RingProximal, RingIntermediate, RingDistal, RingTip,
  LittleMetacarpal, LittleProximal, LittleIntermediate, LittleDistal, LittleTip,
  Count
};
inline constexpr int kXRHandJointCount = static_cast<int>(XRHandJoint::Count);

struct XRPose {
  Vector3 position;
  Quaternion rotation = Quaternion::identity();
};

// Above this an analogue trigger or grip counts as pressed.
inline constexpr float kXRPressThreshold = 0.5f;

// One node's sample. Positions are metres in tracking space (+Y up, +Z forward).
struct XRNodeState {
  bool valid = false;              // a device is connected at this node
  bool positionTracked = false;    // 6 degrees of freedom (else rotation only)
  XRPose pose;                     // the device's (or the head's) pose
  XRPose pointerPose;              // the aiming ray: origin and forward
  std::bitset<kXRButtonCount> buttons;  // held
  Vector2 primary2DAxis;           // thumbstick or touchpad, each axis -1..1
  float trigger = 0;               // 0..1
  float grip = 0;                  // 0..1
  bool handTracked = false;        // the node is a tracked hand, not a controller
  std::array<float, kXRFingerCount> pinchStrength{};  // 0..1 per finger
  XRTrackingConfidence confidence = XRTrackingConfidence::Low;
  bool jointsValid = false;
  std::array<XRPose, kXRHandJointCount> joints{};
  std::string name;                // e.g. "Oculus Touch Controller - Right"
};

// What a backend hands over each frame.
struct XRFrameInput {
  std::array<XRNodeState, kXRNodeCount> nodes{};
  float headsetVolume = 0;  // system volume level 0..1 as the headset reports it
};

// One eye of a stereo frame: where it looks from, its field of view (radians, left and down
// negative), and the GL colour texture of its swapchain image to draw into this frame.
struct XREyeView {
  XRPose pose;
  float angleLeft = 0, angleRight = 0, angleUp = 0, angleDown = 0;
  int width = 0, height = 0;
  unsigned colorTexture = 0;
};

}  // namespace engine
