/*
 * Each SDL event is turned into calls on InputFeed, and events of other types are dropped. Feed
 * branches on the event type, uses FromSdlKey for keys and MouseButton for mouse buttons, and
 * flips y so that positions grow upwards from the bottom of the window. Nothing is kept between
 * calls, so a result depends only on the event and the size passed with it.
 */
#include "engine/input/SdlInput.h"

#include <SDL2/SDL.h>

#include "engine/input/Input.h"

namespace engine::SdlInput {

// The range tests rely on SDL numbering the keys of each range without gaps, so an offset carries
// over: SDLK_KP_3 is SDLK_KP_1 + 2 and gives Keypad1 + 2. SDL places keypad 0 after keypad 9,
// which is why it has its own case below.
KeyCode FromSdlKey(int k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(k);  // same ASCII codes
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(k);
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad1) + (k - SDLK_KP_1));
  switch (k) {
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_RETURN: return KeyCode::Return;
    case SDLK_ESCAPE: return KeyCode::Escape;
    case SDLK_AC_BACK: return KeyCode::Escape;  // the Android back button
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_QUOTE: return KeyCode::Quote;
    case SDLK_COMMA: return KeyCode::Comma;
    case SDLK_MINUS: return KeyCode::Minus;
    case SDLK_PERIOD: return KeyCode::Period;
    case SDLK_SLASH: return KeyCode::Slash;
    case SDLK_SEMICOLON: return KeyCode::Semicolon;
    case SDLK_EQUALS: return KeyCode::Equals;
    case SDLK_LEFTBRACKET: return KeyCode::LeftBracket;
    case SDLK_BACKSLASH: return KeyCode::Backslash;
    case SDLK_RIGHTBRACKET: return KeyCode::RightBracket;
    case SDLK_BACKQUOTE: return KeyCode::BackQuote;
    case SDLK_DELETE: return KeyCode::Delete;
    case SDLK_KP_0: return KeyCode::Keypad0;
    case SDLK_KP_PERIOD: return KeyCode::KeypadPeriod;
    case SDLK_KP_DIVIDE: return KeyCode::KeypadDivide;
    case SDLK_KP_MULTIPLY: return KeyCode::KeypadMultiply;
    case SDLK_KP_MINUS: return KeyCode::KeypadMinus;
    case SDLK_KP_PLUS: return KeyCode::KeypadPlus;
    case SDLK_KP_ENTER: return KeyCode::KeypadEnter;
    case SDLK_KP_EQUALS: return KeyCode::KeypadEquals;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_INSERT: return KeyCode::Insert;
    case SDLK_HOME: return KeyCode::Home;
    case SDLK_END: return KeyCode::End;
    case SDLK_PAGEUP: return KeyCode::PageUp;
    case SDLK_PAGEDOWN: return KeyCode::PageDown;
    case SDLK_RSHIFT: return KeyCode::RightShift;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_RCTRL: return KeyCode::RightControl;
    case SDLK_LCTRL: return KeyCode::LeftControl;
    case SDLK_RALT: return KeyCode::RightAlt;
    case SDLK_LALT: return KeyCode::LeftAlt;
    case SDLK_LGUI: return KeyCode::LeftCommand;
    case SDLK_RGUI: return KeyCode::RightCommand;
    case SDLK_MENU: return KeyCode::Menu;
    case SDLK_PAUSE: return KeyCode::Pause;
    default: return KeyCode::None;
  }
}

namespace {
// SDL counts left, middle, right, while the result counts left, right, middle, so subtracting one
// would swap the last two. The -1 for other buttons must be checked before use.
int MouseButton(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
  }
}
}  // namespace

void Feed(const SDL_Event& e, int w, int h) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Returning here keeps a held key from reaching KeyDown again. Only Backspace adds text on
      // repeat, so a held Return gives a single newline.
      if (e.key.repeat) {
        // Held keys repeat as typed characters only.
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_BACKSPACE) InputFeed::Text("\b");
        return;
      }
      KeyCode k = FromSdlKey(e.key.keysym.sym);
      bool down = e.type == SDL_KEYDOWN;
      // SDL_TEXTINPUT carries printable text, not Backspace or Return, so their characters are
      // added from the key press.
      if (down && k == KeyCode::Backspace) InputFeed::Text("\b");
      if (down && (k == KeyCode::Return || k == KeyCode::KeypadEnter)) InputFeed::Text("\n");
      if (k != KeyCode::None) down ? InputFeed::KeyDown(k) : InputFeed::KeyUp(k);
      return;
    }
    case SDL_TEXTINPUT:
      InputFeed::Text(e.text.text);
      return;
    case SDL_MOUSEMOTION:
      // SDL also reports touches as mouse events under this id. The finger cases below handle
      // them, so passing these on would count a touch twice.
      if (e.motion.which == SDL_TOUCH_MOUSEID) return;
      // SDL's y is 0 at the top row. With h = 600, row 0 becomes 599 and row 599 becomes 0.
      InputFeed::MouseMove(Vector2(static_cast<float>(e.motion.x), static_cast<float>(h - 1 - e.motion.y)));
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return;
      int b = MouseButton(e.button.button);
      // The position goes first so that the press or release is applied where it happened. A
      // button without a number still moves the pointer.
      InputFeed::MouseMove(Vector2(static_cast<float>(e.button.x), static_cast<float>(h - 1 - e.button.y)));
      if (b >= 0) InputFeed::MouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
      return;
    }
    case SDL_MOUSEWHEEL: {
      float sx = static_cast<float>(e.wheel.x), sy = static_cast<float>(e.wheel.y);
      // A flipped wheel reports both axes with opposite sign, so negating them gives the same
      // direction on every setup.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        sx = -sx;
        sy = -sy;
      }
      InputFeed::Scroll(Vector2(sx, sy));
      return;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      InputFeed::SetTouchSupported(true);
      // Finger coordinates are fractions of the window, so they are scaled rather than shifted by
      // a pixel: (0.25, 0.25) in an 800 by 600 window becomes (200, 450).
      Vector2 p(e.tfinger.x * w, (1.0f - e.tfinger.y) * h);
      auto kind = e.type == SDL_FINGERDOWN   ? InputFeed::TouchEvent::Down
                  : e.type == SDL_FINGERUP ? InputFeed::TouchEvent::Up
                                           : InputFeed::TouchEvent::Move;
      InputFeed::TouchInput(static_cast<int>(e.tfinger.fingerId), kind, p);
      return;
    }
    default:
      return;
  }
}

}  // namespace engine::SdlInput
