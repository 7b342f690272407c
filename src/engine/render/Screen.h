#pragma once
// Size of the output in pixels: the window's drawable size (set by the GL backend each frame) or
// a fixed size headless (1280 x 720 unless a test sets another). Screen coordinates start at the
// lower-left corner, in pixels.
namespace engine {

struct Screen {
  static int width();
  static int height();
  static void SetSize(int width, int height);
  static void Reset();  // back to 1280 x 720
};

}  // namespace engine
