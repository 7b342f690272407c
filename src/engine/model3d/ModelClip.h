#pragma once
// Transform animation of a model: keyed translation, rotation and scale channels, each bound to a
// node by its path below the model's root object (child names joined by '/', "" for the root).
// Interpolation as glTF defines it: step, linear (spherical for rotations) and cubic Hermite
// spline; values are held before the first key and after the last.
#include <string>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {

class SceneObject;
class Transform;

enum class WrapMode { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

struct TrsChannel {
  enum class Property { Translation, Rotation, Scale };
  enum class Interpolation { Step, Linear, CubicSpline };
  std::string path;
  Property property = Property::Translation;
  Interpolation interpolation = Interpolation::Linear;
  std::vector<float> times;     // ascending
  // One value per key (xyz, or quaternion xyzw); cubic splines store in-tangent, value and
  // out-tangent for each key.
  std::vector<Vector4> values;

  Vector4 Evaluate(float time) const;
};

class ModelClip {
 public:
  std::string name;
  std::vector<TrsChannel> channels;

  // The last key time of any channel.
  float length() const;
  // Applies every channel at time (no wrapping) to the targets below root.
  void Sample(SceneObject& root, float time) const;
  // The same with targets already resolved (one per channel, nullptr to skip).
  void Sample(const std::vector<Transform*>& targets, float time) const;
  std::vector<Transform*> Resolve(SceneObject& root) const;
};

}  // namespace engine
