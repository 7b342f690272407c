#pragma once
// SDL's event queue, read once a frame: input events go to Input (through SdlInput), window focus
// to Engine::SetFocus, quit and close requests to quitRequested(). The screen size follows the
// window's drawable. Attach makes it the engine's poll hook.
#include <cstdint>

struct SDL_Window;

namespace engine {

class Engine;

class SdlEventPump {
 public:
  explicit SdlEventPump(SDL_Window* window = nullptr) : window_(window) {}
  ~SdlEventPump();
  SdlEventPump(const SdlEventPump&) = delete;
  SdlEventPump& operator=(const SdlEventPump&) = delete;

  void set_window(SDL_Window* window) { window_ = window; }
  // Reads pending events; engine may be null.
  void Pump(Engine* engine);
  bool quitRequested() const { return quit_; }
  void RequestQuit() { quit_ = true; }

  void Attach(Engine& engine);
  void Detach();

 private:
  SDL_Window* window_;
  bool quit_ = false;
  Engine* engine_ = nullptr;
  uint64_t hook_ = 0;
};

}  // namespace engine
