/*
 * Keeps one process-wide state behind the static XR calls: the device factories, the loaded
 * backend, the desktop fallback and the last two input samples. Queries that need fresh input go
 * through Rolled(), which calls Sample() when the engine's frame count has changed. Sample()
 * applies a pending load, rolls the current frame into the previous one, polls the backend or the
 * desktop, and raises connection events last.
 */
#include "engine/xr/XR.h"

#include <algorithm>
#include <map>
#include <optional>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/xr/desktop/DesktopBackend.h"
#ifdef MORVEL_HAVE_OPENXR
#include "engine/xr/openxr/OpenXrBackend.h"
#endif

namespace engine {

namespace {

constexpr uint64_t kNoFrame = ~uint64_t{0};

struct State {
  std::map<std::string, XR::Factory> factories;
  std::unique_ptr<XRBackend> backend;
  std::string loadedName;
  std::optional<std::string> pendingLoad;
  bool enabled = false;
  float eyeScale = 1.0f;
  DesktopBackend desktop;
  XRFrameInput current;
  XRFrameInput previous;
  uint64_t sampledFrame = kNoFrame;
  Event<XRNode> connected;
  Event<XRNode> disconnected;
  // At process exit a runtime library may already be gone: a device still loaded then is left
  // to the system rather than stopped (the player unloads it before it ends).
  ~State() { (void)backend.release(); }
};

// Built on first use, so calls made during static initialization, such as the one from Init, find
// a constructed state.
State& S() {
  static State s;
  return s;
}

void RegisterBuiltIns(State& s) {
#ifdef MORVEL_HAVE_OPENXR
  auto openxr = [] { return std::unique_ptr<XRBackend>(std::make_unique<OpenXrBackend>()); };
  s.factories["OpenXR"] = openxr;
  s.factories["OpenVR"] = openxr;
#else
  (void)s;
#endif
}

void Unload(State& s) {
  if (s.backend) s.backend->Stop();
  s.backend.reset();
  s.loadedName.clear();
}

void ApplyPendingLoad(State& s) {
  if (!s.pendingLoad) return;
  std::string name = std::move(*s.pendingLoad);
  // Cleared before the factory and Start() run, so a request they make is kept for the next
  // sample.
  s.pendingLoad.reset();
  // Names are compared, not backends: asking for "OpenVR" while "OpenXR" is loaded restarts the
  // device, though both share a factory.
  if (name == s.loadedName && (s.backend || name.empty())) return;
  // The old device stops before the new one is made, so two never run together and a failed load
  // does not bring the old one back.
  Unload(s);
  if (name.empty()) return;
  auto it = s.factories.find(name);
  if (it == s.factories.end()) {
    Log::Warning("XR device \"{}\" is not available here; staying on the desktop", name);
    return;
  }
  std::unique_ptr<XRBackend> b;
  try {
    b = it->second();
  } catch (const std::exception& e) {
    Log::Warning("XR device \"{}\" could not be made ({}); staying on the desktop", name, e.what());
    return;
  }
  if (!b || !b->Start()) {
    Log::Warning("XR device \"{}\" did not start ({}); staying on the desktop", name,
                 b ? b->failure() : std::string("no backend"));
    return;
  }
  // Scale and flag may have been set while nothing was loaded; the scale goes in first, before
  // enabling can start frames.
  b->SetEyeTextureResolutionScale(s.eyeScale);
  if (s.enabled) b->SetEnabled(true);
  s.backend = std::move(b);
  s.loadedName = name;
}

void Sample(State& s) {
  ApplyPendingLoad(s);
  s.previous = s.current;
  s.current = XRFrameInput{};
  if (s.backend)
    s.backend->Poll(s.current);
  else
    s.desktop.Poll(s.current);
  // Stamped before the handlers, or a query inside one would enter Sample() again through
  // Rolled().
  s.sampledFrame = Time::frameCount();
  // Handlers run last: they may query the layer (already rolled) or ask for another device.
  for (int n = 0; n < kXRNodeCount; ++n) {
    // After a switch the two samples come from different backends, so a node valid on the old one
    // and not on the new raises disconnected.
    bool was = s.previous.nodes[n].valid, is = s.current.nodes[n].valid;
    if (was == is) continue;
    if (is)
      s.connected.Invoke(static_cast<XRNode>(n));
    else
      s.disconnected.Invoke(static_cast<XRNode>(n));
  }
}

State& Rolled() {
  State& s = S();
  if (s.sampledFrame != Time::frameCount()) Sample(s);
  return s;
}

struct Init {
  Init() { RegisterBuiltIns(S()); }
};
const Init init;

}  // namespace

const char* ToString(XRButton b) {
  switch (b) {
    case XRButton::Trigger: return "Trigger";
    case XRButton::Grip: return "Grip";
    case XRButton::Primary: return "Primary";
    case XRButton::Secondary: return "Secondary";
    case XRButton::Menu: return "Menu";
    case XRButton::Primary2DAxisClick: return "Primary2DAxisClick";
    case XRButton::Primary2DAxisTouch: return "Primary2DAxisTouch";
    case XRButton::VolumeUp: return "VolumeUp";
    case XRButton::VolumeDown: return "VolumeDown";
    case XRButton::Count: break;
  }
  return "?";
}

void XR::RegisterDevice(const std::string& name, Factory factory) { S().factories[name] = std::move(factory); }

std::string XR::loadedDeviceName() { return Rolled().loadedName; }

void XR::LoadDeviceByName(const std::string& name) { S().pendingLoad = name; }

bool XR::enabled() { return S().enabled; }

void XR::set_enabled(bool on) {
  State& s = S();
  if (s.enabled == on) return;
  s.enabled = on;
  if (s.backend) s.backend->SetEnabled(on);
}

float XR::eyeTextureResolutionScale() { return S().eyeScale; }

void XR::set_eyeTextureResolutionScale(float scale) {
  State& s = S();
  s.eyeScale = std::clamp(scale, 0.1f, 4.0f);
  if (s.backend) s.backend->SetEyeTextureResolutionScale(s.eyeScale);
}

bool XR::isDevicePresent() {
  State& s = Rolled();
  return s.backend && s.backend->isDevicePresent();
}

std::string XR::deviceModel() {
  State& s = Rolled();
  return s.backend ? s.backend->model() : std::string();
}

XRInputDevice XR::GetDeviceAtXRNode(XRNode node) { return XRInputDevice(node); }

float XR::headsetVolume() { return Rolled().current.headsetVolume; }

DesktopBackend& XR::desktop() { return S().desktop; }

XRBackend* XR::loadedBackend() { return Rolled().backend.get(); }

Event<XRNode>& XR::deviceConnected() { return S().connected; }
Event<XRNode>& XR::deviceDisconnected() { return S().disconnected; }

bool XR::RenderFrame(const std::function<void(int eye, const XREyeView& view)>& drawEye) {
  return RenderFrame({}, drawEye);
}

bool XR::RenderFrame(const std::function<void(const std::array<XREyeView, 2>& views)>& eyesReady,
                     const std::function<void(int eye, const XREyeView& view)>& drawEye) {
  State& s = Rolled();
  return s.backend && s.backend->RenderFrame(eyesReady, drawEye);
}

void XR::Poll() { Sample(S()); }

void XR::Shutdown() {
  State& s = S();
  // A load still waiting would otherwise be carried out by Sample() in the loop below.
  s.pendingLoad.reset();
  set_enabled(false);
  // Each Sample() polls the backend so its session can wind down; 300 rounds bound the wait if it
  // never ends.
  for (int i = 0; i < 300 && s.backend && s.backend->hasSession(); ++i) Sample(s);
  Unload(s);
}

void XR::Reset() {
  State& s = S();
  Unload(s);
  s.factories.clear();
  RegisterBuiltIns(s);
  s.pendingLoad.reset();
  s.enabled = false;
  s.eyeScale = 1.0f;
  s.desktop.Reset();
  s.current = {};
  s.previous = {};
  // Makes the next query sample again even within the same engine frame. The frames were blanked
  // without Sample(), so no disconnected event is raised.
  s.sampledFrame = kNoFrame;
  s.connected.Clear();
  s.disconnected.Clear();
}

namespace detail {
// The sampled frames, for XRInputDevice.
const XRFrameInput& XRCurrentFrame() { return Rolled().current; }
// Does not roll: callers read XRCurrentFrame() first, or this could still be the frame before
// last.
const XRFrameInput& XRPreviousFrame() { return S().previous; }
}  // namespace detail

}  // namespace engine
