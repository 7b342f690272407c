#pragma once
// Keyboard, mouse, touch, gyroscope and text input, read by the scene code each frame.
//
// Frames: events are queued (by the SDL window, or by tests through InputFeed) and become the
// state of a frame when that frame reads them. The window applies them at the start of each frame
// (ApplyPending in its poll hook); otherwise the first query in a new engine frame applies what
// was queued before that frame (events of frames nobody read leave only their lasting effects:
// held keys, positions, touches). "Down" and "Up" hold for exactly that one frame; "held" lasts
// from down to up. A press and release inside one frame reads down and up, not held.
// Positions are screen pixels from the lower-left corner.
// Main thread only (the state is guarded, but frames belong to the main thread's engine).
#include <string>
#include <vector>

#include "engine/input/KeyCode.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 rawPosition;
  Vector2 deltaPosition;  // movement this frame
  float deltaTime = 0;
  int tapCount = 1;
  TouchPhase phase = TouchPhase::Began;
};

struct Input {
  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  static bool anyKey();
  static bool anyKeyDown();

  // 0 left, 1 right, 2 middle.
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static Vector3 mousePosition();
  static Vector2 mouseScrollDelta();
  static bool mousePresent() { return true; }

  // "Mouse X" / "Mouse Y": mouse movement this frame in pixels x 0.1; "Mouse ScrollWheel": the
  // wheel's vertical steps x 0.1; "Horizontal" / "Vertical": -1, 0 or 1 from the arrow keys and
  // WASD. Unknown names read 0.
  static float GetAxis(const std::string& axisName);
  static float GetAxisRaw(const std::string& axisName) { return GetAxis(axisName); }

  static int touchCount();
  // Throws std::out_of_range for an index outside 0..touchCount()-1.
  static Touch GetTouch(int index);
  static std::vector<Touch> touches();
  static bool touchSupported();

  // Characters typed this frame (UTF-8); backspace reads '\b' and return '\n'.
  static std::string inputString();

  // The device's gyroscope. attitude() is the identity while it is off or missing.
  static bool supportsGyroscope();
  static bool gyroEnabled();
  static void set_gyroEnabled(bool on);
  static Quaternion gyroAttitude();

  // Applies every queued event to the current frame (the window's poll hook calls it).
  static void ApplyPending();
  // Forgets all state and queued events (tests).
  static void Reset();
};

// Event sources: the SDL window and tests.
namespace InputFeed {
void KeyDown(KeyCode key);
void KeyUp(KeyCode key);
void Text(const std::string& utf8);
void MouseMove(const Vector2& position);
void MouseButton(int button, bool down);
void Scroll(const Vector2& delta);
enum class TouchEvent { Down, Move, Up, Cancel };
void TouchInput(int fingerId, TouchEvent event, const Vector2& position);
void SetTouchSupported(bool supported);
void SetGyroscopeSupported(bool supported);
// The device attitude; reads back only while the gyroscope is supported and enabled.
void GyroAttitude(const Quaternion& attitude);
}  // namespace InputFeed

}  // namespace engine
