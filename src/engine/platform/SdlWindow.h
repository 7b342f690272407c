#pragma once
// The SDL2 window with its OpenGL 3.3 core context (libepoxy resolves the GL calls), the surface
// the GL renderer draws into. With SDL_VIDEODRIVER=offscreen (tests, CI) SDL gives an EGL surface
// on Mesa's software GL: no X server is needed.
// Per frame (Attach): its SdlEventPump reads SDL's events into Input, reports focus changes to the
// engine and notes close requests (quitRequested()).
#include <cstdint>
#include <string>

#include "engine/platform/SdlEventPump.h"
#include "engine/render/gl/GlSurface.h"

struct SDL_Window;

namespace engine {

class Engine;

struct SdlWindowOptions {
  std::string title = "morvel-player";
  int width = 1280;
  int height = 720;
  bool visible = true;
  bool resizable = true;
  bool vsync = true;
};

class SdlWindow : public GlSurface {
 public:
  // Throws GlException (with SDL's reason) when no window or no 3.3 core context can be made.
  explicit SdlWindow(const SdlWindowOptions& options = {});
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  SDL_Window* sdlWindow() const { return window_; }
  void MakeCurrent() override;
  void drawableSize(int& width, int& height) const override;
  void Swap() override;
  void SetVsync(bool on) override;

  // Reads pending SDL events (input, focus, close). engine may be null.
  void PumpEvents(Engine* engine) { pump_.Pump(engine); }
  bool quitRequested() const { return pump_.quitRequested(); }
  void RequestQuit() { pump_.RequestQuit(); }

  void Attach(Engine& engine) { pump_.Attach(engine); }
  void Detach() { pump_.Detach(); }

  std::string glVersion() const;
  std::string glRenderer() const;

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool vsync_ = true;
  SdlEventPump pump_;
};

}  // namespace engine
