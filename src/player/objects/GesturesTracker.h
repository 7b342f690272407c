#pragma once
// Records the gesture drawn with a grabbed 3D object: every frame while tracking, the holding
// controller's local position, velocity, rotation and angular velocity are sampled, and their
// second derivatives taken; the release turns the samples into a Gesture.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Vector3.h"
#include "model/Gesture.h"

namespace engine {
class Transform;
}

namespace player {

// One controller sample: local position, velocity, rotation as Euler angles in degrees (0..360)
// and angular velocity.
struct ControllerMotion {
  engine::Vector3 position, velocity, eulerAngles, angularVelocity;
};

enum class TrackedController { None = 0, LTouch = 1, RTouch = 2 };

// Where the tracker reads the controllers; the XR layer's hands by default (velocities taken from
// the change of pose between frames). Tests give scripted motions.
class IControllerMotionSource {
 public:
  virtual ~IControllerMotionSource() = default;
  virtual std::optional<ControllerMotion> Sample(TrackedController controller) = 0;
};

class GesturesTracker : public engine::Component {
 public:
  static constexpr const char* RecordedName = "Unnamed";

  std::vector<engine::Vector3> positions, speeds, accelerations, rotSpeeds, rotAccelerations;
  std::shared_ptr<const model::Gesture> LastDrawnGesture;
  TrackedController trackedController = TrackedController::None;
  bool isTracking() const { return tracking_; }

  // The source every tracker reads (the XR one when none is set; null goes back to it).
  static void UseMotionSource(std::shared_ptr<IControllerMotionSource> source);

  void BeginTracking(engine::Transform* controller);
  void EndTracking();
  void Update() override;
  // One sample taken at that engine time (Update feeds the current frame's).
  void AddSample(const ControllerMotion& motion, float time);

 private:
  model::MathHelper positionDerivator_, velocityDerivator_, rotationDerivator_;
  // Euler angles carried across the 0/360 seam so their derivatives see no jumps.
  std::optional<engine::Vector3> lastEuler_;
  engine::Vector3 unwrappedEuler_;
  bool tracking_ = false;
};

}  // namespace player
