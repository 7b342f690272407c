/*
 * Runs a stereo headset session over OpenXR: poses and input come in, eye images go out. Start
 * makes the instance and finds the headset; SetEnabled makes the session, its spaces and
 * swapchains, but frames flow only once Poll has seen the READY event and begun the session. From
 * then on Poll waits for a frame and reads input at its predicted display time, and RenderFrame
 * begins, draws and ends that same frame. The two share frame and frameWaited in Impl, which tell
 * whether a waited frame is still open.
 */
#include "engine/xr/openxr/OpenXrBackend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/xr/openxr/OpenXrCommon.h"
#include "engine/xr/openxr/OpenXrControllers.h"
#include "engine/xr/openxr/OpenXrHands.h"

namespace engine {

namespace openxr {
// The OpenXR list macro expands to one case per known code, so the text is the constant's own
// name; a code the headers don't know comes out as its number.
std::string ResultName(XrResult r) {
  switch (r) {
#define MORVEL_XR_RESULT(name, value) \
  case name:                          \
    return #name;
    XR_LIST_ENUM_XrResult(MORVEL_XR_RESULT)
#undef MORVEL_XR_RESULT
    default:
      return "XrResult " + std::to_string(static_cast<int>(r));
  }
}
}  // namespace openxr

using namespace openxr;

namespace {
// Where a LOCAL space (origin at the head) puts the floor when the runtime has no STAGE.
constexpr float kNominalEyeHeight = 1.6f;
}  // namespace

// All OpenXR state sits here, so the header needs no OpenXR or GL includes. A null handle means
// the object does not exist, and the teardown functions rely on that.
struct OpenXrBackend::Impl {
  XrInstance instance = XR_NULL_HANDLE;
  XrSystemId system = XR_NULL_SYSTEM_ID;
  std::string systemName;
  bool eglOffered = false;
  XrSession session = XR_NULL_HANDLE;
  XrSessionState state = XR_SESSION_STATE_UNKNOWN;
  std::vector<int> states;
  bool running = false;
  bool ended = false;  // the last session exited or was lost
  // Poses are reported relative to base, the floor space; view is the space that moves with the
  // head, so locating view in base gives the head pose.
  XrSpace base = XR_NULL_HANDLE, view = XR_NULL_HANDLE;
  struct Eye {
    XrSwapchain swapchain = XR_NULL_HANDLE;
    std::vector<XrSwapchainImageOpenGLKHR> images;
    int width = 0, height = 0;
    // An image acquired whose wait failed: still ours, to be waited and released first.
    bool unwaited = false;
  };
  std::array<Eye, 2> eyes;
  // Filled once in Start and read again by CreateSwapchains for every new session.
  std::array<XrViewConfigurationView, 2> configViews{};
  float scale = 1.0f;
  XrTime lastDisplayTime = 0;
  // The frame xrWaitFrame handed out and not yet ended (its predicted display time paces input).
  bool frameWaited = false;
  XrFrameState frame{XR_TYPE_FRAME_STATE};
  XrReferenceSpaceType baseType = XR_REFERENCE_SPACE_TYPE_STAGE;
  OpenXrControllers controllers;
  std::vector<std::string> enabledExtensions;  // the extensions enabled on the instance
  OpenXrHands hands;
  bool handExtension = false;
  std::string binding;
  // What the last SetEnabled call asked for. OnState uses it to tell an exit we requested from one
  // the runtime began.
  bool wantSession = false;
  int64_t swapchainFormat = 0;

  // Writes to failure only on an error, as "call: code". Success codes other than XR_SUCCESS pass
  // as well.
  bool Check(XrResult r, const char* what, std::string& failure) {
    if (XR_SUCCEEDED(r)) return true;
    failure = std::string(what) + ": " + ResultName(r);
    return false;
  }

  // Works on a half-built session too, since each handle is tested before it is destroyed;
  // CreateSession can therefore just return on an error and leave the cleanup to its caller.
  // Trackers, spaces and swapchains belong to the session and go before it.
  void DestroySession() {
    hands.DestroyTrackers();
    controllers.DestroySpaces();
    for (Eye& e : eyes) {
      if (e.swapchain != XR_NULL_HANDLE) xrDestroySwapchain(e.swapchain);
      // Resetting the whole eye also forgets its image list and the unwaited mark, which mean
      // nothing for the next swapchain.
      e = Eye{};
    }
    if (view != XR_NULL_HANDLE) xrDestroySpace(view);
    if (base != XR_NULL_HANDLE) xrDestroySpace(base);
    view = base = XR_NULL_HANDLE;
    if (session != XR_NULL_HANDLE) xrDestroySession(session);
    session = XR_NULL_HANDLE;
    running = false;
    state = XR_SESSION_STATE_UNKNOWN;
    lastDisplayTime = 0;
    // A frame waited on the old session must not be begun on a new one.
    frameWaited = false;
  }

  bool WaitFrame();
  void EndEmptyFrame();

  // Can be called repeatedly: the handles are null after the first call, so Stop followed by the
  // destructor destroys the OpenXR objects once.
  void DestroyInstance() {
    DestroySession();
    controllers.Destroy();
    if (instance != XR_NULL_HANDLE) xrDestroyInstance(instance);
    instance = XR_NULL_HANDLE;
  }

  bool CreateSession(std::string& failure);
  bool CreateSwapchains(std::string& failure);
  void OnState(XrSessionState s);
};

// Needs a current GL context and an instance from Start. On false, objects already made stay in
// Impl and failure says why; SetEnabled then calls DestroySession.
bool OpenXrBackend::Impl::CreateSession(std::string& failure) {
  // An extension function is not exported by the loader, so its address is asked for at run time.
  // OpenXR also demands this query before xrCreateSession, which otherwise fails.
  PFN_xrGetOpenGLGraphicsRequirementsKHR requirements = nullptr;
  if (!Check(xrGetInstanceProcAddr(instance, "xrGetOpenGLGraphicsRequirementsKHR",
                                   reinterpret_cast<PFN_xrVoidFunction*>(&requirements)),
             "xrGetOpenGLGraphicsRequirementsKHR", failure))
    return false;
  XrGraphicsRequirementsOpenGLKHR req{XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR};
  if (!Check(requirements(instance, system, &req), "xrGetOpenGLGraphicsRequirementsKHR", failure)) return false;
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // The major number sits in the higher bits, so a plain integer comparison orders versions: a 4.6
  // context passes a minimum of 4.3, and 3.3 fails a minimum of 4.0.
  const XrVersion have = XR_MAKE_VERSION(major, minor, 0);
  if (have < req.minApiVersionSupported) {
    failure = "the OpenXR runtime needs OpenGL " + std::to_string(XR_VERSION_MAJOR(req.minApiVersionSupported)) + "." +
              std::to_string(XR_VERSION_MINOR(req.minApiVersionSupported)) + " and this context is " +
              std::to_string(major) + "." + std::to_string(minor);
    return false;
  }

  // Both bindings live at function scope because ci.next still points at one of them when
  // xrCreateSession runs.
  XrGraphicsBindingEGLMNDX egl{XR_TYPE_GRAPHICS_BINDING_EGL_MNDX};
  XrGraphicsBindingOpenGLXlibKHR xlib{XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR};
  const void* next = nullptr;
  // SDL's offscreen and Wayland drivers give EGL contexts; its X11 driver a GLX one.
  EGLContext eglContext = epoxy_has_egl() ? eglGetCurrentContext() : EGL_NO_CONTEXT;
  if (eglContext != EGL_NO_CONTEXT) {
    if (!eglOffered) {
      failure = "the GL context is EGL and the runtime does not offer XR_MNDX_egl_enable";
      return false;
    }
    egl.getProcAddress = eglGetProcAddress;
    egl.display = eglGetCurrentDisplay();
    egl.context = eglContext;
    EGLint configId = 0, count = 0;
    // The binding wants the config the context was made with. EGL gives only its id, so the id is
    // used as the sole search attribute to get the config handle back.
    eglQueryContext(egl.display, eglContext, EGL_CONFIG_ID, &configId);
    const EGLint attributes[] = {EGL_CONFIG_ID, configId, EGL_NONE};
    eglChooseConfig(egl.display, attributes, &egl.config, 1, &count);
    next = &egl;
    binding = "egl";
  } else if (epoxy_has_glx(glXGetCurrentDisplay()) && glXGetCurrentContext()) {
    xlib.xDisplay = glXGetCurrentDisplay();
    xlib.glxContext = glXGetCurrentContext();
    xlib.glxDrawable = glXGetCurrentDrawable();
    int fbConfigId = 0, count = 0;
    // The same detour as for EGL: from the context to its config id, and from the id to the
    // config. The visual id is then read from that config.
    glXQueryContext(xlib.xDisplay, xlib.glxContext, GLX_FBCONFIG_ID, &fbConfigId);
    const int attributes[] = {GLX_FBCONFIG_ID, fbConfigId, None};
    GLXFBConfig* configs = glXChooseFBConfig(xlib.xDisplay, DefaultScreen(xlib.xDisplay), attributes, &count);
    if (configs && count > 0) {
      xlib.glxFBConfig = configs[0];
      int visual = 0;
      glXGetFBConfigAttrib(xlib.xDisplay, configs[0], GLX_VISUAL_ID, &visual);
      xlib.visualid = static_cast<uint32_t>(visual);
    }
    // The array is allocated by GLX and is ours to free; the config handle copied out of it stays
    // usable.
    if (configs) XFree(configs);
    next = &xlib;
    binding = "xlib";
  } else {
    failure = "no GL context is current";
    return false;
  }
  XrSessionCreateInfo ci{XR_TYPE_SESSION_CREATE_INFO};
  ci.next = next;
  ci.systemId = system;
  if (!Check(xrCreateSession(instance, &ci, &session), "xrCreateSession", failure)) return false;
  // A new session makes the device count as present again after an earlier loss or exit.
  ended = false;

  // The scene's origin is on the floor (the flat view's camera stands at eye height): STAGE is that
  // space. Without it, LOCAL (origin at the head) moved down by one nominal eye height, so head,
  // views, controllers and hands all carry the same offset.
  XrReferenceSpaceCreateInfo rs{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
  // The struct starts zeroed, and an all-zero quaternion is no rotation; w = 1 makes it the
  // identity.
  rs.poseInReferenceSpace.orientation.w = 1;
  rs.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_STAGE;
  baseType = XR_REFERENCE_SPACE_TYPE_STAGE;
  if (XR_FAILED(xrCreateReferenceSpace(session, &rs, &base))) {
    rs.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
    // The space's origin goes 1.6 m below the LOCAL origin, so a head resting at that origin reads
    // as y = +1.6 in base.
    rs.poseInReferenceSpace.position.y = -kNominalEyeHeight;
    baseType = XR_REFERENCE_SPACE_TYPE_LOCAL;
    if (!Check(xrCreateReferenceSpace(session, &rs, &base), "xrCreateReferenceSpace", failure)) return false;
    // The same struct is used again for the view space; a leftover offset would put that space 1.6
    // m below the head.
    rs.poseInReferenceSpace.position.y = 0;
  }
  rs.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
  if (!Check(xrCreateReferenceSpace(session, &rs, &view), "xrCreateReferenceSpace(view)", failure)) return false;
  if (!controllers.Attach(session, failure)) return false;
  // No result is taken from this call, unlike Attach above, so hand tracking does not decide
  // whether the session is made.
  hands.CreateTrackers(session);
  return CreateSwapchains(failure);
}

// Picks one format for both eyes, then makes a swapchain per eye and lists its GL textures. The
// sizes come from configViews times scale, so a changed scale shows only in the next session.
bool OpenXrBackend::Impl::CreateSwapchains(std::string& failure) {
  // The first call, with capacity 0, only asks for the count; the second fills an array of that
  // size. The image list below is read in the same way.
  uint32_t n = 0;
  if (!Check(xrEnumerateSwapchainFormats(session, 0, &n, nullptr), "xrEnumerateSwapchainFormats", failure))
    return false;
  std::vector<int64_t> formats(n);
  xrEnumerateSwapchainFormats(session, n, &n, formats.data());
  if (formats.empty()) {
    failure = "the runtime offers no swapchain format";
    return false;
  }
  // Our shaders write display (sRGB-encoded) values: an sRGB image holds them as they are and the
  // compositor shows them as drawn; a linear one would be encoded again (washed out).
  int64_t format = formats.front();
  if (std::find(formats.begin(), formats.end(), GL_SRGB8_ALPHA8) != formats.end()) format = GL_SRGB8_ALPHA8;
  else if (std::find(formats.begin(), formats.end(), GL_SRGB8) != formats.end()) format = GL_SRGB8;
  else Log::Warning("The OpenXR runtime offers no sRGB swapchain; colours look washed out on the headset");
  swapchainFormat = format;
  for (int i = 0; i < 2; ++i) {
    Eye& e = eyes[i];
    const XrViewConfigurationView& v = configViews[i];
    // A recommended width of 2000 at scale 0.5 gives 1000; at scale 2 it gives 4000 or the
    // runtime's maximum, whichever is smaller. The lower bound of 1 avoids an empty image, and
    // raising a maximum of 0 to 1 keeps the clamp range valid.
    e.width = std::clamp(static_cast<int>(std::lround(v.recommendedImageRectWidth * scale)), 1,
                         static_cast<int>(std::max<uint32_t>(v.maxImageRectWidth, 1)));
    e.height = std::clamp(static_cast<int>(std::lround(v.recommendedImageRectHeight * scale)), 1,
                          static_cast<int>(std::max<uint32_t>(v.maxImageRectHeight, 1)));
    XrSwapchainCreateInfo sc{XR_TYPE_SWAPCHAIN_CREATE_INFO};
    sc.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_SAMPLED_BIT;
    sc.format = format;
    sc.sampleCount = 1;
    sc.width = static_cast<uint32_t>(e.width);
    sc.height = static_cast<uint32_t>(e.height);
    sc.faceCount = 1;
    sc.arraySize = 1;
    sc.mipCount = 1;
    if (!Check(xrCreateSwapchain(session, &sc, &e.swapchain), "xrCreateSwapchain", failure)) return false;
    uint32_t count = 0;
    xrEnumerateSwapchainImages(e.swapchain, 0, &count, nullptr);
    // Each element needs its type set before the runtime will write into it, hence the filled
    // assign rather than a bare resize.
    e.images.assign(count, XrSwapchainImageOpenGLKHR{XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR});
    if (!Check(xrEnumerateSwapchainImages(e.swapchain, count, &count,
                                          reinterpret_cast<XrSwapchainImageBaseHeader*>(e.images.data())),
               "xrEnumerateSwapchainImages", failure))
      return false;
  }
  return true;
}

namespace {
// Cuts the common prefix: sizeof counts the closing zero, so 18 - 1 = 17 characters go and
// XR_SESSION_STATE_READY is logged as READY.
std::string StateName(XrSessionState s) {
  switch (s) {
#define MORVEL_XR_STATE(name, value) \
  case name:                         \
    return std::string(#name).substr(sizeof("XR_SESSION_STATE_") - 1);
    XR_LIST_ENUM_XrSessionState(MORVEL_XR_STATE)
#undef MORVEL_XR_STATE
    default:
      return std::to_string(static_cast<int>(s));
  }
}
}  // namespace

// Called from Poll for events of the current session only. It may destroy that session, so callers
// must look at the handles and running again afterwards.
void OpenXrBackend::Impl::OnState(XrSessionState s) {
  state = s;
  states.push_back(static_cast<int>(s));
  Log::Info("OpenXR session {}", StateName(s));
  switch (s) {
    case XR_SESSION_STATE_READY: {
      XrSessionBeginInfo bi{XR_TYPE_SESSION_BEGIN_INFO};
      bi.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
      XrResult r = xrBeginSession(session, &bi);
      // This flag opens Poll's frame part and RenderFrame. If the begin fails both stay idle,
      // though the session object still exists.
      running = XR_SUCCEEDED(r);
      if (!running) Log::Warning("OpenXR session could not begin: {}", ResultName(r));
      break;
    }
    case XR_SESSION_STATE_STOPPING:
      xrEndSession(session);
      running = false;
      // Once the session has ended a waited frame can no longer be begun or ended, so it is
      // dropped. The session object itself stays until EXITING arrives.
      frameWaited = false;
      break;
    case XR_SESSION_STATE_EXITING:
    case XR_SESSION_STATE_LOSS_PENDING:
      if (s == XR_SESSION_STATE_LOSS_PENDING) Log::Warning("OpenXR session lost; the headset shows nothing until enabled again");
      // An end we asked for (SetEnabled(false)) leaves the headset there; the runtime's own does not.
      ended = wantSession || s == XR_SESSION_STATE_LOSS_PENDING;
      // This clears the session handle, so later events for the old session in the same drain no
      // longer match in Poll.
      DestroySession();
      wantSession = false;
      break;
    default:
      break;
  }
}

// Blocks until the runtime wants the next frame. While a waited frame is open it returns at once,
// so RenderFrame can call it after Poll without waiting twice.
bool OpenXrBackend::Impl::WaitFrame() {
  if (frameWaited) return true;
  frame = XrFrameState{XR_TYPE_FRAME_STATE};
  XrFrameWaitInfo wi{XR_TYPE_FRAME_WAIT_INFO};
  XrResult r = xrWaitFrame(session, &wi, &frame);
  if (XR_FAILED(r)) {
    Log::Debug("xrWaitFrame: {}", ResultName(r));
    return false;
  }
  frameWaited = true;
  lastDisplayTime = frame.predictedDisplayTime;
  return true;
}

// A waited frame nobody drew (no render this engine frame) still goes back, so the runtime's
// frame loop keeps turning.
void OpenXrBackend::Impl::EndEmptyFrame() {
  if (!frameWaited) return;
  // Cleared before the begin, so a failed begin does not leave the same frame to be tried again.
  frameWaited = false;
  XrFrameBeginInfo bi{XR_TYPE_FRAME_BEGIN_INFO};
  if (XR_FAILED(xrBeginFrame(session, &bi))) return;
  // No layers are set, so the frame is ended with nothing to show.
  XrFrameEndInfo ei{XR_TYPE_FRAME_END_INFO};
  ei.displayTime = frame.predictedDisplayTime;
  ei.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
  xrEndFrame(session, &ei);
}

OpenXrBackend::OpenXrBackend() : impl_(std::make_unique<Impl>()) {}

OpenXrBackend::~OpenXrBackend() {
  if (impl_) impl_->DestroyInstance();
}

// On every failure after the instance exists it is destroyed again, because isDevicePresent goes
// by the instance handle. No GL context is used here; that waits for CreateSession.
bool OpenXrBackend::Start() {
  Impl& m = *impl_;
  uint32_t n = 0;
  XrResult r = xrEnumerateInstanceExtensionProperties(nullptr, 0, &n, nullptr);
  if (!m.Check(r, "no OpenXR runtime (xrEnumerateInstanceExtensionProperties)", failure_)) return false;
  // The runtime checks the type field of each element it fills, so all of them are set up front.
  std::vector<XrExtensionProperties> ext(n, XrExtensionProperties{XR_TYPE_EXTENSION_PROPERTIES});
  xrEnumerateInstanceExtensionProperties(nullptr, n, &n, ext.data());
  bool gl = false;
  for (const auto& e : ext) {
    if (std::strcmp(e.extensionName, XR_KHR_OPENGL_ENABLE_EXTENSION_NAME) == 0) gl = true;
    if (std::strcmp(e.extensionName, XR_MNDX_EGL_ENABLE_EXTENSION_NAME) == 0) m.eglOffered = true;
    if (std::strcmp(e.extensionName, XR_EXT_HAND_TRACKING_EXTENSION_NAME) == 0) m.handExtension = true;
  }
  // Only OpenGL support is required; EGL and hand tracking are enabled when offered and otherwise
  // just noted as absent.
  if (!gl) {
    failure_ = "the OpenXR runtime offers no OpenGL support";
    return false;
  }
  std::vector<const char*> enable = {XR_KHR_OPENGL_ENABLE_EXTENSION_NAME};
  if (m.eglOffered) enable.push_back(XR_MNDX_EGL_ENABLE_EXTENSION_NAME);
  if (m.handExtension) enable.push_back(XR_EXT_HAND_TRACKING_EXTENSION_NAME);
  std::vector<std::string> offered;
  for (const auto& e : ext) offered.emplace_back(e.extensionName);
  for (const char* e : OpenXrControllers::Extensions(offered)) enable.push_back(e);
  // Kept as owned strings, because controllers.Create below needs to know what was really enabled,
  // not merely offered.
  m.enabledExtensions.assign(enable.begin(), enable.end());
  XrInstanceCreateInfo ci{XR_TYPE_INSTANCE_CREATE_INFO};
  std::strcpy(ci.applicationInfo.applicationName, "morvel-player");
  ci.applicationInfo.applicationVersion = 1;
  std::strcpy(ci.applicationInfo.engineName, "morvel");
  ci.applicationInfo.apiVersion = XR_CURRENT_API_VERSION;
  ci.enabledExtensionCount = static_cast<uint32_t>(enable.size());
  ci.enabledExtensionNames = enable.data();
  if (!m.Check(xrCreateInstance(&ci, &m.instance), "no OpenXR runtime (xrCreateInstance)", failure_)) return false;
  XrSystemGetInfo si{XR_TYPE_SYSTEM_GET_INFO};
  si.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
  if (!m.Check(xrGetSystem(m.instance, &si, &m.system), "no headset (xrGetSystem)", failure_)) {
    m.DestroyInstance();
    return false;
  }
  XrSystemProperties props{XR_TYPE_SYSTEM_PROPERTIES};
  // The name is only for display, so a failure here does not stop the start.
  if (XR_SUCCEEDED(xrGetSystemProperties(m.instance, m.system, &props))) m.systemName = props.systemName;
  m.hands.Probe(m.instance, m.system, m.handExtension);
  uint32_t views = 0;
  m.configViews.fill(XrViewConfigurationView{XR_TYPE_VIEW_CONFIGURATION_VIEW});
  // Room is given for exactly two views, one per eye, as the eye arrays are fixed at two.
  if (!m.Check(xrEnumerateViewConfigurationViews(m.instance, m.system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 2,
                                                 &views, m.configViews.data()),
               "xrEnumerateViewConfigurationViews", failure_) ||
      views != 2) {
    if (failure_.empty()) failure_ = "the headset has no stereo view";
    m.DestroyInstance();
    return false;
  }
  if (!m.controllers.Create(m.instance, m.enabledExtensions, failure_)) {
    m.DestroyInstance();
    return false;
  }
  return true;
}

void OpenXrBackend::Stop() { impl_->DestroyInstance(); }

std::string OpenXrBackend::model() const { return impl_->systemName; }

bool OpenXrBackend::isDevicePresent() const { return impl_->instance != XR_NULL_HANDLE && !impl_->ended; }

// Turning on makes the session at once, but it runs only after Poll handles READY. Turning off a
// running session only requests the exit: Poll then sees STOPPING and EXITING and does the
// teardown, so Poll must keep being called.
void OpenXrBackend::SetEnabled(bool on) {
  Impl& m = *impl_;
  m.wantSession = on;
  if (!on) {
    if (m.running) xrRequestExitSession(m.session);
    else m.DestroySession();
    return;
  }
  // Enabling twice keeps the existing session, and without an instance there is nothing to make
  // one from.
  if (m.session != XR_NULL_HANDLE || m.instance == XR_NULL_HANDLE) return;
  std::string why;
  if (!m.CreateSession(why)) {
    Log::Warning("OpenXR session could not be made: {}", why);
    m.DestroySession();
    // No headset view comes of this device: it does not count as present (the shell falls back).
    m.ended = true;
    failure_ = why;
  }
}

// Only stored; CreateSwapchains reads it, so swapchains already made keep their size.
void OpenXrBackend::SetEyeTextureResolutionScale(float scale) { impl_->scale = scale; }

// Events come first, since they decide whether the session runs at all; the frame wait and the
// input follow. With no running session, out is left as the caller passed it.
void OpenXrBackend::Poll(XRFrameInput& out) {
  Impl& m = *impl_;
  if (m.instance == XR_NULL_HANDLE) return;
  for (;;) {
    // A fresh buffer for each call, because the runtime overwrites the type field with that of the
    // event.
    XrEventDataBuffer ev{XR_TYPE_EVENT_DATA_BUFFER};
    // An empty queue is reported by XR_EVENT_UNAVAILABLE, which is a success code; testing for
    // failure instead would never leave the loop.
    if (xrPollEvent(m.instance, &ev) != XR_SUCCESS) break;
    if (ev.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED) {
      const auto& e = *reinterpret_cast<const XrEventDataSessionStateChanged*>(&ev);
      // Events can still be queued for a session already destroyed, and those must not drive the
      // current one.
      if (e.session == m.session && m.session != XR_NULL_HANDLE) m.OnState(e.state);
    } else if (ev.type == XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING) {
      Log::Warning("OpenXR runtime is going away");
      m.DestroyInstance();
      m.ended = true;
      // The instance that the loop polls is gone, so nothing more can be read.
      return;
    }
  }
  if (!m.running) return;
  // One frame per engine frame: the runtime's xrWaitFrame paces the loop, and this frame's input
  // is located at the time its images will be shown.
  m.EndEmptyFrame();
  if (!m.WaitFrame()) return;
  XRNodeState& head = out.nodes[static_cast<int>(XRNode::Head)];
  if (m.lastDisplayTime != 0) {
    XrSpaceLocation loc{XR_TYPE_SPACE_LOCATION};
    // A valid orientation is enough for a head pose, so a headset that only senses rotation still
    // works.
    if (XR_SUCCEEDED(xrLocateSpace(m.view, m.base, m.lastDisplayTime, &loc)) &&
        (loc.locationFlags & XR_SPACE_LOCATION_ORIENTATION_VALID_BIT)) {
      head.valid = true;
      head.pose = ToEngine(loc.pose);
      // Tests the tracked bit, not the valid one: a position the runtime merely infers is used in
      // the pose but not reported as tracked.
      head.positionTracked = (loc.locationFlags & XR_SPACE_LOCATION_POSITION_TRACKED_BIT) != 0;
      head.pointerPose = head.pose;
      head.name = m.systemName;
    }
  }
  // Read at the same display time as the head, so all poses in out belong to one moment.
  m.controllers.Read(m.session, m.base, m.lastDisplayTime, out);
  m.hands.Read(m.base, m.lastDisplayTime, out);
}

// Returns true only if both eyes were drawn and the frame was accepted. Once xrBeginFrame
// succeeds, a failure while locating views or getting images still leads to xrEndFrame, just
// without a layer.
bool OpenXrBackend::RenderFrame(const std::function<void(const std::array<XREyeView, 2>& views)>& eyesReady,
                                const std::function<void(int eye, const XREyeView& view)>& drawEye) {
  Impl& m = *impl_;
  if (!m.running) return false;
  if (!m.WaitFrame()) return false;
  m.frameWaited = false;
  // The end call must carry the display time of the wait that opened this frame, so it is kept in
  // a local copy.
  const XrFrameState fs = m.frame;
  XrFrameBeginInfo bi{XR_TYPE_FRAME_BEGIN_INFO};
  if (XR_FAILED(xrBeginFrame(m.session, &bi))) return false;

  std::array<XrCompositionLayerProjectionView, 2> projection{};
  XrCompositionLayerProjection layer{XR_TYPE_COMPOSITION_LAYER_PROJECTION};
  bool drawn = false;
  // The runtime may say the images would not be seen. Drawing is then skipped, but the frame is
  // still ended below.
  if (fs.shouldRender) {
    XrViewLocateInfo li{XR_TYPE_VIEW_LOCATE_INFO};
    li.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    li.displayTime = fs.predictedDisplayTime;
    li.space = m.base;
    XrViewState vs{XR_TYPE_VIEW_STATE};
    std::array<XrView, 2> views{XrView{XR_TYPE_VIEW}, XrView{XR_TYPE_VIEW}};
    uint32_t count = 0;
    if (XR_SUCCEEDED(xrLocateViews(m.session, &li, &vs, 2, &count, views.data())) && count == 2 &&
        (vs.viewStateFlags & XR_VIEW_STATE_ORIENTATION_VALID_BIT)) {
      drawn = true;
      std::array<XREyeView, 2> located;
      for (int i = 0; i < 2; ++i) {
        XREyeView& v = located[i];
        v.pose = ToEngine(views[i].pose);
        v.angleLeft = views[i].fov.angleLeft;
        v.angleRight = views[i].fov.angleRight;
        v.angleUp = views[i].fov.angleUp;
        v.angleDown = views[i].fov.angleDown;
        v.width = m.eyes[i].width;
        v.height = m.eyes[i].height;
      }
      // Both views are known here before any image is acquired, so colorTexture is still 0; only
      // drawEye gets a texture to draw into.
      if (eyesReady) eyesReady(located);
      for (int i = 0; i < 2 && drawn; ++i) {
        Impl::Eye& e = m.eyes[i];
        XrSwapchainImageWaitInfo wait{XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO};
        wait.timeout = XR_INFINITE_DURATION;
        // A timeout is a success code in OpenXR, so a plain failure test would take an image that
        // is not ready; the loop repeats until a real result comes.
        auto waitImage = [&] {
          XrResult w = XR_TIMEOUT_EXPIRED;
          while (w == XR_TIMEOUT_EXPIRED) w = xrWaitSwapchainImage(e.swapchain, &wait);
          return w;
        };
        XrSwapchainImageReleaseInfo ri{XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO};
        // An image kept back leaves the swapchain unable to hand out another, and the headset
        // black for good: one whose wait failed last time is waited and given back first.
        if (e.unwaited) {
          if (XR_FAILED(waitImage())) {
            drawn = false;
            break;
          }
          e.unwaited = false;
          xrReleaseSwapchainImage(e.swapchain, &ri);
        }
        uint32_t index = 0;
        XrSwapchainImageAcquireInfo ai{XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO};
        if (XR_FAILED(xrAcquireSwapchainImage(e.swapchain, &ai, &index))) {
          drawn = false;
          break;
        }
        XrResult w = waitImage();
        if (XR_FAILED(w)) {
          Log::Debug("Eye {} image not drawn: {}", i, ResultName(w));
          // An image can't be released before a successful wait, so it is only marked here and the
          // next frame deals with it.
          e.unwaited = true;
          drawn = false;
          break;
        }
        // Waited: it goes back on every path from here, a throwing draw included.
        struct Release {
          XrSwapchain swapchain;
          ~Release() {
            XrSwapchainImageReleaseInfo info{XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO};
            xrReleaseSwapchainImage(swapchain, &info);
          }
        } release{e.swapchain};
        if (index >= e.images.size()) {
          drawn = false;
          break;
        }
        XREyeView v = located[i];
        v.colorTexture = e.images[index].image;
        drawEye(i, v);
        // Submitted as drawn: the same pose and field of view.
        projection[i] = XrCompositionLayerProjectionView{XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW};
        // The runtime's own pose is passed back, not the engine's converted one, because the layer
        // is read in OpenXR coordinates.
        projection[i].pose = views[i].pose;
        projection[i].fov = views[i].fov;
        projection[i].subImage.swapchain = e.swapchain;
        projection[i].subImage.imageRect = {{0, 0}, {e.width, e.height}};
      }
    }
  }
  layer.space = m.base;
  layer.viewCount = 2;
  layer.views = projection.data();
  const XrCompositionLayerBaseHeader* layers[] = {reinterpret_cast<const XrCompositionLayerBaseHeader*>(&layer)};
  XrFrameEndInfo ei{XR_TYPE_FRAME_END_INFO};
  ei.displayTime = fs.predictedDisplayTime;
  ei.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
  // If either eye failed the whole layer is left out, as its other half would hold no valid
  // swapchain.
  ei.layerCount = drawn ? 1 : 0;
  ei.layers = drawn ? layers : nullptr;
  XrResult ended = xrEndFrame(m.session, &ei);
  if (XR_FAILED(ended)) Log::Debug("xrEndFrame: {}", ResultName(ended));
  return drawn && XR_SUCCEEDED(ended);
}

// The list only grows, across sessions too, and the reference is valid as long as this backend.
const std::vector<int>& OpenXrBackend::sessionStates() const { return impl_->states; }
bool OpenXrBackend::sessionRunning() const { return impl_->running; }
bool OpenXrBackend::hasSession() const { return impl_->session != XR_NULL_HANDLE; }
// Set as soon as a matching context is found, and kept after the session is destroyed.
std::string OpenXrBackend::graphicsBinding() const { return impl_->binding; }
long long OpenXrBackend::swapchainFormat() const { return impl_->swapchainFormat; }
bool OpenXrBackend::floorSpace() const { return impl_->baseType == XR_REFERENCE_SPACE_TYPE_STAGE; }

}  // namespace engine
