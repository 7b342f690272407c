#pragma once
// What the GL renderer draws into: a surface with a current-able OpenGL 3.3 core context. The
// platform layer provides it (platform/SdlWindow); the renderer itself does GL only.
#include <stdexcept>

namespace engine {

class GlException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GlSurface {
 public:
  virtual ~GlSurface() = default;
  virtual void MakeCurrent() = 0;
  virtual void drawableSize(int& width, int& height) const = 0;
  virtual void Swap() = 0;
  // Whether Swap waits for the display's refresh (off while a headset runtime paces the frames).
  virtual void SetVsync(bool on) {}
};

}  // namespace engine
