/*
 * Checks how input events become state that can be read frame by frame. Key, mouse, touch and text
 * events are queued by InputFeed and show up in Input when the next frame starts, through Step or
 * a direct ApplyPending, while gyroscope values are visible at once. Presses, releases, scrolling
 * and typed text last a single frame; held keys and touches persist. The later tests send SDL
 * events down the same path, first through SdlInput and then through SdlEventPump attached to the
 * engine.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/input/SdlInput.h"
#include "engine/platform/SdlEventPump.h"
#include "support/TestEngine.h"

namespace engine {
namespace {

// Input's state is static and would leak from one test into the next, so it is cleared before and
// after each. The base fixture is set up first and torn down last, so it is in place during both
// resets.
class InputTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    Input::Reset();
  }
  void TearDown() override {
    Input::Reset();
    TestEngine::TearDown();
  }
};

TEST_F(InputTest, KeysAreDownHeldAndUpForOneFrameEach) {
  InputFeed::KeyDown(KeyCode::Space);
  EXPECT_FALSE(Input::GetKey(KeyCode::Space));  // not before the next frame
  Step();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
  EXPECT_TRUE(Input::GetKey(KeyCode::Space));
  EXPECT_TRUE(Input::anyKeyDown());
  Step();
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
  EXPECT_TRUE(Input::GetKey(KeyCode::Space));
  InputFeed::KeyDown(KeyCode::Space);  // a repeat does not press again
  Step();
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
  InputFeed::KeyUp(KeyCode::Space);
  Step();
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
  EXPECT_FALSE(Input::GetKey(KeyCode::Space));
  Step();
  EXPECT_FALSE(Input::GetKeyUp(KeyCode::Space));
  EXPECT_FALSE(Input::anyKey());

  // Pressed and released between two frames: down and up in the same frame, never held.
  InputFeed::KeyDown(KeyCode::Escape);
  InputFeed::KeyUp(KeyCode::Escape);
  Step();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
  EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
}

TEST_F(InputTest, MouseButtonsPositionAxesAndWheel) {
  // This first move sets a known starting point, so that the next frame's movement can be worked
  // out from it.
  InputFeed::MouseMove({100, 50});
  Step();
  InputFeed::MouseMove({130, 40});
  InputFeed::MouseButton(0, true);
  InputFeed::Scroll({0, 2});
  Step();
  EXPECT_EQ(Input::mousePosition(), Vector3(130, 40, 0));
  // The mouse axes are the frame's movement times 0.1: 130 - 100 = 30 gives 3.0 and 40 - 50 = -10
  // gives -1.0. The wheel is scaled in the same way, so 2 becomes 0.2, while mouseScrollDelta
  // keeps the raw value.
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 3.0f);
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), -1.0f);
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.2f);
  EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0, 2));
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  // Mouse buttons can also be read as key codes.
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Mouse0));
  EXPECT_FALSE(Input::GetMouseButton(1));
  // A button number as high as 9 simply reads as not pressed and does not throw.
  EXPECT_FALSE(Input::GetMouseButton(9));
  Step();
  // With no new motion the axes and the wheel fall back to zero, while the button stays held until
  // its release arrives.
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.0f);
  EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0, 0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  InputFeed::MouseButton(0, false);
  Step();
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  // An unknown axis name reads as 0 and raises no error.
  EXPECT_EQ(Input::GetAxis("Unknown"), 0.0f);

  InputFeed::KeyDown(KeyCode::D);
  InputFeed::KeyDown(KeyCode::DownArrow);
  Step();
  // The key axes reach their full value in the first frame, with no ramp.
  EXPECT_EQ(Input::GetAxis("Horizontal"), 1.0f);
  EXPECT_EQ(Input::GetAxis("Vertical"), -1.0f);
}

TEST_F(InputTest, TouchPhasesAndDeltas) {
  EXPECT_EQ(Input::touchCount(), 0);
  // Unlike an unknown axis or button, a touch index past the end throws, so callers must check
  // touchCount first.
  EXPECT_THROW(Input::GetTouch(0), std::out_of_range);
  InputFeed::SetTouchSupported(true);
  InputFeed::TouchInput(7, InputFeed::TouchEvent::Down, {10, 10});
  Step();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_TRUE(Input::touchSupported());
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 7);
  Step();
  // A finger that is still down but sent nothing since the last frame turns Stationary.
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  InputFeed::TouchInput(7, InputFeed::TouchEvent::Move, {60, 10});
  InputFeed::TouchInput(7, InputFeed::TouchEvent::Move, {110, 20});
  Step();
  Touch t = Input::GetTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Moved);
  EXPECT_EQ(t.position, Vector2(110, 20));
  // Both moves fall into one frame and are merged. The last position wins, and the delta is
  // measured from the previous frame's (10, 10), giving (100, 10).
  EXPECT_EQ(t.deltaPosition, Vector2(100, 10));
  InputFeed::TouchInput(7, InputFeed::TouchEvent::Up, {110, 20});
  Step();
  // A lifted finger stays listed for one frame as Ended, so that its release can be seen, and is
  // dropped in the next.
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  Step();
  EXPECT_EQ(Input::touchCount(), 0);
  // Moves of a finger that is not down are ignored.
  InputFeed::TouchInput(3, InputFeed::TouchEvent::Move, {1, 1});
  Step();
  EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, GyroscopeAndText) {
  Quaternion tilt = Quaternion::Euler(10, 20, 0);
  // The attitude is fed before the gyroscope is supported or enabled. It is kept, but reads as
  // identity until both are true.
  InputFeed::GyroAttitude(tilt);
  EXPECT_FALSE(Input::supportsGyroscope());
  Input::set_gyroEnabled(true);
  EXPECT_EQ(Input::gyroAttitude(), Quaternion::identity());  // no gyroscope
  InputFeed::SetGyroscopeSupported(true);
  // The earlier request to enable was remembered, so it takes effect as soon as support is
  // reported, without a second call.
  EXPECT_TRUE(Input::gyroEnabled());
  EXPECT_EQ(Input::gyroAttitude(), tilt);
  Input::set_gyroEnabled(false);
  EXPECT_EQ(Input::gyroAttitude(), Quaternion::identity());

  InputFeed::Text("hé");
  InputFeed::Text("\b");
  Step();
  // Text pieces that arrive within one frame are joined in order, and backspace comes through as a
  // character.
  EXPECT_EQ(Input::inputString(), "hé\b");
  Step();
  EXPECT_EQ(Input::inputString(), "");
}

TEST_F(InputTest, SdlEventsBecomeInput) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_a;
  SdlInput::Feed(e, 200, 100);
  e.key.keysym.sym = SDLK_RETURN;
  SdlInput::Feed(e, 200, 100);
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  m.motion.x = 20;
  m.motion.y = 0;  // top row
  SdlInput::Feed(m, 200, 100);
  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.fingerId = 1;
  f.tfinger.x = 0.5f;
  f.tfinger.y = 0.25f;
  SdlInput::Feed(f, 200, 100);
  // No engine frame runs in this test, so the queued events are published by hand.
  Input::ApplyPending();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::A));
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Return));
  // The Return key adds a newline to the text by itself; no SDL text event was sent.
  EXPECT_EQ(Input::inputString(), "\n");
  // SDL counts rows from the top and Input from the bottom, so row 0 of a window 100 high becomes
  // 100 - 1 - 0 = 99.
  EXPECT_EQ(Input::mousePosition(), Vector3(20, 99, 0));  // origin at the lower-left corner
  ASSERT_EQ(Input::touchCount(), 1);
  // SDL gives finger positions as fractions of the window, again from the top: 0.5 * 200 = 100 and
  // (1 - 0.25) * 100 = 75.
  EXPECT_EQ(Input::GetTouch(0).position, Vector2(100, 75));
  EXPECT_EQ(SdlInput::FromSdlKey(SDLK_F3), KeyCode::F3);
  EXPECT_EQ(SdlInput::FromSdlKey(SDLK_AC_BACK), KeyCode::Escape);
  EXPECT_EQ(SdlInput::FromSdlKey(SDLK_KP_5), KeyCode::Keypad5);
}

// The platform's pump, as the window's poll hook: SDL events reach Input, focus reaches the
// engine's components, quit and close requests are noted.
TEST_F(InputTest, SdlEventPumpFeedsInputFocusAndQuit) {
  // Only SDL's event queue is needed, so no window or display is opened. The matching quit call
  // ends the test.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  struct FocusLog : Component {
    std::vector<bool> focus;
    void OnApplicationFocus(bool hasFocus) override { focus.push_back(hasFocus); }
  };
  auto* log = SceneObject::Create("log")->AddComponent<FocusLog>();
  SdlEventPump pump;
  pump.Attach(*engine);
  // SDL copies the event into its queue, so pushing a local is fine and the same struct can be
  // changed and pushed again. A result of 1 means it was queued.
  auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_SPACE;
  push(key);
  SDL_Event window{};
  window.type = SDL_WINDOWEVENT;
  window.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  push(window);
  Step();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
  EXPECT_FALSE(engine->hasFocus());
  EXPECT_EQ(log->focus, std::vector<bool>{false});
  EXPECT_FALSE(pump.quitRequested());

  window.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  push(window);
  // Closing the window counts as a request to quit, just like SDL_QUIT.
  window.window.event = SDL_WINDOWEVENT_CLOSE;
  push(window);
  Step();
  EXPECT_TRUE(engine->hasFocus());
  EXPECT_TRUE(pump.quitRequested());
  pump.Detach();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  Step();  // detached: nothing reads the queue
  SdlEventPump other;
  EXPECT_FALSE(other.quitRequested());
  // The quit event was left in the queue by the detached pump, so a second pump still finds it
  // when called by hand.
  other.Pump(nullptr);
  EXPECT_TRUE(other.quitRequested());
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
}  // namespace engine
