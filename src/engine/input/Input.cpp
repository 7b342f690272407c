/*
 * Collects input events in a queue and folds them into per-frame state that the Input queries
 * read. InputFeed functions stamp each event with the current frame number and engine; the first
 * query of a new frame, or ApplyPending, rolls the queue forward, clearing one-frame values and
 * applying what is due. Queue and state live in one shared object behind a single mutex that isn't
 * recursive, so code holding the lock must not call another Input or InputFeed function. Touch
 * support and gyroscope settings skip the queue and take effect at once.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <variant>

#include "engine/core/Engine.h"
#include "engine/core/Time.h"

namespace engine {

namespace {

struct KeyEvent {
  KeyCode key;
  bool down;
};
struct TextEvent {
  std::string text;
};
struct MoveEvent {
  Vector2 position;
};
struct ScrollEvent {
  Vector2 delta;
};
struct TouchEventData {
  int finger;
  InputFeed::TouchEvent kind;
  Vector2 position;
};
using Event = std::variant<KeyEvent, TextEvent, MoveEvent, ScrollEvent, TouchEventData>;

// An event with the frame and engine current when it was pushed. Roll compares both with the
// present ones to decide whether the event is stale, due or too early.
struct Queued {
  Event event;
  uint64_t frame;
  const Engine* engine;
};

// Marks a state that belongs to no frame yet, so the next Roll sees a new frame whatever the frame
// count is, including 0.
constexpr uint64_t kNoFrame = std::numeric_limits<uint64_t>::max();

// Everything the queries read, plus the queue that feeds it. The methods don't lock; callers must
// hold m.
struct State {
  std::mutex m;
  std::vector<Queued> queue;
  uint64_t frame = kNoFrame;
  const Engine* engine = nullptr;
  std::set<KeyCode> held, down, up;
  Vector2 mouse, mouseDelta, scroll;
  std::string text;
  std::vector<Touch> touches;
  bool touchSupported = false;
  bool gyroSupported = false;
  bool gyroEnabled = false;
  Quaternion attitude = Quaternion::identity();

  void Apply(const Event& e) {
    if (auto* k = std::get_if<KeyEvent>(&e)) {
      if (k->down) {
        // A key that is already held doesn't count as pressed again, so repeated down events from
        // a keyboard's auto-repeat give a single "down". Likewise, an up event for a key that
        // isn't held sets no flag.
        if (!held.count(k->key)) down.insert(k->key);
        held.insert(k->key);
      } else {
        if (held.count(k->key)) up.insert(k->key);
        held.erase(k->key);
      }
    } else if (auto* t = std::get_if<TextEvent>(&e)) {
      text += t->text;
    } else if (auto* mv = std::get_if<MoveEvent>(&e)) {
      // Movement adds up over the frame's events: from x = 10, moves to 15 and then 12 give +5 and
      // -3, a delta of 2. The delta must be taken before mouse is overwritten.
      mouseDelta += mv->position - mouse;
      mouse = mv->position;
    } else if (auto* s = std::get_if<ScrollEvent>(&e)) {
      scroll += s->delta;
    } else if (auto* te = std::get_if<TouchEventData>(&e)) {
      auto it = std::find_if(touches.begin(), touches.end(), [&](const Touch& x) { return x.fingerId == te->finger; });
      switch (te->kind) {
        case InputFeed::TouchEvent::Down: {
          Touch t;
          t.fingerId = te->finger;
          t.position = t.rawPosition = te->position;
          t.phase = TouchPhase::Began;
          // A Down for a finger that is still listed replaces its entry, which keeps one entry per
          // finger even if the Up was lost or came earlier in the same frame.
          if (it != touches.end())
            *it = t;
          else
            touches.push_back(t);
          break;
        }
        case InputFeed::TouchEvent::Move:
          if (it != touches.end() && it->phase != TouchPhase::Ended && it->phase != TouchPhase::Canceled) {
            it->deltaPosition += te->position - it->position;
            it->position = it->rawPosition = te->position;
            // A touch that began this frame stays Began when it also moves, so readers don't miss
            // its start; the movement still shows in deltaPosition.
            if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
          }
          break;
        case InputFeed::TouchEvent::Up:
        case InputFeed::TouchEvent::Cancel:
          // The entry is only marked here, not removed, so that readers can see Ended or Canceled
          // for one frame; NewFrame erases it. An Up for an unknown finger is ignored.
          if (it != touches.end()) {
            it->deltaPosition += te->position - it->position;
            it->position = it->rawPosition = te->position;
            it->phase = te->kind == InputFeed::TouchEvent::Up ? TouchPhase::Ended : TouchPhase::Canceled;
          }
          break;
      }
    }
  }

  // Clears what lasts one frame and keeps held keys, the mouse position and live touches. Touches
  // that finished are erased, and the rest become Stationary until a new event says otherwise.
  void NewFrame(uint64_t f, const Engine* e) {
    down.clear();
    up.clear();
    mouseDelta = Vector2::zero();
    scroll = Vector2::zero();
    text.clear();
    touches.erase(std::remove_if(touches.begin(), touches.end(),
                                 [](const Touch& t) {
                                   return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                 }),
                  touches.end());
    float dt = Time::deltaTime();
    for (auto& t : touches) {
      t.phase = TouchPhase::Stationary;
      t.deltaPosition = Vector2::zero();
      t.deltaTime = dt;
    }
    frame = f;
    engine = e;
  }

  // Makes the current engine frame's state; all: also the events queued during this frame.
  // Events queued before frame f - 1 ended belonged to frames nobody read: their lasting effects
  // (held keys, positions, touches) are kept, their one-frame flags are not.
  void Roll(bool all) {
    // A changed engine counts as a new frame too, since another engine's frame count may happen to
    // equal the stored one.
    const Engine* e = Engine::Current();
    uint64_t f = Time::frameCount();
    bool fresh = f != frame || e != engine;
    if (!fresh && !all) return;
    std::vector<Queued> keep;
    if (fresh) {
      // Stale events go in before NewFrame, which then wipes the flags and deltas they caused. At
      // f = 10, an event from frame 7 is applied here, so its key ends up held without reading as
      // "down".
      for (auto& q : queue)
        if (q.engine != e || q.frame + 1 < f) Apply(q.event);
      NewFrame(f, e);
    }
    for (auto& q : queue) {
      if (fresh && (q.engine != e || q.frame + 1 < f)) continue;  // applied above
      // Due events go in after NewFrame, so their flags survive for this frame. At f = 10, an
      // event stamped 9 is applied, while one stamped 10 waits for frame 11 unless all is set.
      if (all || q.frame < f)
        Apply(q.event);
      else
        keep.push_back(std::move(q));
    }
    queue = std::move(keep);
  }

  // Only queues; nothing changes for readers until Roll runs. The caller must hold the lock.
  void Push(Event e) { queue.push_back({std::move(e), Time::frameCount(), Engine::Current()}); }
};

State& S() {
  static State s;
  return s;
}

// Locks and rolls to the current frame.
struct Frame {
  // Declared before s so that the mutex is held when the constructor body rolls the state. Used as
  // a temporary, as in Frame().s.held, it keeps the lock until the full expression ends, so
  // returned values are copied while still protected.
  std::lock_guard<std::mutex> lock;
  State& s;
  Frame() : lock(S().m), s(S()) { s.Roll(false); }
};

// Relies on the mouse buttons being consecutive in KeyCode. Callers check for 0 to 6 first, as
// other numbers would land on unrelated keys.
KeyCode MouseKey(int button) { return static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button); }

}  // namespace

bool Input::GetKey(KeyCode k) { return Frame().s.held.count(k) != 0; }
bool Input::GetKeyDown(KeyCode k) { return Frame().s.down.count(k) != 0; }
bool Input::GetKeyUp(KeyCode k) { return Frame().s.up.count(k) != 0; }
bool Input::anyKey() { return !Frame().s.held.empty(); }
bool Input::anyKeyDown() { return !Frame().s.down.empty(); }

bool Input::GetMouseButton(int b) { return b >= 0 && b <= 6 && GetKey(MouseKey(b)); }
bool Input::GetMouseButtonDown(int b) { return b >= 0 && b <= 6 && GetKeyDown(MouseKey(b)); }
bool Input::GetMouseButtonUp(int b) { return b >= 0 && b <= 6 && GetKeyUp(MouseKey(b)); }

Vector3 Input::mousePosition() { return Vector3(Frame().s.mouse); }
Vector2 Input::mouseScrollDelta() { return Frame().s.scroll; }

float Input::GetAxis(const std::string& name) {
  Frame f;
  auto& s = f.s;
  // Looks in held directly, because GetKey would try to take the mutex that f already holds.
  auto key = [&](KeyCode k) { return s.held.count(k) != 0; };
  if (name == "Mouse X") return s.mouseDelta.x * 0.1f;
  if (name == "Mouse Y") return s.mouseDelta.y * 0.1f;
  if (name == "Mouse ScrollWheel") return s.scroll.y * 0.1f;
  // Each side is true or false, so the subtraction gives 1, 0 or -1, and opposite keys cancel out:
  // D with LeftArrow gives 1 - 1 = 0.
  if (name == "Horizontal")
    return static_cast<float>((key(KeyCode::RightArrow) || key(KeyCode::D)) - (key(KeyCode::LeftArrow) || key(KeyCode::A)));
  if (name == "Vertical")
    return static_cast<float>((key(KeyCode::UpArrow) || key(KeyCode::W)) - (key(KeyCode::DownArrow) || key(KeyCode::S)));
  return 0.0f;
}

int Input::touchCount() { return static_cast<int>(Frame().s.touches.size()); }

// The lock covers only this call. A touchCount read earlier can be out of date once a new frame
// has rolled in, so an index is good only within the frame it was counted in.
Touch Input::GetTouch(int i) {
  Frame f;
  if (i < 0 || i >= static_cast<int>(f.s.touches.size())) throw std::out_of_range("Input::GetTouch: no such touch");
  return f.s.touches[static_cast<size_t>(i)];
}

std::vector<Touch> Input::touches() { return Frame().s.touches; }
bool Input::touchSupported() { return Frame().s.touchSupported; }
std::string Input::inputString() { return Frame().s.text; }

bool Input::supportsGyroscope() { return Frame().s.gyroSupported; }
bool Input::gyroEnabled() {
  Frame f;
  return f.s.gyroSupported && f.s.gyroEnabled;
}
void Input::set_gyroEnabled(bool on) { Frame().s.gyroEnabled = on; }
Quaternion Input::gyroAttitude() {
  Frame f;
  return f.s.gyroSupported && f.s.gyroEnabled ? f.s.attitude : Quaternion::identity();
}

// Locks directly instead of through Frame, and rolls with all set, so events pushed during the
// current frame count at once rather than a frame later.
void Input::ApplyPending() {
  std::lock_guard lock(S().m);
  S().Roll(true);
}

void Input::Reset() {
  std::lock_guard lock(S().m);
  State& s = S();
  s.queue.clear();
  // With no frame and no engine recorded, the next query starts a fresh frame instead of taking
  // the cleared state for the current one.
  s.frame = kNoFrame;
  s.engine = nullptr;
  s.held.clear();
  s.down.clear();
  s.up.clear();
  s.mouse = s.mouseDelta = s.scroll = Vector2::zero();
  s.text.clear();
  s.touches.clear();
  s.touchSupported = false;
  s.gyroSupported = false;
  s.gyroEnabled = false;
  s.attitude = Quaternion::identity();
}

namespace InputFeed {

namespace {
// Shared entry for the queued events. It takes the lock that State::Push expects to be held
// already.
void Push(Event e) {
  std::lock_guard lock(S().m);
  S().Push(std::move(e));
}
}  // namespace

void KeyDown(KeyCode key) { Push(KeyEvent{key, true}); }
void KeyUp(KeyCode key) { Push(KeyEvent{key, false}); }
void Text(const std::string& utf8) { Push(TextEvent{utf8}); }
void MouseMove(const Vector2& position) { Push(MoveEvent{position}); }
// Buttons travel as key events, so they share the held, down and up sets with the keyboard and
// also count for anyKey. Numbers outside 0 to 6 are dropped.
void MouseButton(int button, bool down) {
  if (button >= 0 && button <= 6) Push(KeyEvent{MouseKey(button), down});
}
void Scroll(const Vector2& delta) { Push(ScrollEvent{delta}); }
void TouchInput(int fingerId, TouchEvent event, const Vector2& position) {
  Push(TouchEventData{fingerId, event, position});
}
void SetTouchSupported(bool supported) {
  std::lock_guard lock(S().m);
  S().touchSupported = supported;
}
void SetGyroscopeSupported(bool supported) {
  std::lock_guard lock(S().m);
  S().gyroSupported = supported;
}
// Overwrites the last attitude without queuing, so several updates in a frame leave just the
// newest. It is stored even while the gyroscope is off and becomes readable once that is enabled.
void GyroAttitude(const Quaternion& attitude) {
  std::lock_guard lock(S().m);
  S().attitude = attitude;
}

}  // namespace InputFeed

}  // namespace engine
