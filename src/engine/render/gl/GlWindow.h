#pragma once
// The SDL2 window with its OpenGL 3.3 core context (libepoxy resolves the GL calls).
// With SDL_VIDEODRIVER=offscreen (tests, CI) SDL gives an EGL surface on Mesa's software GL:
// no X server is needed.
// Per frame (Attach): the poll hook reads SDL's events into Input, reports focus changes to the
// engine and notes close requests (quitRequested()).
#include <cstdint>
#include <stdexcept>
#include <string>

struct SDL_Window;

namespace engine {

class Engine;

class GlException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct GlWindowOptions {
  std::string title = "morvel-player";
  int width = 1280;
  int height = 720;
  bool visible = true;
  bool resizable = true;
  bool vsync = true;
};

class GlWindow {
 public:
  // Throws GlException (with SDL's reason) when no window or no 3.3 core context can be made.
  explicit GlWindow(const GlWindowOptions& options = {});
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  SDL_Window* sdlWindow() const { return window_; }
  void MakeCurrent();
  void drawableSize(int& width, int& height) const;
  void Swap();

  // Reads pending SDL events (input, focus, close). engine may be null.
  void PumpEvents(Engine* engine);
  bool quitRequested() const { return quit_; }
  void RequestQuit() { quit_ = true; }

  void Attach(Engine& engine);
  void Detach();

  std::string glVersion() const;
  std::string glRenderer() const;

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool quit_ = false;
  Engine* engine_ = nullptr;
  uint64_t hook_ = 0;
};

}  // namespace engine
