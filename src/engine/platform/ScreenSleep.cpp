#include "engine/platform/ScreenSleep.h"

#include <SDL.h>

namespace engine {

// SDL keeps the flag itself, so every holder of the service sees the same answer.
void SdlScreenSleep::SetKeepAwake(bool on) {
  if (on)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}

bool SdlScreenSleep::keepAwake() const { return SDL_IsScreenSaverEnabled() == SDL_FALSE; }

}  // namespace engine
