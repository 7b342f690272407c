#pragma once
// A headset through an OpenXR runtime (the Khronos loader finds it: the system's active runtime,
// or XR_RUNTIME_JSON).
//
// Life cycle (each arrow names the function that performs it):
//   Start()           instance (KHR_opengl_enable; MNDX_egl_enable and EXT_hand_tracking when
//                     offered), HMD system,
//                     GL requirements, the controllers' action set. Fails when no runtime answers.
//   SetEnabled(true)  session on the GL context current on this thread (EGL or GLX binding; its
//                     GL version checked against the runtime's minimum), the floor space (STAGE,
//                     else LOCAL lowered by a nominal eye height) and the view space, hand
//                     trackers, one sRGB swapchain per eye.
//   Poll()            drains the runtime's events and walks the session state machine:
//                       READY -> xrBeginSession; STOPPING -> xrEndSession;
//                       EXITING or LOSS_PENDING -> the session and its objects are destroyed;
//                       INSTANCE_LOSS_PENDING -> everything is destroyed;
//                     then, while the session runs: ends a frame left undrawn, xrWaitFrame (the
//                     one pacing source in VR), and reads head, controllers and tracked hands at
//                     that frame's predicted display time.
//   RenderFrame()     (wait if Poll did not), begin, per eye acquire/wait/draw/release (released on
//                     every path once acquired), end with a projection layer of what was drawn.
//   SetEnabled(false), Stop()   tear down in the reverse order.
// A session the runtime ended (loss, or an exit the user chose on the headset) leaves the device not
// present; one we ended (disabled) leaves it present. Enabling again makes a new session. Main thread only; the GL context must be current for the session calls.
#include <memory>
#include <vector>

#include "engine/xr/XRBackend.h"

namespace engine {

class OpenXrBackend final : public XRBackend {
 public:
  OpenXrBackend();
  ~OpenXrBackend() override;

  bool Start() override;
  void Stop() override;
  std::string model() const override;
  bool isDevicePresent() const override;
  void Poll(XRFrameInput& out) override;
  void SetEnabled(bool on) override;
  void SetEyeTextureResolutionScale(float scale) override;
  using XRBackend::RenderFrame;
  bool RenderFrame(const std::function<void(const std::array<XREyeView, 2>& views)>& eyesReady,
                   const std::function<void(int eye, const XREyeView& view)>& drawEye) override;

  // The session states the runtime reported, in order, as their OpenXR numbers (XrSessionState).
  const std::vector<int>& sessionStates() const;
  bool sessionRunning() const;
  bool hasSession() const override;
  // Which graphics binding the session used: "egl" or "xlib" ("" before one).
  std::string graphicsBinding() const;
  // The swapchains' GL format.
  long long swapchainFormat() const;
  // The base space is the runtime's STAGE (else LOCAL lowered by a nominal eye height).
  bool floorSpace() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
