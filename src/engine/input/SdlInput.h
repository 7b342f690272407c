#pragma once
// Turns SDL events into InputFeed events (platform/SdlEventPump calls it for every event it polls).
union SDL_Event;

namespace engine {

enum class KeyCode : int;

namespace SdlInput {
// screenWidth / screenHeight: the window's drawable size, to put the origin at the lower-left
// corner and scale touch positions.
void Feed(const SDL_Event& event, int screenWidth, int screenHeight);
// KeyCode::None for keys without a code.
KeyCode FromSdlKey(int sdlKeycode);
}  // namespace SdlInput

}  // namespace engine
