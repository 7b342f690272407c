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
  XrSpace base = XR_NULL_HANDLE, view = XR_NULL_HANDLE;
  struct Eye {
    XrSwapchain swapchain = XR_NULL_HANDLE;
    std::vector<XrSwapchainImageOpenGLKHR> images;
    int width = 0, height = 0;
  };
  std::array<Eye, 2> eyes;
  std::array<XrViewConfigurationView, 2> configViews{};
  float scale = 1.0f;
  XrTime lastDisplayTime = 0;
  OpenXrControllers controllers;
  OpenXrHands hands;
  bool handExtension = false;
  std::string binding;
  bool wantSession = false;

  bool Check(XrResult r, const char* what, std::string& failure) {
    if (XR_SUCCEEDED(r)) return true;
    failure = std::string(what) + ": " + ResultName(r);
    return false;
  }

  void DestroySession() {
    hands.DestroyTrackers();
    controllers.DestroySpaces();
    for (Eye& e : eyes) {
      if (e.swapchain != XR_NULL_HANDLE) xrDestroySwapchain(e.swapchain);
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
  }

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

bool OpenXrBackend::Impl::CreateSession(std::string& failure) {
  PFN_xrGetOpenGLGraphicsRequirementsKHR requirements = nullptr;
  if (!Check(xrGetInstanceProcAddr(instance, "xrGetOpenGLGraphicsRequirementsKHR",
                                   reinterpret_cast<PFN_xrVoidFunction*>(&requirements)),
             "xrGetOpenGLGraphicsRequirementsKHR", failure))
    return false;
  XrGraphicsRequirementsOpenGLKHR req{XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR};
  if (!Check(requirements(instance, system, &req), "xrGetOpenGLGraphicsRequirementsKHR", failure)) return false;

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
    glXQueryContext(xlib.xDisplay, xlib.glxContext, GLX_FBCONFIG_ID, &fbConfigId);
    const int attributes[] = {GLX_FBCONFIG_ID, fbConfigId, None};
    GLXFBConfig* configs = glXChooseFBConfig(xlib.xDisplay, DefaultScreen(xlib.xDisplay), attributes, &count);
    if (configs && count > 0) {
      xlib.glxFBConfig = configs[0];
      int visual = 0;
      glXGetFBConfigAttrib(xlib.xDisplay, configs[0], GLX_VISUAL_ID, &visual);
      xlib.visualid = static_cast<uint32_t>(visual);
    }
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
  ended = false;

  XrReferenceSpaceCreateInfo rs{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
  rs.poseInReferenceSpace.orientation.w = 1;
  rs.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
  if (XR_FAILED(xrCreateReferenceSpace(session, &rs, &base))) {
    rs.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_STAGE;
    if (!Check(xrCreateReferenceSpace(session, &rs, &base), "xrCreateReferenceSpace", failure)) return false;
  }
  rs.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
  if (!Check(xrCreateReferenceSpace(session, &rs, &view), "xrCreateReferenceSpace(view)", failure)) return false;
  if (!controllers.Attach(session, failure)) return false;
  hands.CreateTrackers(session);
  return CreateSwapchains(failure);
}

bool OpenXrBackend::Impl::CreateSwapchains(std::string& failure) {
  uint32_t n = 0;
  if (!Check(xrEnumerateSwapchainFormats(session, 0, &n, nullptr), "xrEnumerateSwapchainFormats", failure))
    return false;
  std::vector<int64_t> formats(n);
  xrEnumerateSwapchainFormats(session, n, &n, formats.data());
  if (formats.empty()) {
    failure = "the runtime offers no swapchain format";
    return false;
  }
  // Our shaders write display values: a plain RGBA8 image shows them as drawn.
  int64_t format = formats.front();
  if (std::find(formats.begin(), formats.end(), GL_RGBA8) != formats.end()) format = GL_RGBA8;
  for (int i = 0; i < 2; ++i) {
    Eye& e = eyes[i];
    const XrViewConfigurationView& v = configViews[i];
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
    e.images.assign(count, XrSwapchainImageOpenGLKHR{XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR});
    if (!Check(xrEnumerateSwapchainImages(e.swapchain, count, &count,
                                          reinterpret_cast<XrSwapchainImageBaseHeader*>(e.images.data())),
               "xrEnumerateSwapchainImages", failure))
      return false;
  }
  return true;
}

void OpenXrBackend::Impl::OnState(XrSessionState s) {
  state = s;
  states.push_back(static_cast<int>(s));
  switch (s) {
    case XR_SESSION_STATE_READY: {
      XrSessionBeginInfo bi{XR_TYPE_SESSION_BEGIN_INFO};
      bi.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
      XrResult r = xrBeginSession(session, &bi);
      running = XR_SUCCEEDED(r);
      if (!running) Log::Warning("OpenXR session could not begin: {}", ResultName(r));
      break;
    }
    case XR_SESSION_STATE_STOPPING:
      xrEndSession(session);
      running = false;
      break;
    case XR_SESSION_STATE_EXITING:
    case XR_SESSION_STATE_LOSS_PENDING:
      if (s == XR_SESSION_STATE_LOSS_PENDING) Log::Warning("OpenXR session lost; the headset shows nothing until enabled again");
      // An end we asked for (SetEnabled(false)) leaves the headset there; the runtime's own does not.
      ended = wantSession || s == XR_SESSION_STATE_LOSS_PENDING;
      DestroySession();
      wantSession = false;
      break;
    default:
      break;
  }
}

OpenXrBackend::OpenXrBackend() : impl_(std::make_unique<Impl>()) {}

OpenXrBackend::~OpenXrBackend() {
  if (impl_) impl_->DestroyInstance();
}

bool OpenXrBackend::Start() {
  Impl& m = *impl_;
  uint32_t n = 0;
  XrResult r = xrEnumerateInstanceExtensionProperties(nullptr, 0, &n, nullptr);
  if (!m.Check(r, "no OpenXR runtime (xrEnumerateInstanceExtensionProperties)", failure_)) return false;
  std::vector<XrExtensionProperties> ext(n, XrExtensionProperties{XR_TYPE_EXTENSION_PROPERTIES});
  xrEnumerateInstanceExtensionProperties(nullptr, n, &n, ext.data());
  bool gl = false;
  for (const auto& e : ext) {
    if (std::strcmp(e.extensionName, XR_KHR_OPENGL_ENABLE_EXTENSION_NAME) == 0) gl = true;
    if (std::strcmp(e.extensionName, XR_MNDX_EGL_ENABLE_EXTENSION_NAME) == 0) m.eglOffered = true;
    if (std::strcmp(e.extensionName, XR_EXT_HAND_TRACKING_EXTENSION_NAME) == 0) m.handExtension = true;
  }
  if (!gl) {
    failure_ = "the OpenXR runtime offers no OpenGL support";
    return false;
  }
  std::vector<const char*> enable = {XR_KHR_OPENGL_ENABLE_EXTENSION_NAME};
  if (m.eglOffered) enable.push_back(XR_MNDX_EGL_ENABLE_EXTENSION_NAME);
  if (m.handExtension) enable.push_back(XR_EXT_HAND_TRACKING_EXTENSION_NAME);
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
  if (XR_SUCCEEDED(xrGetSystemProperties(m.instance, m.system, &props))) m.systemName = props.systemName;
  m.hands.Probe(m.instance, m.system, m.handExtension);
  uint32_t views = 0;
  m.configViews.fill(XrViewConfigurationView{XR_TYPE_VIEW_CONFIGURATION_VIEW});
  if (!m.Check(xrEnumerateViewConfigurationViews(m.instance, m.system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 2,
                                                 &views, m.configViews.data()),
               "xrEnumerateViewConfigurationViews", failure_) ||
      views != 2) {
    if (failure_.empty()) failure_ = "the headset has no stereo view";
    m.DestroyInstance();
    return false;
  }
  if (!m.controllers.Create(m.instance, failure_)) {
    m.DestroyInstance();
    return false;
  }
  return true;
}

void OpenXrBackend::Stop() { impl_->DestroyInstance(); }

std::string OpenXrBackend::model() const { return impl_->systemName; }

bool OpenXrBackend::isDevicePresent() const { return impl_->instance != XR_NULL_HANDLE && !impl_->ended; }

void OpenXrBackend::SetEnabled(bool on) {
  Impl& m = *impl_;
  m.wantSession = on;
  if (!on) {
    if (m.running) xrRequestExitSession(m.session);
    else m.DestroySession();
    return;
  }
  if (m.session != XR_NULL_HANDLE || m.instance == XR_NULL_HANDLE) return;
  std::string why;
  if (!m.CreateSession(why)) {
    Log::Warning("OpenXR session could not be made: {}", why);
    m.DestroySession();
  }
}

void OpenXrBackend::SetEyeTextureResolutionScale(float scale) { impl_->scale = scale; }

void OpenXrBackend::Poll(XRFrameInput& out) {
  Impl& m = *impl_;
  if (m.instance == XR_NULL_HANDLE) return;
  for (;;) {
    XrEventDataBuffer ev{XR_TYPE_EVENT_DATA_BUFFER};
    if (xrPollEvent(m.instance, &ev) != XR_SUCCESS) break;
    if (ev.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED) {
      const auto& e = *reinterpret_cast<const XrEventDataSessionStateChanged*>(&ev);
      if (e.session == m.session && m.session != XR_NULL_HANDLE) m.OnState(e.state);
    } else if (ev.type == XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING) {
      Log::Warning("OpenXR runtime is going away");
      m.DestroyInstance();
      m.ended = true;
      return;
    }
  }
  if (!m.running) return;
  XRNodeState& head = out.nodes[static_cast<int>(XRNode::Head)];
  if (m.lastDisplayTime != 0) {
    XrSpaceLocation loc{XR_TYPE_SPACE_LOCATION};
    if (XR_SUCCEEDED(xrLocateSpace(m.view, m.base, m.lastDisplayTime, &loc)) &&
        (loc.locationFlags & XR_SPACE_LOCATION_ORIENTATION_VALID_BIT)) {
      head.valid = true;
      head.pose = ToEngine(loc.pose);
      head.positionTracked = (loc.locationFlags & XR_SPACE_LOCATION_POSITION_TRACKED_BIT) != 0;
      head.pointerPose = head.pose;
      head.name = m.systemName;
    }
  }
  m.controllers.Read(m.session, m.base, m.lastDisplayTime, out);
  m.hands.Read(m.base, m.lastDisplayTime, out);
}

bool OpenXrBackend::RenderFrame(const std::function<void(int eye, const XREyeView& view)>& drawEye) {
  Impl& m = *impl_;
  if (!m.running) return false;
  XrFrameState fs{XR_TYPE_FRAME_STATE};
  XrFrameWaitInfo wi{XR_TYPE_FRAME_WAIT_INFO};
  if (XR_FAILED(xrWaitFrame(m.session, &wi, &fs))) return false;
  XrFrameBeginInfo bi{XR_TYPE_FRAME_BEGIN_INFO};
  if (XR_FAILED(xrBeginFrame(m.session, &bi))) return false;
  m.lastDisplayTime = fs.predictedDisplayTime;

  std::array<XrCompositionLayerProjectionView, 2> projection{};
  XrCompositionLayerProjection layer{XR_TYPE_COMPOSITION_LAYER_PROJECTION};
  bool drawn = false;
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
      for (int i = 0; i < 2 && drawn; ++i) {
        Impl::Eye& e = m.eyes[i];
        uint32_t index = 0;
        XrSwapchainImageAcquireInfo ai{XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO};
        XrSwapchainImageWaitInfo wait{XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO};
        wait.timeout = XR_INFINITE_DURATION;
        if (XR_FAILED(xrAcquireSwapchainImage(e.swapchain, &ai, &index)) ||
            XR_FAILED(xrWaitSwapchainImage(e.swapchain, &wait)) || index >= e.images.size()) {
          drawn = false;
          break;
        }
        XREyeView v;
        v.pose = ToEngine(views[i].pose);
        v.angleLeft = views[i].fov.angleLeft;
        v.angleRight = views[i].fov.angleRight;
        v.angleUp = views[i].fov.angleUp;
        v.angleDown = views[i].fov.angleDown;
        v.width = e.width;
        v.height = e.height;
        v.colorTexture = e.images[index].image;
        drawEye(i, v);
        XrSwapchainImageReleaseInfo ri{XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO};
        xrReleaseSwapchainImage(e.swapchain, &ri);
        projection[i] = XrCompositionLayerProjectionView{XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW};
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
  ei.layerCount = drawn ? 1 : 0;
  ei.layers = drawn ? layers : nullptr;
  xrEndFrame(m.session, &ei);
  return drawn;
}

const std::vector<int>& OpenXrBackend::sessionStates() const { return impl_->states; }
bool OpenXrBackend::sessionRunning() const { return impl_->running; }
bool OpenXrBackend::hasSession() const { return impl_->session != XR_NULL_HANDLE; }
std::string OpenXrBackend::graphicsBinding() const { return impl_->binding; }

}  // namespace engine
