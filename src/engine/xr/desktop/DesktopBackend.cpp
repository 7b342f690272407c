/*
 * Each poll starts from blank input and, with simulation on, fills the right hand from the mouse.
 */
#include "engine/xr/desktop/DesktopBackend.h"

namespace engine {

void DesktopBackend::Poll(XRFrameInput& out) {
  out = XRFrameInput{};
  if (simulate_) mouse_.Fill(out.nodes[static_cast<int>(XRNode::RightHand)]);
}

void DesktopBackend::Reset() {
  simulate_ = false;
  mouse_ = MouseControllerSource{};
}

}  // namespace engine
