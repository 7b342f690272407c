// A fake OpenXR runtime for the tests: just the calls the player's OpenXR backend makes, with
// scripted head and controller poses, inputs and session state changes, and a copy of every
// swapchain image the application releases.
// As strict as a real runtime where the player could get it wrong: the session goes past READY
// only as the application runs frames (SYNCHRONIZED at its first xrWaitFrame, VISIBLE and then
// FOCUSED as frames are ended); xrBeginFrame needs an xrWaitFrame, xrEndFrame an xrBeginFrame and
// a display time the runtime predicted; swapchain images are acquired, waited and released in
// order; locations are given in the base space asked for (scripted poses are in STAGE space, the
// floor; LOCAL's origin is at the eye height the session started with); each eye reports the
// asymmetric field of view of a typical standalone headset. It records what each frame submitted
// (per view: pose and field of view; the layer's space; each swapchain's format). The loader reaches it through its manifest
// (XR_RUNTIME_JSON) and the loader-runtime negotiation entry point below; tests drive it through
// FakeOpenXrControl.h. Single-threaded, like the backend.
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>

#define XR_USE_GRAPHICS_API_OPENGL
#define XR_USE_PLATFORM_XLIB
#define XR_USE_PLATFORM_EGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/FakeOpenXrControl.h"

// C linkage keeps the names unmangled and default visibility keeps them in the dynamic symbol
// table, so the loader and dlsym can find them by plain name.
#define FAKEXR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Controller extensions offered (their interaction profiles exist only once enabled).
constexpr const char* kPicoControllers = "XR_BD_controller_interaction";
constexpr const char* kFocus3Controllers = "XR_HTC_vive_focus3_controller_interaction";

// The loader-runtime negotiation ABI (loader interface version 1).
enum LoaderInterfaceStruct { kUninitialized = 0, kLoaderInfo = 1, kApiLayerRequest = 2, kRuntimeRequest = 3 };
// The loader fills this and passes it by pointer, so the order and types of the fields are a
// binary contract and must not be rearranged.
struct NegotiateLoaderInfo {
  LoaderInterfaceStruct structType;
  uint32_t structVersion;
  size_t structSize;
  uint32_t minInterfaceVersion;
  uint32_t maxInterfaceVersion;
  XrVersion minApiVersion;
  XrVersion maxApiVersion;
};
// The loader owns this one too: it sets the first three fields, and the negotiation function
// writes the last three.
struct NegotiateRuntimeRequest {
  LoaderInterfaceStruct structType;
  uint32_t structVersion;
  size_t structSize;
  uint32_t runtimeInterfaceVersion;
  XrVersion runtimeApiVersion;
  PFN_xrGetInstanceProcAddr getInstanceProcAddr;
};

// A position in metres and a unit quaternion in x, y, z, w order. The default is the identity: no
// offset and no turn.
struct Pose {
  float p[3] = {0, 0, 0};
  float q[4] = {0, 0, 0, 1};
};

struct Action {
  XrActionType type;
  std::vector<XrPath> subactions;
};

// Covers both kinds of space. With reference set, type decides the origin; otherwise action and
// subaction name the input source whose scripted pose is looked up at each locate.
struct Space {
  bool reference = false;
  XrReferenceSpaceType type = XR_REFERENCE_SPACE_TYPE_LOCAL;
  uint64_t action = 0;
  XrPath subaction = XR_NULL_PATH;
  Pose offset;  // poseInReferenceSpace / poseInActionSpace
};

// Where LOCAL's origin sits in STAGE space: the head's height when the session began.
constexpr float kLocalOriginHeight = 1.6f;
// A typical standalone headset's eyes (radians): 54 degrees outward, 40 inward, 44 up, 50 down.
constexpr XrFovf kFov[2] = {{-0.942478f, 0.698132f, 0.767945f, -0.872665f},
                            {-0.698132f, 0.942478f, 0.767945f, -0.872665f}};

// One swapchain and its place in the acquire, wait, release cycle. order is its creation number
// since the last reset; it keys the kept images and formats, which therefore outlive the swapchain
// itself.
struct Swapchain {
  int order = 0;
  int width = 0, height = 0;
  int64_t format = 0;
  std::vector<GLuint> textures;
  uint32_t next = 0;
  // The index of the image the application holds, or -1 when it holds none.
  int acquired = -1;
  bool waited = false;
};

// Tightly packed RGBA, four bytes per pixel, with the bottom row first as GL returns it.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

struct SubmittedView {
  XrPosef pose;
  XrFovf fov;
  uint64_t swapchain;
};

// Joint positions are in STAGE space, three floats per joint: 26 joints make 78 floats, and joint
// j starts at j * 3.
struct Hand {
  bool active = false;
  bool tracked = true;
  std::vector<float> positions = std::vector<float>(XR_HAND_JOINT_COUNT_EXT * 3, 0.0f);
};

// The whole state of the runtime. Handles are numbers drawn from one counter, so two objects never
// share one whatever their kind, and the maps below turn a number back into its object.
struct Runtime {
  Hand hands[2];
  std::map<uint64_t, int> trackers;  // tracker -> hand index
  std::vector<std::string> paths;  // XrPath n is paths[n - 1]
  // Starts at 1 because 0 is the null handle and also marks the absence of a session.
  uint64_t nextHandle = 1;
  int liveInstances = 0;
  bool failInstance = false;
  uint64_t session = 0;
  XrSessionState state = XR_SESSION_STATE_UNKNOWN;
  // State changes waiting to be polled. A queued state takes effect only when PollEvent hands it
  // to the application, so the runtime never runs ahead of what the application has been told.
  std::deque<XrSessionState> pending;
  std::map<uint64_t, Action> actions;
  std::map<uint64_t, std::vector<uint64_t>> setActions;
  // profile path -> action -> binding paths
  std::map<std::string, std::map<uint64_t, std::vector<std::string>>> bindings;
  std::string profile = "/interaction_profiles/oculus/touch_controller";
  std::set<std::string> enabledExtensions;
  std::map<std::string, bool> connected{{"/user/hand/left", true}, {"/user/hand/right", true}};
  std::map<std::string, bool> tracked{{"/user/hand/left", true}, {"/user/hand/right", true}};
  std::map<std::string, bool> bools;
  std::map<std::string, float> floats;
  std::map<std::string, std::pair<float, float>> vec2s;
  std::map<std::string, Pose> poses;
  std::map<uint64_t, Space> spaces;
  std::map<uint64_t, Swapchain> swapchains;
  int swapchainsMade = 0;
  std::map<int, Image> images;
  int framesEnded = 0;
  int lastLayerViews = 0;
  bool sessionRunning = false;
  bool frameWaited = false, frameBegun = false;
  std::vector<XrTime> predicted;  // display times handed out and not yet ended
  int callOrderErrors = 0;
  std::vector<SubmittedView> submitted;
  // The out-of-range value means that no projection layer has been submitted since the last reset.
  XrReferenceSpaceType submittedSpace = XR_REFERENCE_SPACE_TYPE_MAX_ENUM;
  std::map<int, int64_t> formats;  // swapchain order -> format
  bool stageSupported = true;
  int failSwapchainWaits = 0;
  XrVersion minGl = XR_MAKE_VERSION(3, 3, 0);
  XrTime lastLocateTime = 0, lastEndedTime = 0;
  std::streamoff inputRead = 0;  // how far MORVEL_XR_INPUT has been read
  std::string shotPath;          // where the next frame's eye images go (scripted "shot PATH")
  // In nanoseconds. It starts above zero because the locate calls reject times of zero or less.
  XrTime time = 1000000;
  std::string binding;
  void* boundContext = nullptr;
};

// Built on first use and shared by the OpenXR entry points and the test controls, which is how a
// scripted value reaches the application.
Runtime& R() {
  static Runtime r;
  return r;
}

// Handles are opaque pointers in the 64-bit OpenXR headers. The number itself is stored in the
// pointer, which must never be dereferenced; Id reverses this.
template <typename H>
H Handle(uint64_t v) {
  return reinterpret_cast<H>(static_cast<uintptr_t>(v));
}
template <typename H>
uint64_t Id(H h) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h));
}

// Paths are numbered from 1, so path 3 is paths[2]. The null path and unknown numbers give an
// empty string, which Sources takes to mean no restriction to one hand.
std::string PathText(XrPath p) {
  auto& r = R();
  return p >= 1 && p <= r.paths.size() ? r.paths[p - 1] : std::string();
}

void Queue(XrSessionState s) { R().pending.push_back(s); }

// Gates all input: without focus, actions read as inactive, action spaces stay unlocated and hands
// are reported inactive.
bool Focused() { return R().session != 0 && R().state == XR_SESSION_STATE_FOCUSED; }

// The bindings of an action for the current profile under one hand.
std::vector<std::string> Sources(uint64_t action, XrPath subaction) {
  auto& r = R();
  std::vector<std::string> out;
  auto p = r.bindings.find(r.profile);
  if (p == r.bindings.end()) return out;
  auto a = p->second.find(action);
  if (a == p->second.end()) return out;
  // The slash added to the hand path makes the match end at a whole path component. Without a
  // subaction path, all bindings of the action are kept.
  std::string hand = PathText(subaction);
  for (const auto& b : a->second)
    if (hand.empty() || b.rfind(hand + "/", 0) == 0) out.push_back(b);
  return out;
}

// A source under neither hand path counts as connected.
bool HandConnected(const std::string& source) {
  for (const auto& [hand, on] : R().connected)
    if (source.rfind(hand + "/", 0) == 0) return on;
  return true;
}

// A connected controller the headset cannot see: its actions stay active, its poses unlocated.
bool HandTracked(const std::string& source) {
  for (const auto& [hand, on] : R().tracked)
    if (source.rfind(hand + "/", 0) == 0) return on;
  return true;
}

// Rotates v by unit quaternion q.
void Rotate(const float q[4], const float v[3], float out[3]) {
  // Computes t = 2(q × v) and then v + w·t + q × t, which avoids building a matrix. A quarter turn
  // about Y, q = (0, 0.7071, 0, 0.7071), applied to forward (0, 0, -1) gives t = (-1.414, 0, 0)
  // and the result (-1, 0, 0), which is to the left.
  float x = q[0], y = q[1], z = q[2], w = q[3];
  float tx = 2 * (y * v[2] - z * v[1]), ty = 2 * (z * v[0] - x * v[2]), tz = 2 * (x * v[1] - y * v[0]);
  out[0] = v[0] + w * tx + (y * tz - z * ty);
  out[1] = v[1] + w * ty + (z * tx - x * tz);
  out[2] = v[2] + w * tz + (x * ty - y * tx);
}

Pose Compose(const Pose& a, const Pose& b) {  // a then b in a's frame
  Pose out;
  float rp[3];
  Rotate(a.q, b.p, rp);
  // The offset of b is turned into a's frame before it is added, so the order of the arguments
  // matters. The orientation is the quaternion product a.q times b.q.
  for (int k = 0; k < 3; ++k) out.p[k] = a.p[k] + rp[k];
  const float *q1 = a.q, *q2 = b.q;
  out.q[0] = q1[3] * q2[0] + q1[0] * q2[3] + q1[1] * q2[2] - q1[2] * q2[1];
  out.q[1] = q1[3] * q2[1] - q1[0] * q2[2] + q1[1] * q2[3] + q1[2] * q2[0];
  out.q[2] = q1[3] * q2[2] + q1[0] * q2[1] - q1[1] * q2[0] + q1[2] * q2[3];
  out.q[3] = q1[3] * q2[3] - q1[0] * q2[0] - q1[1] * q2[1] - q1[2] * q2[2];
  return out;
}

// The conjugate equals the inverse only for unit quaternions, so scripted orientations must be
// normalised. The position is negated and then turned back: an unrotated pose at (0, 1.6, 0)
// becomes (0, -1.6, 0).
Pose Inverse(const Pose& a) {
  Pose out;
  out.q[0] = -a.q[0], out.q[1] = -a.q[1], out.q[2] = -a.q[2], out.q[3] = a.q[3];
  float neg[3] = {-a.p[0], -a.p[1], -a.p[2]};
  Rotate(out.q, neg, out.p);
  return out;
}

Pose FromXr(const XrPosef& x) {
  Pose p;
  p.p[0] = x.position.x, p.p[1] = x.position.y, p.p[2] = x.position.z;
  p.q[0] = x.orientation.x, p.q[1] = x.orientation.y, p.q[2] = x.orientation.z, p.q[3] = x.orientation.w;
  return p;
}

XrPosef ToXr(const Pose& p) {
  XrPosef x;
  x.position = {p.p[0], p.p[1], p.p[2]};
  x.orientation = {p.q[0], p.q[1], p.q[2], p.q[3]};
  return x;
}

// Unscripted, the wearer stands at the origin, looking ahead, eyes 1.6 m above the floor.
Pose Head() {
  auto it = R().poses.find("/user/head");
  if (it != R().poses.end()) return it->second;
  Pose standing;
  standing.p[1] = kLocalOriginHeight;
  return standing;
}

// A reference space's origin in STAGE space (VIEW: the head).
Pose ReferenceOrigin(const Space& s) {
  Pose natural;
  // STAGE matches neither test and keeps the identity, since it is the frame in which everything
  // is scripted.
  if (s.type == XR_REFERENCE_SPACE_TYPE_LOCAL) natural.p[1] = kLocalOriginHeight;
  if (s.type == XR_REFERENCE_SPACE_TYPE_VIEW) natural = Head();
  return Compose(natural, s.offset);
}

// Stage-space pose p seen from base space id; false for an unknown base or one that is not a
// reference space (the backend only ever locates in those).
bool InBase(uint64_t base, const Pose& p, Pose& out) {
  auto it = R().spaces.find(base);
  if (it == R().spaces.end() || !it->second.reference) return false;
  // Undoes the base's own placement. A head at y = 1.6 in STAGE, seen from LOCAL with no offset,
  // comes out at y = 0.
  out = Compose(Inverse(ReferenceOrigin(it->second)), p);
  return true;
}

// Scripted input from another process or from the program's own input script: lines appended to
// the file MORVEL_XR_INPUT ("pose PATH px py pz qx qy qz qw", "float PATH v", "bool PATH v",
// "vec2 PATH x y", "connected HAND 0|1", "tracked HAND 0|1"), read as the frames go. A hand that
// is not connected reports every action inactive and its poses unlocated, as a runtime does for a
// controller out of reach; one not tracked stays active with its poses unlocated (out of the
// headset's sight).
void ReadScriptedInput() {
  // Picks up only what was appended since the last call. A missing variable or file is no error,
  // and unknown commands or lines with unreadable numbers are skipped without changing a value.
  auto& r = R();
  const char* path = std::getenv("MORVEL_XR_INPUT");
  if (!path || !*path) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  // Continues after the last complete line. A control reset does not rewind this position, so old
  // lines are not replayed in the next test.
  in.seekg(r.inputRead);
  std::string line;
  while (std::getline(in, line)) {
    // A line that ends at the end of the file has no newline yet. The saved position is left
    // before it, so the next call reads it again in full.
    if (in.eof()) break;  // a line still being written
    r.inputRead = in.tellg();
    std::istringstream words(line);
    std::string cmd, target;
    words >> cmd >> target;
    if (cmd == "pose") {
      Pose p;
      words >> p.p[0] >> p.p[1] >> p.p[2] >> p.q[0] >> p.q[1] >> p.q[2] >> p.q[3];
      // The stream is good only if all seven numbers were read, so a short line cannot leave a
      // half-filled pose behind.
      if (words) r.poses[target] = p;
    } else if (cmd == "float") {
      float v = 0;
      if (words >> v) r.floats[target] = v;
    } else if (cmd == "bool") {
      int v = 0;
      if (words >> v) r.bools[target] = v != 0;
    } else if (cmd == "vec2") {
      float x = 0, y = 0;
      // Values from the file are held within -1 to 1; fakexr_set_vec2 stores what it is given.
      if (words >> x >> y) r.vec2s[target] = {std::clamp(x, -1.0f, 1.0f), std::clamp(y, -1.0f, 1.0f)};
    } else if (cmd == "shot") {
      // Only remembers the path. EndFrame writes the pictures once both eyes have an image.
      r.shotPath = target;
    } else if (cmd == "connected") {
      int v = 0;
      if (words >> v) r.connected[target] = v != 0;
    } else if (cmd == "tracked") {
      int v = 0;
      if (words >> v) r.tracked[target] = v != 0;
    }
  }
}

// Counts the mistake for the tests as well as reporting it, so a wrong order is noticed even when
// the application ignores the result.
XrResult CallOrder() {
  ++R().callOrderErrors;
  return XR_ERROR_CALL_ORDER_INVALID;
}

// Must agree with the list given by EnumerateSwapchainFormats, or an advertised format would be
// refused at creation.
bool Offered(int64_t format) { return format == GL_SRGB8_ALPHA8 || format == GL_RGBA8; }

// What a compositor shows of a stored byte: sRGB images hold display values; linear ones are
// encoded for the display.
uint8_t Displayed(uint8_t stored, int64_t format) {
  if (format == GL_SRGB8_ALPHA8) return stored;
  // The standard sRGB curve, with its linear part near black. A stored 128 is 0.502, encodes to
  // about 0.737 and comes out as 188.
  float v = stored / 255.0f;
  float e = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
  return static_cast<uint8_t>(std::lround(std::fmin(1.0f, std::fmax(0.0f, e)) * 255));
}

// ---- the OpenXR calls ----

XrResult XRAPI_CALL EnumerateInstanceExtensionProperties(const char*, uint32_t capacity, uint32_t* count,
                                                         XrExtensionProperties* props) {
  const char* names[] = {XR_KHR_OPENGL_ENABLE_EXTENSION_NAME, XR_MNDX_EGL_ENABLE_EXTENSION_NAME,
                         XR_EXT_HAND_TRACKING_EXTENSION_NAME, kPicoControllers, kFocus3Controllers};
  constexpr uint32_t n = sizeof names / sizeof names[0];
  *count = n;
  // The usual OpenXR two-call pattern, repeated in the other enumerations: capacity 0 asks only
  // for the count, and a buffer that is too small is refused rather than partly filled.
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < n) return XR_ERROR_SIZE_INSUFFICIENT;
  for (uint32_t i = 0; i < n; ++i) {
    std::strncpy(props[i].extensionName, names[i], XR_MAX_EXTENSION_NAME_SIZE - 1);
    props[i].extensionVersion = 1;
  }
  return XR_SUCCESS;
}

XrResult XRAPI_CALL CreateInstance(const XrInstanceCreateInfo* info, XrInstance* instance) {
  auto& r = R();
  if (r.failInstance) return XR_ERROR_RUNTIME_FAILURE;
  // The list belongs to the newest instance. SuggestBindings consults it to decide which
  // controller profiles exist.
  r.enabledExtensions.clear();
  for (uint32_t i = 0; info && i < info->enabledExtensionCount; ++i) r.enabledExtensions.insert(info->enabledExtensionNames[i]);
  ++r.liveInstances;
  *instance = Handle<XrInstance>(r.nextHandle++);
  return XR_SUCCESS;
}

// Drops actions and bindings but keeps the path table, so path numbers handed out earlier keep
// their meaning for a later instance.
XrResult XRAPI_CALL DestroyInstance(XrInstance) {
  auto& r = R();
  if (r.liveInstances > 0) --r.liveInstances;
  r.actions.clear();
  r.setActions.clear();
  r.bindings.clear();
  return XR_SUCCESS;
}

XrResult XRAPI_CALL GetInstanceProperties(XrInstance, XrInstanceProperties* p) {
  p->runtimeVersion = XR_MAKE_VERSION(0, 1, 0);
  std::strcpy(p->runtimeName, "morvel fake runtime");
  return XR_SUCCESS;
}

XrResult XRAPI_CALL GetSystem(XrInstance, const XrSystemGetInfo* info, XrSystemId* id) {
  if (info->formFactor != XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY) return XR_ERROR_FORM_FACTOR_UNSUPPORTED;
  *id = 42;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL GetSystemProperties(XrInstance, XrSystemId, XrSystemProperties* p) {
  p->systemId = 42;
  std::strcpy(p->systemName, "Fake Headset");
  p->graphicsProperties.maxSwapchainImageWidth = 4096;
  p->graphicsProperties.maxSwapchainImageHeight = 4096;
  p->trackingProperties.orientationTracking = XR_TRUE;
  p->trackingProperties.positionTracking = XR_TRUE;
  // Hand tracking support is reported only to a caller that chained the matching structure to its
  // request.
  for (auto* next = static_cast<XrBaseOutStructure*>(p->next); next; next = next->next)
    if (next->type == XR_TYPE_SYSTEM_HAND_TRACKING_PROPERTIES_EXT)
      reinterpret_cast<XrSystemHandTrackingPropertiesEXT*>(next)->supportsHandTracking = XR_TRUE;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL CreateHandTracker(XrSession s, const XrHandTrackerCreateInfoEXT* info, XrHandTrackerEXT* out) {
  auto& r = R();
  if (Id(s) != r.session) return XR_ERROR_HANDLE_INVALID;
  uint64_t id = r.nextHandle++;
  // The tracker remembers just which hand it follows, so a later fakexr_set_hand shows through
  // trackers that already exist.
  r.trackers[id] = info->hand == XR_HAND_LEFT_EXT ? 0 : 1;
  *out = Handle<XrHandTrackerEXT>(id);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL DestroyHandTracker(XrHandTrackerEXT t) {
  // erase returns how many entries it removed, so destroying a tracker twice reports an invalid
  // handle.
  return R().trackers.erase(Id(t)) ? XR_SUCCESS : XR_ERROR_HANDLE_INVALID;
}

XrResult XRAPI_CALL LocateHandJoints(XrHandTrackerEXT t, const XrHandJointsLocateInfoEXT* info, XrHandJointLocationsEXT* out) {
  auto& r = R();
  auto it = r.trackers.find(Id(t));
  if (it == r.trackers.end()) return XR_ERROR_HANDLE_INVALID;
  const Hand& h = r.hands[it->second];
  // Activity needs both the script and input focus. The joints below are filled in either way, so
  // the caller has to check isActive first.
  out->isActive = h.active && Focused() ? XR_TRUE : XR_FALSE;
  for (uint32_t j = 0; j < out->jointCount && j < XR_HAND_JOINT_COUNT_EXT; ++j) {
    XrHandJointLocationEXT& loc = out->jointLocations[j];
    // Only positions are scripted. The joint keeps the identity orientation in STAGE space, which
    // may still come out turned when seen from a rotated base.
    Pose joint, seen;
    std::memcpy(joint.p, &h.positions[j * 3], sizeof joint.p);
    if (!InBase(Id(info->baseSpace), joint, seen)) return XR_ERROR_HANDLE_INVALID;
    loc.pose = ToXr(seen);
    loc.radius = 0.01f;
    // Positions stay valid for an untracked hand; only the tracked bits are withheld, as for a
    // pose the runtime merely estimates.
    loc.locationFlags = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT;
    if (h.tracked) loc.locationFlags |= XR_SPACE_LOCATION_POSITION_TRACKED_BIT | XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT;
  }
  return XR_SUCCESS;
}

XrResult XRAPI_CALL GetOpenGLGraphicsRequirements(XrInstance, XrSystemId, XrGraphicsRequirementsOpenGLKHR* req) {
  // The lower bound can be raised through fakexr_set_min_gl_version, which lets a test take the
  // path where the application's context is too old.
  req->minApiVersionSupported = R().minGl;
  req->maxApiVersionSupported = XR_MAKE_VERSION(4, 6, 0);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL EnumerateViewConfigurationViews(XrInstance, XrSystemId, XrViewConfigurationType type,
                                                    uint32_t capacity, uint32_t* count,
                                                    XrViewConfigurationView* views) {
  if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  *count = 2;
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < 2) return XR_ERROR_SIZE_INSUFFICIENT;
  for (int i = 0; i < 2; ++i) {
    // At 64 by 64 pixels, the copy kept of each eye image takes 16384 bytes.
    views[i].recommendedImageRectWidth = 64;
    views[i].recommendedImageRectHeight = 64;
    views[i].maxImageRectWidth = 1024;
    views[i].maxImageRectHeight = 1024;
    views[i].recommendedSwapchainSampleCount = 1;
    views[i].maxSwapchainSampleCount = 1;
  }
  return XR_SUCCESS;
}

XrResult XRAPI_CALL CreateSession(XrInstance, const XrSessionCreateInfo* info, XrSession* session) {
  auto& r = R();
  // A single session is held at a time; the old one has to be destroyed first.
  if (r.session != 0) return XR_ERROR_LIMIT_REACHED;
  const auto* next = static_cast<const XrBaseInStructure*>(info->next);
  r.binding.clear();
  r.boundContext = nullptr;
  // The graphics binding arrives somewhere in the chain of extension structures, so the whole
  // chain is walked and unrelated entries are passed over.
  for (; next; next = next->next) {
    if (next->type == XR_TYPE_GRAPHICS_BINDING_EGL_MNDX) {
      r.binding = "egl";
      r.boundContext = reinterpret_cast<const XrGraphicsBindingEGLMNDX*>(next)->context;
    } else if (next->type == XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR) {
      r.binding = "xlib";
      r.boundContext = reinterpret_cast<const XrGraphicsBindingOpenGLXlibKHR*>(next)->glxContext;
    }
  }
  // Covers both a session made without a known graphics binding and one whose GL context is null.
  if (r.binding.empty() || !r.boundContext) return XR_ERROR_GRAPHICS_DEVICE_INVALID;
  r.session = r.nextHandle++;
  r.state = XR_SESSION_STATE_UNKNOWN;
  // Events and frame flags of an earlier session must not leak into the new one.
  r.pending.clear();
  r.sessionRunning = r.frameWaited = r.frameBegun = false;
  r.predicted.clear();
  // Only queued here: the state stays UNKNOWN until the application polls, and it takes two polls
  // to reach READY, which BeginSession requires.
  Queue(XR_SESSION_STATE_IDLE);
  Queue(XR_SESSION_STATE_READY);
  *session = Handle<XrSession>(r.session);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL DestroySession(XrSession s) {
  auto& r = R();
  if (Id(s) != r.session) return XR_ERROR_HANDLE_INVALID;
  // The GL names live only in these records, so they are deleted before the map is cleared. This
  // needs the application's GL context to be current.
  for (auto& [id, sc] : r.swapchains)
    if (!sc.textures.empty()) glDeleteTextures(static_cast<GLsizei>(sc.textures.size()), sc.textures.data());
  r.swapchains.clear();
  // Spaces and trackers are children of the session and end with it. The binding name and context
  // stay, so tests can still ask about the last session.
  r.spaces.clear();
  r.trackers.clear();
  r.session = 0;
  r.pending.clear();
  r.state = XR_SESSION_STATE_UNKNOWN;
  r.sessionRunning = r.frameWaited = r.frameBegun = false;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL BeginSession(XrSession s, const XrSessionBeginInfo*) {
  auto& r = R();
  if (Id(s) != r.session) return XR_ERROR_HANDLE_INVALID;
  if (r.sessionRunning) return XR_ERROR_SESSION_RUNNING;
  // READY must have been polled, not merely queued.
  if (r.state != XR_SESSION_STATE_READY) return XR_ERROR_SESSION_NOT_READY;
  // The states past READY follow the application's frames (WaitFrame, EndFrame).
  r.sessionRunning = true;
  return XR_SUCCESS;
}

void QueueStop() {
  auto& r = R();
  // Plans from the last state already queued, because those events will still be delivered before
  // the ones added here.
  XrSessionState s = r.pending.empty() ? r.state : r.pending.back();
  // Steps down one level at a time, as the OpenXR life cycle demands: FOCUSED queues VISIBLE,
  // SYNCHRONIZED and STOPPING, while a session still at READY queues just STOPPING.
  if (s == XR_SESSION_STATE_FOCUSED) Queue(XR_SESSION_STATE_VISIBLE), s = XR_SESSION_STATE_VISIBLE;
  if (s == XR_SESSION_STATE_VISIBLE) Queue(XR_SESSION_STATE_SYNCHRONIZED);
  Queue(XR_SESSION_STATE_STOPPING);
}

XrResult XRAPI_CALL RequestExitSession(XrSession s) {
  if (Id(s) != R().session) return XR_ERROR_HANDLE_INVALID;
  QueueStop();
  return XR_SUCCESS;
}

XrResult XRAPI_CALL EndSession(XrSession s) {
  auto& r = R();
  if (Id(s) != r.session) return XR_ERROR_HANDLE_INVALID;
  // The application must have polled STOPPING before it may end the session.
  if (r.state != XR_SESSION_STATE_STOPPING) return XR_ERROR_SESSION_NOT_STOPPING;
  r.sessionRunning = r.frameWaited = r.frameBegun = false;
  // The two states that tell the application the exit is complete and the session can be
  // destroyed.
  Queue(XR_SESSION_STATE_IDLE);
  Queue(XR_SESSION_STATE_EXITING);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL PollEvent(XrInstance, XrEventDataBuffer* buffer) {
  auto& r = R();
  if (r.session == 0 || r.pending.empty()) return XR_EVENT_UNAVAILABLE;
  // The only place where a queued state becomes the current one. One event is delivered per call,
  // so the application should poll until XR_EVENT_UNAVAILABLE to catch up.
  r.state = r.pending.front();
  r.pending.pop_front();
  // The buffer is large enough for any event type, and the session event is written over its
  // start.
  auto* e = reinterpret_cast<XrEventDataSessionStateChanged*>(buffer);
  *e = XrEventDataSessionStateChanged{XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED};
  e->session = Handle<XrSession>(r.session);
  e->state = r.state;
  e->time = r.time;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL StringToPath(XrInstance, const char* text, XrPath* path) {
  auto& r = R();
  if (!text || text[0] != '/') return XR_ERROR_PATH_FORMAT_INVALID;
  // The same text must always give the same number, since callers compare paths by value. The
  // first string stored becomes path 1.
  for (size_t i = 0; i < r.paths.size(); ++i)
    if (r.paths[i] == text) return *path = i + 1, XR_SUCCESS;
  r.paths.push_back(text);
  *path = r.paths.size();
  return XR_SUCCESS;
}

XrResult XRAPI_CALL CreateActionSet(XrInstance, const XrActionSetCreateInfo*, XrActionSet* set) {
  uint64_t id = R().nextHandle++;
  // Indexing creates the empty action list for the new set.
  R().setActions[id];
  *set = Handle<XrActionSet>(id);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL DestroyActionSet(XrActionSet set) {
  auto& r = R();
  // Destroying a set also destroys its actions. Ids of actions destroyed earlier may still be
  // listed, and erasing those does nothing.
  for (uint64_t a : r.setActions[Id(set)]) r.actions.erase(a);
  r.setActions.erase(Id(set));
  return XR_SUCCESS;
}

XrResult XRAPI_CALL CreateAction(XrActionSet set, const XrActionCreateInfo* info, XrAction* action) {
  auto& r = R();
  uint64_t id = r.nextHandle++;
  // The subaction paths are copied, because the caller's array need not outlive the call.
  r.actions[id] = {info->actionType, std::vector<XrPath>(info->subactionPaths,
                                                         info->subactionPaths + info->countSubactionPaths)};
  r.setActions[Id(set)].push_back(id);
  *action = Handle<XrAction>(id);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL DestroyAction(XrAction a) {
  R().actions.erase(Id(a));
  return XR_SUCCESS;
}

XrResult XRAPI_CALL SuggestBindings(XrInstance, const XrInteractionProfileSuggestedBinding* s) {
  auto& r = R();
  std::string profile = PathText(s->interactionProfile);
  // Also catches a null or unknown path, whose text is empty.
  if (profile.rfind("/interaction_profiles/", 0) != 0) return XR_ERROR_PATH_UNSUPPORTED;
  // A profile that comes with an extension exists only when the extension was enabled.
  static const std::map<std::string, std::string> extensionOf = {
      {"/interaction_profiles/bytedance/pico4_controller", kPicoControllers},
      {"/interaction_profiles/bytedance/pico_neo3_controller", kPicoControllers},
      {"/interaction_profiles/htc/vive_focus3_controller", kFocus3Controllers}};
  if (auto e = extensionOf.find(profile); e != extensionOf.end() && !r.enabledExtensions.count(e->second))
    return XR_ERROR_PATH_UNSUPPORTED;
  auto& table = r.bindings[profile];
  // A new suggestion replaces the profile's earlier one as a whole. Tables for several profiles
  // are kept side by side, and Sources reads the one for the profile currently plugged in.
  table.clear();
  for (uint32_t i = 0; i < s->countSuggestedBindings; ++i)
    table[Id(s->suggestedBindings[i].action)].push_back(PathText(s->suggestedBindings[i].binding));
  return XR_SUCCESS;
}

XrResult XRAPI_CALL AttachActionSets(XrSession s, const XrSessionActionSetsAttachInfo*) {
  return Id(s) == R().session ? XR_SUCCESS : XR_ERROR_HANDLE_INVALID;
}

XrResult XRAPI_CALL SyncActions(XrSession s, const XrActionsSyncInfo*) {
  if (Id(s) != R().session) return XR_ERROR_HANDLE_INVALID;
  // Read before the focus test, so scripted lines are taken in even while the session is not yet
  // focused.
  ReadScriptedInput();
  // XR_SESSION_NOT_FOCUSED is a success code in OpenXR, so a caller that tests only for failure
  // carries on.
  return Focused() ? XR_SUCCESS : XR_SESSION_NOT_FOCUSED;
}

XrResult XRAPI_CALL GetBoolean(XrSession, const XrActionStateGetInfo* info, XrActionStateBoolean* state) {
  auto& r = R();
  // Written before any early return, so the caller gets a defined inactive state instead of old
  // data.
  state->isActive = XR_FALSE;
  state->currentState = XR_FALSE;
  if (!Focused()) return XR_SUCCESS;
  for (const auto& src : Sources(Id(info->action), info->subactionPath)) {
    if (!HandConnected(src)) continue;
    state->isActive = XR_TRUE;
    // Any pressed source is enough. An analogue value above 0.5 counts as a press, so a trigger
    // scripted as 0.6 reads true and one at exactly 0.5 reads false. Unscripted sources read as
    // false and 0.
    if (r.bools[src] || r.floats[src] > 0.5f) state->currentState = XR_TRUE;
  }
  return XR_SUCCESS;
}

XrResult XRAPI_CALL GetFloat(XrSession, const XrActionStateGetInfo* info, XrActionStateFloat* state) {
  auto& r = R();
  state->isActive = XR_FALSE;
  state->currentState = 0;
  if (!Focused()) return XR_SUCCESS;
  for (const auto& src : Sources(Id(info->action), info->subactionPath)) {
    if (!HandConnected(src)) continue;
    state->isActive = XR_TRUE;
    // A source scripted as a button reads as fully pressed and hides its float value.
    float v = r.bools[src] ? 1.0f : r.floats[src];
    // The largest value among the sources wins. As the start is 0, a negative scripted value is
    // never reported.
    if (v > state->currentState) state->currentState = v;
  }
  return XR_SUCCESS;
}

XrResult XRAPI_CALL GetVector2f(XrSession, const XrActionStateGetInfo* info, XrActionStateVector2f* state) {
  auto& r = R();
  state->isActive = XR_FALSE;
  state->currentState = {0, 0};
  if (!Focused()) return XR_SUCCESS;
  for (const auto& src : Sources(Id(info->action), info->subactionPath)) {
    if (!HandConnected(src)) continue;
    state->isActive = XR_TRUE;
    auto v = r.vec2s[src];
    // Sources are not combined here: with several connected ones, the last binding in the list
    // decides.
    state->currentState = {v.first, v.second};
  }
  return XR_SUCCESS;
}

// Tells only whether a pose source is there; the pose itself comes from LocateSpace. An untracked
// controller still counts as active.
XrResult XRAPI_CALL GetPose(XrSession, const XrActionStateGetInfo* info, XrActionStatePose* state) {
  state->isActive = XR_FALSE;
  if (!Focused()) return XR_SUCCESS;
  for (const auto& src : Sources(Id(info->action), info->subactionPath))
    if (HandConnected(src)) state->isActive = XR_TRUE;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL EnumerateReferenceSpaces(XrSession s, uint32_t capacity, uint32_t* count, XrReferenceSpaceType* out) {
  auto& r = R();
  if (Id(s) != r.session) return XR_ERROR_HANDLE_INVALID;
  std::vector<XrReferenceSpaceType> types = {XR_REFERENCE_SPACE_TYPE_VIEW, XR_REFERENCE_SPACE_TYPE_LOCAL};
  if (r.stageSupported) types.push_back(XR_REFERENCE_SPACE_TYPE_STAGE);
  *count = static_cast<uint32_t>(types.size());
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < *count) return XR_ERROR_SIZE_INSUFFICIENT;
  for (size_t i = 0; i < types.size(); ++i) out[i] = types[i];
  return XR_SUCCESS;
}

XrResult XRAPI_CALL CreateReferenceSpace(XrSession s, const XrReferenceSpaceCreateInfo* info, XrSpace* space) {
  auto& r = R();
  if (Id(s) != r.session) return XR_ERROR_HANDLE_INVALID;
  XrReferenceSpaceType t = info->referenceSpaceType;
  // VIEW and LOCAL are always accepted, STAGE only while the test leaves it supported, which
  // matches what EnumerateReferenceSpaces lists.
  if (t != XR_REFERENCE_SPACE_TYPE_VIEW && t != XR_REFERENCE_SPACE_TYPE_LOCAL &&
      (t != XR_REFERENCE_SPACE_TYPE_STAGE || !r.stageSupported))
    return XR_ERROR_REFERENCE_SPACE_UNSUPPORTED;
  uint64_t id = r.nextHandle++;
  r.spaces[id] = {true, t, 0, XR_NULL_PATH, FromXr(info->poseInReferenceSpace)};
  *space = Handle<XrSpace>(id);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL CreateActionSpace(XrSession s, const XrActionSpaceCreateInfo* info, XrSpace* space) {
  auto& r = R();
  if (Id(s) != r.session) return XR_ERROR_HANDLE_INVALID;
  uint64_t id = r.nextHandle++;
  // The reference type is only a filler here. The action is resolved again at each locate, so a
  // change of interaction profile affects spaces that already exist.
  r.spaces[id] = {false, XR_REFERENCE_SPACE_TYPE_LOCAL, Id(info->action), info->subactionPath,
                  FromXr(info->poseInActionSpace)};
  *space = Handle<XrSpace>(id);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL DestroySpace(XrSpace s) {
  R().spaces.erase(Id(s));
  return XR_SUCCESS;
}

// Poses are scripted in STAGE space; the answer is in the base space asked for.
XrResult XRAPI_CALL LocateSpace(XrSpace space, XrSpace base, XrTime time, XrSpaceLocation* loc) {
  auto& r = R();
  auto it = r.spaces.find(Id(space));
  if (it == r.spaces.end()) return XR_ERROR_HANDLE_INVALID;
  if (time <= 0) return XR_ERROR_TIME_INVALID;
  r.lastLocateTime = time;
  // Zero flags mean not located. They are cleared first so that the early return below reports no
  // pose.
  loc->locationFlags = 0;
  const Space& s = it->second;
  Pose p;
  if (s.reference) {
    p = ReferenceOrigin(s);
  } else {
    bool found = false;
    for (const auto& src : Sources(s.action, s.subaction)) {
      if (!HandConnected(src) || !HandTracked(src) || !Focused()) continue;
      auto pose = r.poses.find(src);
      // A visible source with no scripted pose is still located, at the STAGE origin with no turn.
      if (pose != r.poses.end()) p = pose->second;
      found = true;
    }
    // A missing controller is not an error: the call succeeds with the flags at zero. The base
    // handle is still checked, so a wrong one does not go unnoticed.
    if (!found) return r.spaces.count(Id(base)) ? XR_SUCCESS : XR_ERROR_HANDLE_INVALID;
    // Applied after the source pose, so the offset moves along the controller's own axes.
    p = Compose(p, s.offset);
  }
  Pose seen;
  if (!InBase(Id(base), p, seen)) return XR_ERROR_HANDLE_INVALID;
  loc->pose = ToXr(seen);
  loc->locationFlags = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT |
                       XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT | XR_SPACE_LOCATION_POSITION_TRACKED_BIT;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL LocateViews(XrSession s, const XrViewLocateInfo* info, XrViewState* vs, uint32_t capacity,
                                uint32_t* count, XrView* views) {
  if (Id(s) != R().session) return XR_ERROR_HANDLE_INVALID;
  if (info->viewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
    return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  if (info->displayTime <= 0) return XR_ERROR_TIME_INVALID;
  *count = 2;
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < 2) return XR_ERROR_SIZE_INSUFFICIENT;
  vs->viewStateFlags = XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT |
                       XR_VIEW_STATE_ORIENTATION_TRACKED_BIT | XR_VIEW_STATE_POSITION_TRACKED_BIT;
  Pose head = Head();
  for (int i = 0; i < 2; ++i) {
    // The eyes sit 32 mm to each side of the head, 64 mm apart. The offset is turned with the
    // head: an unscripted left eye is at (-0.032, 1.6, 0) in STAGE, and at (-0.032, 0, 0) seen
    // from an unshifted LOCAL.
    float offset[3] = {i == 0 ? -0.032f : 0.032f, 0, 0}, world[3];
    Rotate(head.q, offset, world);
    Pose eye = head, seen;
    for (int k = 0; k < 3; ++k) eye.p[k] += world[k];
    if (!InBase(Id(info->space), eye, seen)) return XR_ERROR_HANDLE_INVALID;
    views[i].pose = ToXr(seen);
    views[i].fov = kFov[i];
  }
  return XR_SUCCESS;
}

XrResult XRAPI_CALL EnumerateSwapchainFormats(XrSession, uint32_t capacity, uint32_t* count, int64_t* formats) {
  // sRGB is listed first, which is where OpenXR runtimes place the format they prefer.
  const int64_t offered[] = {GL_SRGB8_ALPHA8, GL_RGBA8};
  *count = 2;
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < 2) return XR_ERROR_SIZE_INSUFFICIENT;
  formats[0] = offered[0];
  formats[1] = offered[1];
  return XR_SUCCESS;
}

XrResult XRAPI_CALL CreateSwapchain(XrSession s, const XrSwapchainCreateInfo* info, XrSwapchain* out) {
  auto& r = R();
  if (Id(s) != r.session) return XR_ERROR_HANDLE_INVALID;
  if (!Offered(info->format)) return XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED;
  Swapchain sc;
  // Numbering restarts at a control reset, so the first swapchain a test makes is number 0 for
  // fakexr_image and fakexr_swapchain_format.
  sc.order = r.swapchainsMade++;
  sc.format = info->format;
  r.formats[sc.order] = info->format;
  sc.width = static_cast<int>(info->width);
  sc.height = static_cast<int>(info->height);
  // Two images per swapchain, so the application must use the index it is given instead of
  // assuming one fixed texture.
  sc.textures.resize(2);
  glGenTextures(2, sc.textures.data());
  for (GLuint t : sc.textures) {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info->format), sc.width, sc.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    // Only level 0 is allocated. GL's default minification filter expects mipmaps, and the texture
    // would be incomplete when sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  uint64_t id = r.nextHandle++;
  r.swapchains[id] = std::move(sc);
  *out = Handle<XrSwapchain>(id);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL DestroySwapchain(XrSwapchain s) {
  auto& r = R();
  auto it = r.swapchains.find(Id(s));
  if (it == r.swapchains.end()) return XR_ERROR_HANDLE_INVALID;
  // The GL textures go at once, but the copied images and the recorded format stay available to
  // the test.
  glDeleteTextures(static_cast<GLsizei>(it->second.textures.size()), it->second.textures.data());
  r.swapchains.erase(it);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL EnumerateSwapchainImages(XrSwapchain s, uint32_t capacity, uint32_t* count,
                                             XrSwapchainImageBaseHeader* images) {
  auto it = R().swapchains.find(Id(s));
  if (it == R().swapchains.end()) return XR_ERROR_HANDLE_INVALID;
  *count = static_cast<uint32_t>(it->second.textures.size());
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < *count) return XR_ERROR_SIZE_INSUFFICIENT;
  auto* gl = reinterpret_cast<XrSwapchainImageOpenGLKHR*>(images);
  for (uint32_t i = 0; i < *count; ++i) gl[i].image = it->second.textures[i];
  return XR_SUCCESS;
}

XrResult XRAPI_CALL AcquireSwapchainImage(XrSwapchain s, const XrSwapchainImageAcquireInfo*, uint32_t* index) {
  auto it = R().swapchains.find(Id(s));
  if (it == R().swapchains.end()) return XR_ERROR_HANDLE_INVALID;
  Swapchain& sc = it->second;
  // The application may hold just one image of a swapchain at a time.
  if (sc.acquired >= 0) return XR_ERROR_CALL_ORDER_INVALID;
  sc.acquired = static_cast<int>(sc.next);
  *index = sc.next;
  // With two textures the indices alternate 0, 1, 0, 1.
  sc.next = (sc.next + 1) % sc.textures.size();
  return XR_SUCCESS;
}

XrResult XRAPI_CALL WaitSwapchainImage(XrSwapchain s, const XrSwapchainImageWaitInfo*) {
  auto& r = R();
  auto it = r.swapchains.find(Id(s));
  if (it == r.swapchains.end()) return XR_ERROR_HANDLE_INVALID;
  Swapchain& sc = it->second;
  if (sc.acquired < 0 || sc.waited) return CallOrder();
  // A forced failure leaves waited false and the image acquired, so the application can wait
  // again, while releasing the image without a successful wait is still refused.
  if (r.failSwapchainWaits > 0) {
    --r.failSwapchainWaits;
    return XR_ERROR_RUNTIME_FAILURE;
  }
  sc.waited = true;
  return XR_SUCCESS;
}

// Keeps a copy of what the application drew.
XrResult XRAPI_CALL ReleaseSwapchainImage(XrSwapchain s, const XrSwapchainImageReleaseInfo*) {
  auto& r = R();
  auto it = r.swapchains.find(Id(s));
  if (it == r.swapchains.end()) return XR_ERROR_HANDLE_INVALID;
  Swapchain& sc = it->second;
  if (sc.acquired < 0) return CallOrder();
  if (!sc.waited) return CallOrder();
  sc.waited = false;
  Image img;
  img.width = sc.width;
  img.height = sc.height;
  img.pixels.resize(static_cast<size_t>(sc.width) * sc.height * 4);
  // The application's texture binding is saved and put back, as it does not expect a runtime call
  // to change it.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, sc.textures[sc.acquired]);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  // Every fourth byte is alpha, which is not colour and keeps its stored value.
  for (size_t i = 0; i < img.pixels.size(); ++i)
    if (i % 4 != 3) img.pixels[i] = Displayed(img.pixels[i], sc.format);
  // Replaces the earlier copy, so only the newest image of each swapchain is kept.
  r.images[sc.order] = std::move(img);
  // Cleared last, because the index was still needed to find the texture. EndFrame refuses layers
  // whose swapchain has an image out.
  sc.acquired = -1;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL WaitFrame(XrSession s, const XrFrameWaitInfo*, XrFrameState* fs) {
  auto& r = R();
  if (Id(s) != r.session) return XR_ERROR_HANDLE_INVALID;
  if (!r.sessionRunning) return XR_ERROR_SESSION_NOT_RUNNING;
  // A real runtime blocks here until the previous frame began; the fake has no display to wait for.
  if (r.frameWaited) return CallOrder();
  r.frameWaited = true;
  // One frame at roughly 90 per second. The first frame of a fresh runtime is predicted for
  // 1000000 + 11111111 = 12111111.
  r.time += 11111111;
  // Remembered so that EndFrame can tell a time the runtime handed out from an invented one.
  r.predicted.push_back(r.time);
  fs->predictedDisplayTime = r.time;
  fs->predictedDisplayPeriod = 11111111;
  // Frames still have to be waited for, begun and ended when this is false; only the drawing may
  // be left out.
  fs->shouldRender = r.state == XR_SESSION_STATE_VISIBLE || r.state == XR_SESSION_STATE_FOCUSED;
  // The frame loop runs: the session synchronises.
  if (r.state == XR_SESSION_STATE_READY && r.pending.empty()) Queue(XR_SESSION_STATE_SYNCHRONIZED);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL BeginFrame(XrSession s, const XrFrameBeginInfo*) {
  auto& r = R();
  if (Id(s) != r.session) return XR_ERROR_HANDLE_INVALID;
  if (!r.sessionRunning) return XR_ERROR_SESSION_NOT_RUNNING;
  if (!r.frameWaited) return CallOrder();
  // Uses up the wait, so each begin needs one of its own.
  r.frameWaited = false;
  // Beginning again without ending the last frame is allowed; the earlier frame is dropped and the
  // application is told through a success code.
  bool discarded = r.frameBegun;
  r.frameBegun = true;
  return discarded ? XR_FRAME_DISCARDED : XR_SUCCESS;
}

XrResult XRAPI_CALL EndFrame(XrSession s, const XrFrameEndInfo* info) {
  auto& r = R();
  if (Id(s) != r.session) return XR_ERROR_HANDLE_INVALID;
  if (!r.sessionRunning) return XR_ERROR_SESSION_NOT_RUNNING;
  if (!r.frameBegun) return CallOrder();
  auto t = std::find(r.predicted.begin(), r.predicted.end(), info->displayTime);
  if (t == r.predicted.end()) return XR_ERROR_TIME_INVALID;
  // Earlier times are removed along with the matching one, as frames are ended in order. With
  // 12111111 and 23222222 outstanding, ending the second clears both.
  r.predicted.erase(r.predicted.begin(), t + 1);
  if (info->environmentBlendMode != XR_ENVIRONMENT_BLEND_MODE_OPAQUE) return XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED;
  // The first pass only checks. What the tests read back is recorded further down, so a refused
  // frame leaves the previous submission in place.
  for (uint32_t i = 0; i < info->layerCount; ++i) {
    if (info->layers[i]->type != XR_TYPE_COMPOSITION_LAYER_PROJECTION) continue;
    const auto* p = reinterpret_cast<const XrCompositionLayerProjection*>(info->layers[i]);
    if (p->viewCount != 2) return XR_ERROR_VALIDATION_FAILURE;
    auto space = r.spaces.find(Id(p->space));
    if (space == r.spaces.end()) return XR_ERROR_HANDLE_INVALID;
    for (uint32_t v = 0; v < p->viewCount; ++v) {
      auto sc = r.swapchains.find(Id(p->views[v].subImage.swapchain));
      if (sc == r.swapchains.end()) return XR_ERROR_HANDLE_INVALID;
      // Every image the layer shows must have gone back to the runtime.
      if (sc->second.acquired >= 0) return XR_ERROR_LAYER_INVALID;
      const XrRect2Di& rect = p->views[v].subImage.imageRect;
      // The part shown must have an area and must not reach past the right or top edge of the
      // image.
      if (rect.extent.width <= 0 || rect.extent.height <= 0 || rect.offset.x + rect.extent.width > sc->second.width ||
          rect.offset.y + rect.extent.height > sc->second.height)
        return XR_ERROR_SWAPCHAIN_RECT_INVALID;
    }
  }
  r.frameBegun = false;
  r.lastEndedTime = info->displayTime;
  ++r.framesEnded;
  r.lastLayerViews = 0;
  // With several projection layers, the last one is what stays recorded.
  for (uint32_t i = 0; i < info->layerCount; ++i)
    if (info->layers[i]->type == XR_TYPE_COMPOSITION_LAYER_PROJECTION) {
      const auto* p = reinterpret_cast<const XrCompositionLayerProjection*>(info->layers[i]);
      r.lastLayerViews = static_cast<int>(p->viewCount);
      r.submittedSpace = r.spaces[Id(p->space)].type;
      r.submitted.clear();
      for (uint32_t v = 0; v < p->viewCount; ++v)
        r.submitted.push_back({p->views[v].pose, p->views[v].fov, Id(p->views[v].subImage.swapchain)});
    }
  // A scripted shot: what each eye shows (PPM, top row first) and the field of view it was
  // submitted with ("left right up down" radians, one line per eye).
  if (!r.shotPath.empty() && r.lastLayerViews == 2 && r.images.count(0) && r.images.count(1)) {
    std::ofstream fov(r.shotPath + ".fov");
    for (int e = 0; e < 2; ++e) {
      const Image& img = r.images[e];
      std::ofstream out(r.shotPath + (e == 0 ? "-left.ppm" : "-right.ppm"), std::ios::binary);
      out << "P6\n" << img.width << " " << img.height << "\n255\n";
      // GL keeps the bottom row first and PPM wants the top one first, so rows are written in
      // reverse, three bytes per pixel to leave out alpha.
      for (int y = img.height - 1; y >= 0; --y)
        for (int x = 0; x < img.width; ++x) out.write(reinterpret_cast<const char*>(&img.pixels[(static_cast<size_t>(y) * img.width + x) * 4]), 3);
      const XrFovf& f = r.submitted[e].fov;
      fov << f.angleLeft << " " << f.angleRight << " " << f.angleUp << " " << f.angleDown << "\n";
    }
    // One request gives one pair of pictures.
    r.shotPath.clear();
  }
  // Frames reach the display: the session becomes visible, then takes the input focus.
  if (r.pending.empty()) {
    // Nothing is queued while an event is waiting, so the session climbs one level per ended frame
    // and only as the application keeps polling.
    if (r.state == XR_SESSION_STATE_SYNCHRONIZED) Queue(XR_SESSION_STATE_VISIBLE);
    else if (r.state == XR_SESSION_STATE_VISIBLE) Queue(XR_SESSION_STATE_FOCUSED);
  }
  return XR_SUCCESS;
}

// Declared ahead because the table below lists this function and its body searches that table.
XrResult XRAPI_CALL GetInstanceProcAddr(XrInstance instance, const char* name, PFN_xrVoidFunction* fn);

struct Entry {
  const char* name;
  PFN_xrVoidFunction fn;
};
// The exact signature is erased to fit one table; the caller casts the pointer back to the type
// that belongs to the name.
#define FAKEXR_ENTRY(api, impl) {api, reinterpret_cast<PFN_xrVoidFunction>(&impl)}
const Entry kEntries[] = {
    FAKEXR_ENTRY("xrGetInstanceProcAddr", GetInstanceProcAddr),
    FAKEXR_ENTRY("xrEnumerateInstanceExtensionProperties", EnumerateInstanceExtensionProperties),
    FAKEXR_ENTRY("xrCreateInstance", CreateInstance),
    FAKEXR_ENTRY("xrDestroyInstance", DestroyInstance),
    FAKEXR_ENTRY("xrGetInstanceProperties", GetInstanceProperties),
    FAKEXR_ENTRY("xrGetSystem", GetSystem),
    FAKEXR_ENTRY("xrGetSystemProperties", GetSystemProperties),
    FAKEXR_ENTRY("xrGetOpenGLGraphicsRequirementsKHR", GetOpenGLGraphicsRequirements),
    FAKEXR_ENTRY("xrEnumerateViewConfigurationViews", EnumerateViewConfigurationViews),
    FAKEXR_ENTRY("xrCreateSession", CreateSession),
    FAKEXR_ENTRY("xrDestroySession", DestroySession),
    FAKEXR_ENTRY("xrBeginSession", BeginSession),
    FAKEXR_ENTRY("xrEndSession", EndSession),
    FAKEXR_ENTRY("xrRequestExitSession", RequestExitSession),
    FAKEXR_ENTRY("xrPollEvent", PollEvent),
    FAKEXR_ENTRY("xrStringToPath", StringToPath),
    FAKEXR_ENTRY("xrCreateActionSet", CreateActionSet),
    FAKEXR_ENTRY("xrDestroyActionSet", DestroyActionSet),
    FAKEXR_ENTRY("xrCreateAction", CreateAction),
    FAKEXR_ENTRY("xrDestroyAction", DestroyAction),
    FAKEXR_ENTRY("xrSuggestInteractionProfileBindings", SuggestBindings),
    FAKEXR_ENTRY("xrAttachSessionActionSets", AttachActionSets),
    FAKEXR_ENTRY("xrSyncActions", SyncActions),
    FAKEXR_ENTRY("xrGetActionStateBoolean", GetBoolean),
    FAKEXR_ENTRY("xrGetActionStateFloat", GetFloat),
    FAKEXR_ENTRY("xrGetActionStateVector2f", GetVector2f),
    FAKEXR_ENTRY("xrGetActionStatePose", GetPose),
    FAKEXR_ENTRY("xrEnumerateReferenceSpaces", EnumerateReferenceSpaces),
    FAKEXR_ENTRY("xrCreateReferenceSpace", CreateReferenceSpace),
    FAKEXR_ENTRY("xrCreateActionSpace", CreateActionSpace),
    FAKEXR_ENTRY("xrDestroySpace", DestroySpace),
    FAKEXR_ENTRY("xrLocateSpace", LocateSpace),
    FAKEXR_ENTRY("xrLocateViews", LocateViews),
    FAKEXR_ENTRY("xrEnumerateSwapchainFormats", EnumerateSwapchainFormats),
    FAKEXR_ENTRY("xrCreateSwapchain", CreateSwapchain),
    FAKEXR_ENTRY("xrDestroySwapchain", DestroySwapchain),
    FAKEXR_ENTRY("xrEnumerateSwapchainImages", EnumerateSwapchainImages),
    FAKEXR_ENTRY("xrAcquireSwapchainImage", AcquireSwapchainImage),
    FAKEXR_ENTRY("xrWaitSwapchainImage", WaitSwapchainImage),
    FAKEXR_ENTRY("xrReleaseSwapchainImage", ReleaseSwapchainImage),
    FAKEXR_ENTRY("xrWaitFrame", WaitFrame),
    FAKEXR_ENTRY("xrBeginFrame", BeginFrame),
    FAKEXR_ENTRY("xrEndFrame", EndFrame),
    FAKEXR_ENTRY("xrCreateHandTrackerEXT", CreateHandTracker),
    FAKEXR_ENTRY("xrDestroyHandTrackerEXT", DestroyHandTracker),
    FAKEXR_ENTRY("xrLocateHandJointsEXT", LocateHandJoints),
};

XrResult XRAPI_CALL GetInstanceProcAddr(XrInstance, const char* name, PFN_xrVoidFunction* fn) {
  // The instance is ignored, so the functions needed before an instance exists are found as well.
  // An unlisted name gives a null pointer and an error, so a newly used OpenXR call needs an entry
  // in the table.
  for (const Entry& e : kEntries)
    if (std::strcmp(e.name, name) == 0) return *fn = e.fn, XR_SUCCESS;
  *fn = nullptr;
  return XR_ERROR_FUNCTION_UNSUPPORTED;
}

}  // namespace

FAKEXR_EXPORT XrResult xrNegotiateLoaderRuntimeInterface(const NegotiateLoaderInfo* info,
                                                         NegotiateRuntimeRequest* request) {
  // Version 1 must lie within the range the loader offers: 1 to 1 passes, 2 to 3 is refused.
  if (!info || !request || info->structType != kLoaderInfo || request->structType != kRuntimeRequest ||
      info->minInterfaceVersion > 1 || info->maxInterfaceVersion < 1)
    return XR_ERROR_INITIALIZATION_FAILED;
  request->runtimeInterfaceVersion = 1;
  request->runtimeApiVersion = XR_CURRENT_API_VERSION;
  // The loader fetches the other functions through this one pointer.
  request->getInstanceProcAddr = &GetInstanceProcAddr;
  return XR_SUCCESS;
}

// ---- test controls ----

FAKEXR_EXPORT void fakexr_reset() {
  // Session, swapchains, spaces, trackers, the instance count and the handle counter are left
  // alone, so objects that are still open keep working and a leak from an earlier test stays
  // visible.
  auto& r = R();
  r.bools.clear();
  r.floats.clear();
  r.vec2s.clear();
  r.poses.clear();
  r.images.clear();
  r.connected = {{"/user/hand/left", true}, {"/user/hand/right", true}};
  // Copies the map restored just above, so both hands become tracked; the order of the two lines
  // matters.
  r.tracked = r.connected;
  r.profile = "/interaction_profiles/oculus/touch_controller";
  r.framesEnded = r.lastLayerViews = 0;
  r.swapchainsMade = 0;
  r.failInstance = false;
  r.callOrderErrors = 0;
  r.submitted.clear();
  r.submittedSpace = XR_REFERENCE_SPACE_TYPE_MAX_ENUM;
  r.formats.clear();
  r.stageSupported = true;
  r.failSwapchainWaits = 0;
  r.minGl = XR_MAKE_VERSION(3, 3, 0);
  r.hands[0] = Hand{};
  r.hands[1] = Hand{};
}
FAKEXR_EXPORT void fakexr_set_hand(const char* hand, int active, int tracked, const float* positions) {
  // Any name other than the left hand's selects the right hand.
  Hand& h = R().hands[std::strcmp(hand, "/user/hand/left") == 0 ? 0 : 1];
  h.active = active != 0;
  h.tracked = tracked != 0;
  // The array must hold 78 floats. They are copied, so the caller may free it afterwards.
  if (positions) h.positions.assign(positions, positions + XR_HAND_JOINT_COUNT_EXT * 3);
}
FAKEXR_EXPORT int fakexr_live_hand_trackers() { return static_cast<int>(R().trackers.size()); }
FAKEXR_EXPORT void fakexr_set_interaction_profile(const char* p) { R().profile = p; }
FAKEXR_EXPORT void fakexr_set_connected(const char* hand, int on) { R().connected[hand] = on != 0; }
FAKEXR_EXPORT void fakexr_set_tracked(const char* hand, int on) { R().tracked[hand] = on != 0; }
FAKEXR_EXPORT void fakexr_set_bool(const char* path, int v) { R().bools[path] = v != 0; }
FAKEXR_EXPORT void fakexr_set_float(const char* path, float v) { R().floats[path] = v; }
FAKEXR_EXPORT void fakexr_set_vec2(const char* path, float x, float y) { R().vec2s[path] = {x, y}; }
// The orientation is stored as given, in x, y, z, w order, and must be a unit quaternion for the
// pose arithmetic to hold.
FAKEXR_EXPORT void fakexr_set_pose(const char* path, const float position[3], const float orientation[4]) {
  Pose p;
  std::memcpy(p.p, position, sizeof p.p);
  std::memcpy(p.q, orientation, sizeof p.q);
  R().poses[path] = p;
}
FAKEXR_EXPORT void fakexr_lose_session() {
  // Only queued, so the application learns of the loss when it polls; without a session there is
  // nobody to tell.
  if (R().session) Queue(XR_SESSION_STATE_LOSS_PENDING);
}
FAKEXR_EXPORT void fakexr_request_exit() {
  // Takes the same path as an exit the application asks for itself.
  if (R().session) QueueStop();
}
FAKEXR_EXPORT void fakexr_fail_instance(int fail) { R().failInstance = fail != 0; }
FAKEXR_EXPORT int fakexr_live_instances() { return R().liveInstances; }
FAKEXR_EXPORT int fakexr_live_sessions() { return R().session ? 1 : 0; }
FAKEXR_EXPORT int fakexr_frames_ended() { return R().framesEnded; }
FAKEXR_EXPORT int fakexr_last_layer_views() { return R().lastLayerViews; }
// The pointer refers to the runtime's own string and should be read before another session is
// created.
FAKEXR_EXPORT const char* fakexr_binding() { return R().binding.c_str(); }
FAKEXR_EXPORT void* fakexr_bound_context() { return R().boundContext; }
FAKEXR_EXPORT int fakexr_image(int swapchain, int* width, int* height, const uint8_t** pixels) {
  auto it = R().images.find(swapchain);
  // The outputs are not touched in this case, so the caller must test the result before reading
  // them. Otherwise the pixels belong to the runtime and last until that swapchain releases
  // another image or the controls are reset.
  if (it == R().images.end()) return 0;
  *width = it->second.width;
  *height = it->second.height;
  *pixels = it->second.pixels.data();
  return 1;
}
FAKEXR_EXPORT int fakexr_session_state() { return R().session ? static_cast<int>(R().state) : 0; }
FAKEXR_EXPORT int fakexr_call_order_errors() { return R().callOrderErrors; }
FAKEXR_EXPORT int fakexr_submitted_view(int view, float fov[4], float position[3], float orientation[4]) {
  auto& r = R();
  // Also covers the time before the first submission, when the list is empty.
  if (view < 0 || view >= static_cast<int>(r.submitted.size())) return 0;
  const SubmittedView& v = r.submitted[view];
  fov[0] = v.fov.angleLeft, fov[1] = v.fov.angleRight, fov[2] = v.fov.angleUp, fov[3] = v.fov.angleDown;
  position[0] = v.pose.position.x, position[1] = v.pose.position.y, position[2] = v.pose.position.z;
  orientation[0] = v.pose.orientation.x, orientation[1] = v.pose.orientation.y;
  orientation[2] = v.pose.orientation.z, orientation[3] = v.pose.orientation.w;
  return 1;
}
FAKEXR_EXPORT int fakexr_submitted_space() { return static_cast<int>(R().submittedSpace); }
FAKEXR_EXPORT long long fakexr_swapchain_format(int swapchain) {
  // Looks in the record by creation number, so the answer stays available after the swapchain is
  // destroyed.
  auto it = R().formats.find(swapchain);
  return it == R().formats.end() ? 0 : it->second;
}
FAKEXR_EXPORT void fakexr_set_stage_supported(int on) { R().stageSupported = on != 0; }
FAKEXR_EXPORT void fakexr_fail_swapchain_waits(int count) { R().failSwapchainWaits = count; }
FAKEXR_EXPORT void fakexr_set_min_gl_version(int major, int minor) {
  // Packed in the form OpenXR uses for the graphics requirements, so the application can compare
  // it directly with its own context version.
  R().minGl = XR_MAKE_VERSION(major, minor, 0);
}
FAKEXR_EXPORT long long fakexr_last_locate_time() { return R().lastLocateTime; }
FAKEXR_EXPORT long long fakexr_last_ended_time() { return R().lastEndedTime; }
