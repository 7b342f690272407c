/*
 * Fills hand nodes from the runtime's hand tracking when no controller has claimed them. Probe
 * decides whether tracking is available and loads the extension's functions, and the other methods
 * rely on that. Trackers belong to a session, and Read must follow the controllers' Read in each
 * frame.
 */
#include "engine/xr/openxr/OpenXrHands.h"

#include <algorithm>

namespace engine::openxr {

// Starts from unavailable, so each early return leaves the feature off.
void OpenXrHands::Probe(XrInstance instance, XrSystemId system, bool extensionEnabled) {
  available_ = false;
  if (!extensionEnabled) return;
  XrSystemHandTrackingPropertiesEXT hands{XR_TYPE_SYSTEM_HAND_TRACKING_PROPERTIES_EXT};
  XrSystemProperties props{XR_TYPE_SYSTEM_PROPERTIES};
  // The runtime fills a chained structure along with the main one.
  props.next = &hands;
  if (XR_FAILED(xrGetSystemProperties(instance, system, &props)) || !hands.supportsHandTracking) return;
  auto get = [&](const char* name, auto& fn) {
    // Extension functions are not exported by the loader and must be fetched by name.
    return XR_SUCCEEDED(xrGetInstanceProcAddr(instance, name, reinterpret_cast<PFN_xrVoidFunction*>(&fn))) && fn;
  };
  available_ = get("xrCreateHandTrackerEXT", create_) && get("xrDestroyHandTrackerEXT", destroy_) &&
               get("xrLocateHandJointsEXT", locate_);
}

void OpenXrHands::CreateTrackers(XrSession session) {
  if (!available_) return;
  for (int i = 0; i < 2; ++i) {
    XrHandTrackerCreateInfoEXT ci{XR_TYPE_HAND_TRACKER_CREATE_INFO_EXT};
    ci.hand = i == 0 ? XR_HAND_LEFT_EXT : XR_HAND_RIGHT_EXT;
    ci.handJointSet = XR_HAND_JOINT_SET_DEFAULT_EXT;
    // A hand that fails is left null and skipped by Read; the other still works.
    if (XR_FAILED(create_(session, &ci, &trackers_[i]))) trackers_[i] = XR_NULL_HANDLE;
  }
}

void OpenXrHands::Read(XrSpace base, XrTime time, XRFrameInput& out) {
  if (!available_ || time == 0) return;
  for (int i = 0; i < 2; ++i) {
    XRNodeState& n = out.nodes[i == 0 ? static_cast<int>(XRNode::LeftHand) : static_cast<int>(XRNode::RightHand)];
    if (n.valid || trackers_[i] == XR_NULL_HANDLE) continue;  // a controller in that hand wins
    std::array<XrHandJointLocationEXT, XR_HAND_JOINT_COUNT_EXT> joints{};
    XrHandJointLocationsEXT locations{XR_TYPE_HAND_JOINT_LOCATIONS_EXT};
    locations.jointCount = XR_HAND_JOINT_COUNT_EXT;
    locations.jointLocations = joints.data();
    XrHandJointsLocateInfoEXT li{XR_TYPE_HAND_JOINTS_LOCATE_INFO_EXT};
    li.baseSpace = base;
    li.time = time;
    if (XR_FAILED(locate_(trackers_[i], &li, &locations)) || !locations.isActive) continue;
    bool allTracked = true;
    // Joints are copied index for index, so XRHandJoint must keep OpenXR's joint order and its
    // count must not exceed the array above.
    for (int j = 0; j < kXRHandJointCount; ++j) {
      n.joints[j] = ToEngine(joints[j].pose);
      if (!(joints[j].locationFlags & XR_SPACE_LOCATION_POSITION_TRACKED_BIT)) allTracked = false;
    }
    n.valid = true;
    n.handTracked = true;
    n.positionTracked = true;
    n.jointsValid = true;
    n.name = i == 0 ? "Hand - Left" : "Hand - Right";
    n.confidence = allTracked ? XRTrackingConfidence::High : XRTrackingConfidence::Low;
    n.pose = n.joints[static_cast<int>(XRHandJoint::Palm)];
    n.pointerPose = {n.joints[static_cast<int>(XRHandJoint::IndexProximal)].position, n.pose.rotation};
    const Vector3 thumb = n.joints[static_cast<int>(XRHandJoint::ThumbTip)].position;
    const XRHandJoint tips[] = {XRHandJoint::IndexTip, XRHandJoint::MiddleTip, XRHandJoint::RingTip,
                                XRHandJoint::LittleTip};
    float strongest = 0;
    for (int f = 0; f < 4; ++f) {
      float d = (n.joints[static_cast<int>(tips[f])].position - thumb).magnitude();
      // Linear between the two distances, in metres: 0.0475 gives 0.0325 / 0.065 = 0.5, and the
      // clamp handles anything outside them.
      float s = std::clamp((kPinchNone - d) / (kPinchNone - kPinchFull), 0.0f, 1.0f);
      // Slot 0 is left for the thumb, so index to little take 1 to 4.
      n.pinchStrength[f + 1] = s;
      strongest = std::max(strongest, s);
    }
    n.pinchStrength[static_cast<int>(XRFinger::Thumb)] = strongest;  // the thumb pinches with any finger
  }
}

void OpenXrHands::DestroyTrackers() {
  for (XrHandTrackerEXT& t : trackers_)
    if (t != XR_NULL_HANDLE) {
      // destroy_ is set here, since trackers are made only after Probe succeeded.
      destroy_(t);
      t = XR_NULL_HANDLE;
    }
}

}  // namespace engine::openxr
