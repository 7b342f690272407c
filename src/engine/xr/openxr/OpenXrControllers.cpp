/*
 * Turns OpenXR controller input into the engine's per-hand node state. Create makes one action set
 * with actions shared by both hands and suggests bindings for a table of controller profiles;
 * Attach then ties the set to a session and makes a grip and an aim space per hand. Read syncs the
 * set each time it is called and fills the two hand nodes, falling back on the poses remembered in
 * seen_ when a controller cannot be located. The calls depend on that order, since bindings must
 * be suggested before the set is attached, and spaces belong to the session. In the arrays index 0
 * is left and 1 is right.
 */
#include "engine/xr/openxr/OpenXrControllers.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/Log.h"

namespace engine::openxr {

namespace {

// Converts text to the instance's path handle. The result code is not passed on; p starts as
// XR_NULL_PATH, so a caller never gets an uninitialised value.
XrPath Path(XrInstance instance, const char* text) {
  XrPath p = XR_NULL_PATH;
  xrStringToPath(instance, text, &p);
  return p;
}

// Creates one action in set that both hands share. hands must point to two paths, left then right.
// On failure error names the action and out must not be used.
bool MakeAction(XrActionSet set, XrPath* hands, const char* name, const char* localized, XrActionType type,
                XrAction& out, std::string& error) {
  XrActionCreateInfo info{XR_TYPE_ACTION_CREATE_INFO};
  // The braces above zero the rest of info, so copying at most the size less one leaves a
  // terminating zero even when a name is cut short.
  std::strncpy(info.actionName, name, XR_MAX_ACTION_NAME_SIZE - 1);
  std::strncpy(info.localizedActionName, localized, XR_MAX_LOCALIZED_ACTION_NAME_SIZE - 1);
  info.actionType = type;
  // Declaring both hands as subaction paths is what lets Read ask for the left and right state of
  // the same action separately, and Attach make one space per hand.
  info.countSubactionPaths = 2;
  info.subactionPaths = hands;
  XrResult r = xrCreateAction(set, &info, &out);
  if (XR_FAILED(r)) {
    error = std::string("xrCreateAction ") + name + ": " + ResultName(r);
    return false;
  }
  return true;
}

// Controller profiles that come with an extension.
constexpr const char* kPicoControllers = "XR_BD_controller_interaction";
// These strings serve both to pick extensions in Extensions and to gate profiles in Create, so the
// two stay in step.
constexpr const char* kFocus3Controllers = "XR_HTC_vive_focus3_controller_interaction";

}  // namespace

// Keeps the known controller extensions found in offered, in the order of the list below rather
// than the runtime's. The pointers returned refer to the constants above, not to offered, so they
// stay valid after offered is gone.
std::vector<const char*> OpenXrControllers::Extensions(const std::vector<std::string>& offered) {
  std::vector<const char*> out;
  for (const char* e : {kPicoControllers, kFocus3Controllers})
    for (const std::string& o : offered)
      if (o == e) out.push_back(e);
  return out;
}

// Makes the set, then the hand paths, the actions and at last the suggestions, each step using
// handles from the one before. After a failure the handles made so far stay in the members, and
// Destroy releases the set with its actions.
bool OpenXrControllers::Create(XrInstance instance, const std::vector<std::string>& enabled, std::string& error) {
  instance_ = instance;
  XrActionSetCreateInfo si{XR_TYPE_ACTION_SET_CREATE_INFO};
  // OpenXR accepts only lower-case path characters in actionSetName, while the localized name is
  // free text that a runtime may show to the player.
  std::strcpy(si.actionSetName, "morvel");
  std::strcpy(si.localizedActionSetName, "Player");
  si.priority = 0;
  XrResult r = xrCreateActionSet(instance, &si, &set_);
  if (XR_FAILED(r)) {
    error = "xrCreateActionSet: " + ResultName(r);
    return false;
  }
  // Left must come first: Attach and Read pair index 0 with the left hand's spaces and node. The
  // paths are also needed before any action is made, as MakeAction passes them on.
  hands_ = {Path(instance, "/user/hand/left"), Path(instance, "/user/hand/right")};
  XrPath* h = hands_.data();
  // The chain stops at the first action that fails, so error describes that one.
  if (!MakeAction(set_, h, "trigger", "Trigger", XR_ACTION_TYPE_FLOAT_INPUT, trigger_, error) ||
      !MakeAction(set_, h, "grip", "Grip", XR_ACTION_TYPE_FLOAT_INPUT, grip_, error) ||
      !MakeAction(set_, h, "primary", "Primary button", XR_ACTION_TYPE_BOOLEAN_INPUT, primary_, error) ||
      !MakeAction(set_, h, "secondary", "Secondary button", XR_ACTION_TYPE_BOOLEAN_INPUT, secondary_, error) ||
      !MakeAction(set_, h, "menu", "Menu", XR_ACTION_TYPE_BOOLEAN_INPUT, menu_, error) ||
      !MakeAction(set_, h, "stick", "Thumbstick or touchpad", XR_ACTION_TYPE_VECTOR2F_INPUT, stick_, error) ||
      !MakeAction(set_, h, "stick_click", "Thumbstick click", XR_ACTION_TYPE_BOOLEAN_INPUT, stickClick_, error) ||
      !MakeAction(set_, h, "stick_touch", "Thumbstick touch", XR_ACTION_TYPE_BOOLEAN_INPUT, stickTouch_, error) ||
      !MakeAction(set_, h, "grip_pose", "Grip pose", XR_ACTION_TYPE_POSE_INPUT, gripPose_, error) ||
      !MakeAction(set_, h, "aim_pose", "Aim pose", XR_ACTION_TYPE_POSE_INPUT, aimPose_, error))
    return false;

  // One row of the table below: a profile path, pairs of action and input path, and the extension
  // it needs. The pairs copy the action handles, so rows can be built only once the actions exist.
  struct Profile {
    const char* path;
    std::vector<std::pair<XrAction, const char*>> bindings;
    const char* extension = nullptr;  // none: a core profile
  };
  // The face buttons, trigger, grip, stick and poses of a two-stick controller pair (touch-like).
  auto touchLike = [&](const char* grip, bool leftMenu, bool rightMenu) {
    // The face buttons differ by hand: primary is X on the left and A on the right, secondary is Y
    // on the left and B on the right.
    std::vector<std::pair<XrAction, const char*>> b = {
        {trigger_, "/user/hand/left/input/trigger/value"}, {trigger_, "/user/hand/right/input/trigger/value"},
        {primary_, "/user/hand/left/input/x/click"}, {primary_, "/user/hand/right/input/a/click"},
        {secondary_, "/user/hand/left/input/y/click"}, {secondary_, "/user/hand/right/input/b/click"},
        {stick_, "/user/hand/left/input/thumbstick"}, {stick_, "/user/hand/right/input/thumbstick"},
        {stickClick_, "/user/hand/left/input/thumbstick/click"}, {stickClick_, "/user/hand/right/input/thumbstick/click"},
        {stickTouch_, "/user/hand/left/input/thumbstick/touch"}, {stickTouch_, "/user/hand/right/input/thumbstick/touch"},
        {gripPose_, "/user/hand/left/input/grip/pose"}, {gripPose_, "/user/hand/right/input/grip/pose"},
        {aimPose_, "/user/hand/left/input/aim/pose"}, {aimPose_, "/user/hand/right/input/aim/pose"}};
    // Wrapping grip in a std::string compares the text; comparing two char pointers would compare
    // addresses.
    if (std::string(grip) == "value") {
      b.push_back({grip_, "/user/hand/left/input/squeeze/value"});
      b.push_back({grip_, "/user/hand/right/input/squeeze/value"});
    } else {
      // grip_ is a float action, and OpenXR converts a click bound to one into 0 or 1, so Read
      // needs no special case for controllers without an analogue squeeze.
      b.push_back({grip_, "/user/hand/left/input/squeeze/click"});
      b.push_back({grip_, "/user/hand/right/input/squeeze/click"});
    }
    // A runtime can refuse a whole profile over one path it does not support, so the menu button
    // is bound just on the sides the caller names.
    if (leftMenu) b.push_back({menu_, "/user/hand/left/input/menu/click"});
    if (rightMenu) b.push_back({menu_, "/user/hand/right/input/menu/click"});
    return b;
  };
  // Every row binds both poses for both hands, because Read counts a hand as present only while
  // its grip pose is active. Other actions may be left out: one with no binding stays inactive and
  // reads as 0 or false. Controls are mapped to the nearest action where a device lacks one, so
  // the Go remote's back button is secondary, the Mixed Reality trackpad click is primary, and the
  // simple profile's select is the trigger.
  const std::vector<Profile> profiles = {
      {"/interaction_profiles/oculus/touch_controller",
       {{trigger_, "/user/hand/left/input/trigger/value"}, {trigger_, "/user/hand/right/input/trigger/value"},
        {grip_, "/user/hand/left/input/squeeze/value"}, {grip_, "/user/hand/right/input/squeeze/value"},
        {primary_, "/user/hand/left/input/x/click"}, {primary_, "/user/hand/right/input/a/click"},
        {secondary_, "/user/hand/left/input/y/click"}, {secondary_, "/user/hand/right/input/b/click"},
        {menu_, "/user/hand/left/input/menu/click"},
        {stick_, "/user/hand/left/input/thumbstick"}, {stick_, "/user/hand/right/input/thumbstick"},
        {stickClick_, "/user/hand/left/input/thumbstick/click"},
        {stickClick_, "/user/hand/right/input/thumbstick/click"},
        {stickTouch_, "/user/hand/left/input/thumbstick/touch"},
        {stickTouch_, "/user/hand/right/input/thumbstick/touch"},
        {gripPose_, "/user/hand/left/input/grip/pose"}, {gripPose_, "/user/hand/right/input/grip/pose"},
        {aimPose_, "/user/hand/left/input/aim/pose"}, {aimPose_, "/user/hand/right/input/aim/pose"}}},
      {"/interaction_profiles/oculus/go_controller",
       {{trigger_, "/user/hand/left/input/trigger/click"}, {trigger_, "/user/hand/right/input/trigger/click"},
        {secondary_, "/user/hand/left/input/back/click"}, {secondary_, "/user/hand/right/input/back/click"},
        {stick_, "/user/hand/left/input/trackpad"}, {stick_, "/user/hand/right/input/trackpad"},
        {stickClick_, "/user/hand/left/input/trackpad/click"},
        {stickClick_, "/user/hand/right/input/trackpad/click"},
        {stickTouch_, "/user/hand/left/input/trackpad/touch"},
        {stickTouch_, "/user/hand/right/input/trackpad/touch"},
        {gripPose_, "/user/hand/left/input/grip/pose"}, {gripPose_, "/user/hand/right/input/grip/pose"},
        {aimPose_, "/user/hand/left/input/aim/pose"}, {aimPose_, "/user/hand/right/input/aim/pose"}}},
      {"/interaction_profiles/htc/vive_controller",
       {{trigger_, "/user/hand/left/input/trigger/value"}, {trigger_, "/user/hand/right/input/trigger/value"},
        {grip_, "/user/hand/left/input/squeeze/click"}, {grip_, "/user/hand/right/input/squeeze/click"},
        {menu_, "/user/hand/left/input/menu/click"}, {menu_, "/user/hand/right/input/menu/click"},
        {stick_, "/user/hand/left/input/trackpad"}, {stick_, "/user/hand/right/input/trackpad"},
        {stickClick_, "/user/hand/left/input/trackpad/click"},
        {stickClick_, "/user/hand/right/input/trackpad/click"},
        {stickTouch_, "/user/hand/left/input/trackpad/touch"},
        {stickTouch_, "/user/hand/right/input/trackpad/touch"},
        {gripPose_, "/user/hand/left/input/grip/pose"}, {gripPose_, "/user/hand/right/input/grip/pose"},
        {aimPose_, "/user/hand/left/input/aim/pose"}, {aimPose_, "/user/hand/right/input/aim/pose"}}},
      // Pico 4 and Neo 3 controllers.
      {"/interaction_profiles/bytedance/pico4_controller", touchLike("value", true, false), kPicoControllers},
      {"/interaction_profiles/bytedance/pico_neo3_controller", touchLike("value", true, true), kPicoControllers},
      // Vive Focus 3 (the Wave headsets').
      {"/interaction_profiles/htc/vive_focus3_controller", touchLike("click", true, false), kFocus3Controllers},
      // Desktop headsets: Index (no menu button for applications) and Mixed Reality controllers.
      {"/interaction_profiles/valve/index_controller",
       {{trigger_, "/user/hand/left/input/trigger/value"}, {trigger_, "/user/hand/right/input/trigger/value"},
        {grip_, "/user/hand/left/input/squeeze/value"}, {grip_, "/user/hand/right/input/squeeze/value"},
        {primary_, "/user/hand/left/input/a/click"}, {primary_, "/user/hand/right/input/a/click"},
        {secondary_, "/user/hand/left/input/b/click"}, {secondary_, "/user/hand/right/input/b/click"},
        {stick_, "/user/hand/left/input/thumbstick"}, {stick_, "/user/hand/right/input/thumbstick"},
        {stickClick_, "/user/hand/left/input/thumbstick/click"}, {stickClick_, "/user/hand/right/input/thumbstick/click"},
        {stickTouch_, "/user/hand/left/input/thumbstick/touch"}, {stickTouch_, "/user/hand/right/input/thumbstick/touch"},
        {gripPose_, "/user/hand/left/input/grip/pose"}, {gripPose_, "/user/hand/right/input/grip/pose"},
        {aimPose_, "/user/hand/left/input/aim/pose"}, {aimPose_, "/user/hand/right/input/aim/pose"}}},
      {"/interaction_profiles/microsoft/motion_controller",
       {{trigger_, "/user/hand/left/input/trigger/value"}, {trigger_, "/user/hand/right/input/trigger/value"},
        {grip_, "/user/hand/left/input/squeeze/click"}, {grip_, "/user/hand/right/input/squeeze/click"},
        {menu_, "/user/hand/left/input/menu/click"}, {menu_, "/user/hand/right/input/menu/click"},
        {stick_, "/user/hand/left/input/thumbstick"}, {stick_, "/user/hand/right/input/thumbstick"},
        {stickClick_, "/user/hand/left/input/thumbstick/click"}, {stickClick_, "/user/hand/right/input/thumbstick/click"},
        {primary_, "/user/hand/left/input/trackpad/click"}, {primary_, "/user/hand/right/input/trackpad/click"},
        {stickTouch_, "/user/hand/left/input/trackpad/touch"}, {stickTouch_, "/user/hand/right/input/trackpad/touch"},
        {gripPose_, "/user/hand/left/input/grip/pose"}, {gripPose_, "/user/hand/right/input/grip/pose"},
        {aimPose_, "/user/hand/left/input/aim/pose"}, {aimPose_, "/user/hand/right/input/aim/pose"}}},
      {"/interaction_profiles/khr/simple_controller",
       {{trigger_, "/user/hand/left/input/select/click"}, {trigger_, "/user/hand/right/input/select/click"},
        {menu_, "/user/hand/left/input/menu/click"}, {menu_, "/user/hand/right/input/menu/click"},
        {gripPose_, "/user/hand/left/input/grip/pose"}, {gripPose_, "/user/hand/right/input/grip/pose"},
        {aimPose_, "/user/hand/left/input/aim/pose"}, {aimPose_, "/user/hand/right/input/aim/pose"}}},
  };
  // Counts the profiles the runtime takes. One refusal is normal, as runtimes know different
  // controllers, so it is logged and the loop goes on.
  int accepted = 0;
  for (const auto& p : profiles) {
    // Suggesting a profile whose extension was not enabled at instance creation would be refused,
    // so it is passed over without a log line.
    if (p.extension && std::find(enabled.begin(), enabled.end(), p.extension) == enabled.end()) continue;
    // Must live until the suggest call below, since s holds just a pointer to its data.
    std::vector<XrActionSuggestedBinding> b;
    for (const auto& [action, path] : p.bindings) b.push_back({action, Path(instance, path)});
    XrInteractionProfileSuggestedBinding s{XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING};
    s.interactionProfile = Path(instance, p.path);
    s.countSuggestedBindings = static_cast<uint32_t>(b.size());
    s.suggestedBindings = b.data();
    // Each call covers one complete profile, and the runtime takes or refuses it as a whole.
    // OpenXR rejects suggestions once the set is attached to a session, so this cannot be moved
    // into Attach.
    XrResult rr = xrSuggestInteractionProfileBindings(instance, &s);
    if (XR_SUCCEEDED(rr))
      ++accepted;
    else
      Log::Debug("OpenXR runtime refused the bindings of {}: {}", p.path, ResultName(rr));
  }
  // With no profile accepted, no control would ever be bound, so Create fails instead of leaving
  // controllers that stay silent.
  if (accepted == 0) {
    error = "the runtime accepted none of the controller profiles";
    return false;
  }
  return true;
}

// Needs a set made by Create. OpenXR allows a session one attach call, and attaching freezes the
// set, so a new action must be added in Create. If a space fails, those already made stay in the
// arrays for DestroySpaces.
bool OpenXrControllers::Attach(XrSession session, std::string& error) {
  XrSessionActionSetsAttachInfo ai{XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO};
  ai.countActionSets = 1;
  ai.actionSets = &set_;
  XrResult r = xrAttachSessionActionSets(session, &ai);
  if (XR_FAILED(r)) {
    error = "xrAttachSessionActionSets: " + ResultName(r);
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    XrActionSpaceCreateInfo ci{XR_TYPE_ACTION_SPACE_CREATE_INFO};
    // Narrows the shared pose action to one hand; the space then follows that hand's controller.
    ci.subactionPath = hands_[i];
    // The braces zero the pose, and an all-zero quaternion is not a rotation. Setting w to 1 makes
    // it the identity, so the space sits exactly on the action's pose.
    ci.poseInActionSpace.orientation.w = 1;
    ci.action = gripPose_;
    if (XR_FAILED(r = xrCreateActionSpace(session, &ci, &gripSpaces_[i]))) {
      error = "xrCreateActionSpace: " + ResultName(r);
      return false;
    }
    // The hand and the identity offset are kept from the grip space; just the action changes.
    ci.action = aimPose_;
    if (XR_FAILED(r = xrCreateActionSpace(session, &ci, &aimSpaces_[i]))) {
      error = "xrCreateActionSpace: " + ResultName(r);
      return false;
    }
  }
  return true;
}

// Fills the two hand nodes of out. It syncs first, because the state calls return the snapshot
// taken by the latest xrSyncActions. Buttons and axes are read for a hand whose grip pose is
// active, and poses as well unless time is 0.
void OpenXrControllers::Read(XrSession session, XrSpace base, XrTime time, XRFrameInput& out) {
  // The null path activates the set for both hands at once.
  XrActiveActionSet active{set_, XR_NULL_PATH};
  XrActionsSyncInfo sync{XR_TYPE_ACTIONS_SYNC_INFO};
  sync.countActiveActionSets = 1;
  sync.activeActionSets = &active;
  // After a failed sync neither hand node is written, so out keeps what the caller put there.
  if (XR_FAILED(xrSyncActions(session, &sync))) return;  // not focused: no input this frame
  for (int i = 0; i < 2; ++i) {
    XRNodeState& n = out.nodes[i == 0 ? static_cast<int>(XRNode::LeftHand) : static_cast<int>(XRNode::RightHand)];
    XrActionStateGetInfo gi{XR_TYPE_ACTION_STATE_GET_INFO};
    gi.subactionPath = hands_[i];
    // Both lambdas reuse gi, which already carries this hand's path, and overwrite its action. A
    // failed call or an inactive action reads as not held.
    auto boolean = [&](XrAction a) {
      gi.action = a;
      XrActionStateBoolean s{XR_TYPE_ACTION_STATE_BOOLEAN};
      return XR_SUCCEEDED(xrGetActionStateBoolean(session, &gi, &s)) && s.isActive && s.currentState;
    };
    // The conditional covers the whole && test, so a failed call or an inactive action gives 0.
    auto value = [&](XrAction a) {
      gi.action = a;
      XrActionStateFloat s{XR_TYPE_ACTION_STATE_FLOAT};
      return XR_SUCCEEDED(xrGetActionStateFloat(session, &gi, &s)) && s.isActive ? s.currentState : 0.0f;
    };
    gi.action = gripPose_;
    XrActionStatePose pose{XR_TYPE_ACTION_STATE_POSE};
    // The grip pose stands for the controller's presence in this hand.
    bool active = XR_SUCCEEDED(xrGetActionStatePose(session, &gi, &pose)) && pose.isActive;
    // This is written for an absent controller too, so OpenXrHands::Read has to run afterwards: it
    // fills just the hands left invalid here, and in the reverse order this line would clear a
    // tracked hand.
    n.valid = active;
    if (!active) continue;
    n.name = i == 0 ? "OpenXR Controller - Left" : "OpenXR Controller - Right";
    n.trigger = value(trigger_);
    n.grip = value(grip_);
    // Trigger and grip have no boolean action of their own; the held state comes from the value,
    // and a value equal to the threshold does not count as pressed.
    n.buttons.set(static_cast<size_t>(XRButton::Trigger), n.trigger > kXRPressThreshold);
    n.buttons.set(static_cast<size_t>(XRButton::Grip), n.grip > kXRPressThreshold);
    n.buttons.set(static_cast<size_t>(XRButton::Primary), boolean(primary_));
    n.buttons.set(static_cast<size_t>(XRButton::Secondary), boolean(secondary_));
    n.buttons.set(static_cast<size_t>(XRButton::Menu), boolean(menu_));
    n.buttons.set(static_cast<size_t>(XRButton::Primary2DAxisClick), boolean(stickClick_));
    n.buttons.set(static_cast<size_t>(XRButton::Primary2DAxisTouch), boolean(stickTouch_));
    gi.action = stick_;
    XrActionStateVector2f v{XR_TYPE_ACTION_STATE_VECTOR2F};
    if (XR_SUCCEEDED(xrGetActionStateVector2f(session, &gi, &v)) && v.isActive)
      n.primary2DAxis = Vector2(v.currentState.x, v.currentState.y);
    // There is no time to locate the spaces at, so the pose fields are left alone while the
    // buttons read above still count.
    if (time == 0) continue;
    // A controller the headset lost sight of stays where it was last seen (what a runtime leaves
    // unlocated is not a place: read as one it would drop the pointer to the floor's origin).
    XrSpaceLocation loc{XR_TYPE_SPACE_LOCATION};
    constexpr XrSpaceLocationFlags kOrientation = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT;
    constexpr XrSpaceLocationFlags kPosition = XR_SPACE_LOCATION_POSITION_VALID_BIT;
    Seen& seen = seen_[i];
    // Start from the last known grip pose, which is a default XRPose until the first location
    // succeeds.
    n.pose = seen.grip;
    // An orientation is required, a position is not. With the orientation bit alone, as for a
    // remote that only senses rotation, the rotation is updated and the position stays the last
    // one seen. Without it nothing here changes.
    if (XR_SUCCEEDED(xrLocateSpace(gripSpaces_[i], base, time, &loc)) && (loc.locationFlags & kOrientation)) {
      const XRPose located = ToEngine(loc.pose);
      n.pose.rotation = located.rotation;
      if (loc.locationFlags & kPosition) n.pose.position = located.position;
      // Valid and tracked differ: a runtime may report a valid position that it merely estimates,
      // and that one is used but not marked as tracked.
      n.positionTracked = (loc.locationFlags & XR_SPACE_LOCATION_POSITION_TRACKED_BIT) != 0;
      seen.grip = n.pose;
    }
    // Before an aim pose has been located once, the pointer follows the grip, so it never starts
    // from an unset pose.
    n.pointerPose = seen.aimed ? seen.aim : n.pose;
    // Reset so that the flags and pose of the grip lookup cannot pass for those of the aim.
    loc = XrSpaceLocation{XR_TYPE_SPACE_LOCATION};
    if (XR_SUCCEEDED(xrLocateSpace(aimSpaces_[i], base, time, &loc)) && (loc.locationFlags & kOrientation)) {
      const XRPose located = ToEngine(loc.pose);
      n.pointerPose.rotation = located.rotation;
      // Without an aim position the ray starts at this frame's grip position, not at the older aim
      // position, so it stays with the controller.
      n.pointerPose.position = (loc.locationFlags & kPosition) ? located.position : n.pose.position;
      seen.aim = n.pointerPose;
      seen.aimed = true;
    }
    // Rests on the grip's tracked flag; the aim lookup does not affect it.
    n.confidence = n.positionTracked ? XRTrackingConfidence::High : XRTrackingConfidence::Low;
  }
}

// Ends what Attach made, so it belongs before the session goes. The remembered poses are dropped
// too, or a later session would start from places seen in this one. Nulling each handle makes a
// second call harmless.
void OpenXrControllers::DestroySpaces() {
  seen_ = {};
  for (auto* spaces : {&gripSpaces_, &aimSpaces_})
    for (XrSpace& s : *spaces)
      if (s != XR_NULL_HANDLE) {
        xrDestroySpace(s);
        s = XR_NULL_HANDLE;
      }
}

// Spaces go first, as they were made from the set's pose actions.
void OpenXrControllers::Destroy() {
  DestroySpaces();
  // Destroying the set destroys its actions.
  if (set_ != XR_NULL_HANDLE) xrDestroyActionSet(set_);
  // Nulled so that calling Destroy again does not destroy the set twice.
  set_ = XR_NULL_HANDLE;
}

}  // namespace engine::openxr
