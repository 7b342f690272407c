/*
 * Drains SDL's queue once per Pump and passes each event on to the input layer, handling quit and
 * focus on the way. Attach ties Pump to an engine's poll hook until Detach.
 */
#include "engine/platform/SdlEventPump.h"

#include <SDL2/SDL.h>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/input/SdlInput.h"
#include "engine/render/Screen.h"

namespace engine {

// The hook captures this, so it must not outlive the pump.
SdlEventPump::~SdlEventPump() { Detach(); }

void SdlEventPump::Pump(Engine* engine) {
  int w = 0, h = 0;
  if (window_) {
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (w <= 0 || h <= 0) SDL_GetWindowSize(window_, &w, &h);
    Screen::SetSize(w, h);
  }
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    if (ev.type == SDL_QUIT) quit_ = true;
    if (ev.type == SDL_WINDOWEVENT) {
      if (ev.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
      if (engine && ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) engine->SetFocus(true);
      if (engine && ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) engine->SetFocus(false);
    }
    // The size was measured before the loop, so all events of one Pump share it; without a window
    // it is 0 by 0.
    SdlInput::Feed(ev, w, h);
  }
  Input::ApplyPending();
}

void SdlEventPump::Attach(Engine& engine) {
  // Drop an earlier hook first, as hook_ can remember just one.
  Detach();
  engine_ = &engine;
  hook_ = engine.AddPollHook([this, &engine] { Pump(&engine); });
}

void SdlEventPump::Detach() {
  // An engine that is gone took its hooks with it.
  if (engine_ && Engine::Current() == engine_) engine_->RemoveHook(hook_);
  engine_ = nullptr;
  hook_ = 0;
}

}  // namespace engine
