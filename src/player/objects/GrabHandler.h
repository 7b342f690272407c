#pragma once
// Click-to-grab of 3D models for learners without a controller in hand (desktop mouse, touch,
// gaze mode on a headset). One sits on the main component's object. A short click on a Grab
// model brings it before the camera, where it follows the view; a second click sends it back; a
// click on another tag while holding one drops the held model on it when that tag is one of its
// targets, else sends it back. A held model goes back by itself after GrabDuration seconds, and
// when the learner leaves gaze mode on a headset.
//
// States: empty -> (click on a Grab model) holding -> (same model clicked, other object clicked,
// time out, gaze off on a headset) empty. The glides and the drop run on this component, so a
// later click stops them. Main thread.
#include <chrono>
#include <optional>

#include "engine/core/Clock.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/math/Color.h"

namespace engine {
class Camera;
class SceneObject;
}

namespace player {

class Interaction3DHandler;

// The countdown bar shown under the camera while a model is held (the timer loaders of the shell
// implement it).
class IGrabTimerBar {
 public:
  virtual ~IGrabTimerBar() = default;
  virtual void Init(float durationSeconds) = 0;
  virtual void StartTimer() = 0;
  virtual void StopTimer() = 0;
  virtual void SetLoaderColor(const engine::Color& color) = 0;
};

class GrabHandler : public engine::Component {
 public:
  static constexpr std::chrono::milliseconds maxTimeClick{200};
  static constexpr float GrabDuration = 10;

  engine::Clock::TimePoint TimeClickDown{};
  engine::Handle<engine::SceneObject> currentObject;
  // The timer bar; found under the camera rig's children at start when none is set.
  engine::Handle<engine::Component> TimerBar;
  IGrabTimerBar* TimerBarScript() const;

  // The grab handler of the main component's object (or the one tests use).
  static GrabHandler* Instance();
  static void UseInstance(GrabHandler* handler);

  void ClickDown();
  void ClickUp(engine::SceneObject* object);
  void Click(engine::SceneObject* object);
  void ClearCurrentObject();
  void SetGrabLoaderColor(const engine::Color& color);
  bool IsSendingBack() const { return sendingBack_; }

  void Start() override;
  void Update() override;

  // Where a model of this size (the extents' length) is held before the camera: how far ahead
  // along the line of sight and how far below it. 0.7 x size + 0.2 ahead and 0.3 below, moved so
  // that the whole held model stays in the camera's view, beyond its near plane and, given
  // `under` (the tangent below the line of sight of something that must stay in sight: the timer
  // bar), below that.
  struct HeldPlace {
    float ahead, below;
  };
  static HeldPlace HeldPlaceFor(float size, const engine::Camera* camera, std::optional<float> under = {});

 private:
  void MoveInFrontOfCamera(Interaction3DHandler& handler);
  engine::Routine MoveBackToOriginalPosition(engine::Handle<Interaction3DHandler> handler);
  engine::Routine ReturnBackAfter10Seconds();
  void Forget();
  bool HeldTagDied() const;
  bool sendingBack_ = false;
  bool holding_ = false;  // set while currentObject is held, so its loss can be told from a release
};

}  // namespace player
