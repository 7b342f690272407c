#pragma once
// The XR layer the device code calls: which device is loaded, loading one by name, the enabled
// flag, the eye-texture scale, the input device at each node, connection changes.
//
// Devices by name: RegisterDevice(name, factory) makes a device loadable; Reset() registers the
// built-in ones ("OpenXR", and "OpenVR", the name desktop VR asks for, both on the OpenXR backend
// when it is built). LoadDeviceByName takes effect at the next frame (as headset runtimes do):
// the loaded backend is stopped, the named one is made and started; a name nobody registered or a
// device that fails to start leaves no device loaded and logs one warning. "" unloads.
// With no device loaded, input comes from the desktop backend (DesktopBackend.h).
//
// Frames: the first query in a new engine frame (Time::frameCount) takes one sample of the backend;
// "down" and "up" compare it with the previous sample. Poll() takes one at once (tests without an
// engine frame). Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Event.h"
#include "engine/xr/XRBackend.h"
#include "engine/xr/XRInputDevice.h"

namespace engine {

class DesktopBackend;

struct XR {
  using Factory = std::function<std::unique_ptr<XRBackend>()>;

  static void RegisterDevice(const std::string& name, Factory factory);
  static std::string loadedDeviceName();
  static void LoadDeviceByName(const std::string& name);
  static bool enabled();
  static void set_enabled(bool on);
  // Render-target size factor of the eye textures (clamped to 0.1..4; 1 by default).
  static float eyeTextureResolutionScale();
  static void set_eyeTextureResolutionScale(float scale);
  // A headset is loaded and reports itself present.
  static bool isDevicePresent();
  // The loaded device's model; "" on the flat desktop.
  static std::string deviceModel();

  static XRInputDevice GetDeviceAtXRNode(XRNode node);
  static float headsetVolume();

  // The desktop backend under every loaded device (mouse and keyboard controller simulation).
  static DesktopBackend& desktop();
  // The loaded backend, or null (tests reach the simulated headset's script through it).
  static XRBackend* loadedBackend();
  template <typename T>
  static T* loaded() { return dynamic_cast<T*>(loadedBackend()); }

  // Raised while sampling, when a node's validity changes (after the new state is in place).
  static Event<XRNode>& deviceConnected();
  static Event<XRNode>& deviceDisconnected();

  // One stereo frame on the loaded headset (XRBackend::RenderFrame); false on the desktop.
  static bool RenderFrame(const std::function<void(int eye, const XREyeView& view)>& drawEye);
  // The same, with both eyes' views told to eyesReady before the first eye is drawn.
  static bool RenderFrame(const std::function<void(const std::array<XREyeView, 2>& views)>& eyesReady,
                          const std::function<void(int eye, const XREyeView& view)>& drawEye);

  static void Poll();
  // At the end of the run: a running headset session is ended as the runtime expects (asked to
  // exit, its frames turned until it has stopped, at most a few hundred polls), then the device is
  // unloaded. Needs the GL context the session was made on.
  static void Shutdown();
  // Unloads the device, forgets every state and registration but the built-in ones (tests).
  static void Reset();
};

}  // namespace engine
