/*
 * Holds the output size in two atomics and raises a width or height below 1 to 1.
 */
#include "engine/render/Screen.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<int> g_width{1280}, g_height{720};
}

int Screen::width() { return g_width; }
int Screen::height() { return g_height; }
void Screen::SetSize(int w, int h) {
  g_width = w > 0 ? w : 1;
  g_height = h > 0 ? h : 1;
}
void Screen::Reset() { SetSize(1280, 720); }

}  // namespace engine
