/*
 * Samples the holding controller once per frame between BeginTracking and EndTracking and turns
 * the run into a gesture. BeginTracking picks the hand and clears what the last recording left;
 * Update asks the current motion source and hands the result to AddSample, which derives the
 * accelerations and fills five parallel lists. EndTracking builds LastDrawnGesture from them. The
 * motion source is shared by all trackers, and the built-in one keeps the last pose of each hand
 * to work out velocities.
 */
#include "player/objects/GesturesTracker.h"

#include <cmath>

#include "devices/IGrabPointer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/xr/XRInputDevice.h"

namespace player {

namespace {

// The XR layer gives poses only: velocities are the change since the previous frame's sample.
class XrMotionSource : public IControllerMotionSource {
 public:
  std::optional<ControllerMotion> Sample(TrackedController controller) override {
    if (controller == TrackedController::None) return std::nullopt;
    const int side = controller == TrackedController::LTouch ? 0 : 1;
    engine::XRInputDevice device(side == 0 ? engine::XRNode::LeftHand : engine::XRNode::RightHand);
    if (!device.isValid()) return std::nullopt;
    const auto pose = device.pose();
    ControllerMotion m;
    m.position = pose.position;
    m.eulerAngles = pose.rotation.eulerAngles();
    const float now = engine::Time::time();
    auto& last = last_[side];
    // The first sample of a hand has nothing to compare with, and a second call at the same time
    // would divide by zero; both leave the velocities as they were initialised.
    if (last && now > last->time) {
      const float dt = now - last->time;
      m.velocity = (pose.position - last->position) * (1.0f / dt);
      const engine::Quaternion turn = pose.rotation * engine::Quaternion::Inverse(last->rotation);
      float angle = 0;
      engine::Vector3 axis;
      turn.ToAngleAxis(angle, axis);
      // Takes the short way round: 350 degrees becomes -10. The next line converts to radians per
      // second, so 9 degrees in 0.1 s give about 1.57 around the axis.
      if (angle > 180) angle -= 360;
      m.angularVelocity = axis * (angle * 3.14159265f / 180.0f / dt);
    }
    last = Last{now, pose.position, pose.rotation};
    return m;
  }

 private:
  struct Last {
    float time;
    engine::Vector3 position;
    engine::Quaternion rotation;
  };
  std::optional<Last> last_[2];
};

std::shared_ptr<IControllerMotionSource>& Source() {
  static std::shared_ptr<IControllerMotionSource> source;
  return source;
}

IControllerMotionSource& CurrentSource() {
  static XrMotionSource xr;
  return Source() ? *Source() : xr;
}

// Adds the shortest step between two raw angles to the running one: from 350 to 10 the step is
// -340, then 20, so an accumulated 350 becomes 370 rather than falling to 10.
float Unwrap(float previousRaw, float raw, float accumulated) {
  float step = raw - previousRaw;
  while (step > 180) step -= 360;
  while (step < -180) step += 360;
  return accumulated + step;
}

}  // namespace

void GesturesTracker::UseMotionSource(std::shared_ptr<IControllerMotionSource> source) { Source() = std::move(source); }

void GesturesTracker::BeginTracking(engine::Transform* controller) {
  trackedController = TrackedController::None;
  if (controller) {
    for (const auto& c : controller->sceneObject()->components()) {
      auto* pointer = dynamic_cast<IGrabPointer*>(c.get());
      if (!pointer) continue;
      using T = devices::VRControllerTypeEnum;
      switch (pointer->PointerType()) {
        case T::OculusGoLeft: case T::OculusQuestLeft: case T::OpenVRLeft:
          trackedController = TrackedController::LTouch;
          break;
        case T::OculusGoRight: case T::OculusQuestRight: case T::OpenVRRight:
          trackedController = TrackedController::RTouch;
          break;
        default: break;
      }
      // The first grab pointer decides, even when its type is none of those listed; the controller
      // then stays None, for which the XR source gives no samples.
      break;
    }
  }
  tracking_ = true;
  for (auto* list : {&positions, &speeds, &accelerations, &rotSpeeds, &rotAccelerations}) list->clear();
  positionDerivator_.Reset();
  velocityDerivator_.Reset();
  rotationDerivator_.Reset();
  lastEuler_.reset();
}

void GesturesTracker::EndTracking() {
  tracking_ = false;
  LastDrawnGesture = std::make_shared<const model::Gesture>(
      model::Gesture::FromSamples(RecordedName, positions, speeds, accelerations, rotSpeeds, rotAccelerations));
}

void GesturesTracker::Update() {
  if (!tracking_) return;
  if (auto motion = CurrentSource().Sample(trackedController)) AddSample(*motion, engine::Time::time());
}

void GesturesTracker::AddSample(const ControllerMotion& motion, float time) {
  if (!lastEuler_) {
    unwrappedEuler_ = motion.eulerAngles;
  } else {
    unwrappedEuler_ = {Unwrap(lastEuler_->x, motion.eulerAngles.x, unwrappedEuler_.x),
                       Unwrap(lastEuler_->y, motion.eulerAngles.y, unwrappedEuler_.y),
                       Unwrap(lastEuler_->z, motion.eulerAngles.z, unwrappedEuler_.z)};
  }
  lastEuler_ = motion.eulerAngles;
  engine::Vector3 a, unused, r;
  // Every derivator is fed each frame, whatever the others answer.
  const bool hasA = positionDerivator_.DoubleDerivate(motion.position, time, a);
  // Only the answer counts here: the velocity's own second derivative isn't recorded.
  const bool hasV = velocityDerivator_.DoubleDerivate(motion.velocity, time, unused);
  const bool hasR = rotationDerivator_.DoubleDerivate(unwrappedEuler_, time, r);
  // Pushing to all five lists or to none keeps an index on the same frame in each; samples are
  // dropped until all three derivators can answer.
  if (hasA && hasV && hasR) {
    positions.push_back(motion.position);
    speeds.push_back(motion.velocity);
    accelerations.push_back(a);
    rotSpeeds.push_back(motion.angularVelocity);
    rotAccelerations.push_back(r);
  }
}

}  // namespace player
