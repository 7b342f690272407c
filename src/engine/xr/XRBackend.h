#pragma once
// One XR backend: the flat desktop, a simulated headset, or an OpenXR runtime. The XR facade
// (XR.h) owns at most one loaded backend and keeps the desktop behind it.
//
// Contract: Start() runs once after construction, on the main thread; false (with the reason in
// failure()) means the device is not there and the backend is dropped. Stop() runs once before
// destruction when Start() succeeded. Poll() is called at most once per frame and fills every node.
#include <array>
#include <functional>
#include <string>

#include "engine/xr/XRTypes.h"

namespace engine {

class XRBackend {
 public:
  virtual ~XRBackend() = default;
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  // The XR device model ("Oculus Quest", ...); empty for the flat desktop.
  virtual std::string model() const = 0;
  virtual void Poll(XRFrameInput& out) = 0;
  // Whether a headset is present (false on the flat desktop).
  virtual bool isDevicePresent() const = 0;
  // Called when the facade's enabled flag changes: a headset backend starts or stops its frames.
  virtual void SetEnabled(bool on) {}
  virtual void SetEyeTextureResolutionScale(float scale) {}
  // A headset session exists (begun, or still ending after SetEnabled(false)).
  virtual bool hasSession() const { return false; }
  // A headset frame: drawEye runs once per eye (0 left, 1 right) with its view and the texture to
  // fill; the frame is then handed to the headset. False when no frame was drawn (no headset
  // session running, or the runtime skipped the frame).
  bool RenderFrame(const std::function<void(int eye, const XREyeView& view)>& drawEye) { return RenderFrame({}, drawEye); }
  // The same, telling eyesReady both eyes' views (with no image yet) before the first is drawn.
  virtual bool RenderFrame(const std::function<void(const std::array<XREyeView, 2>& views)>& eyesReady,
                           const std::function<void(int eye, const XREyeView& view)>& drawEye) {
    return false;
  }
  const std::string& failure() const { return failure_; }

 protected:
  std::string failure_;
};

}  // namespace engine
