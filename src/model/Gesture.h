#pragma once
// A gesture drawn with a grabbed 3D object, described by the curvature of the controller's path
// and of its rotation, sample by sample. Curvature does not depend on where the movement was
// drawn; comparing two gestures aligns their curvature sequences by dynamic time warping and then
// correlates them, which does not depend on their scale either.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/math/Vector3.h"

namespace model {

// A three-sample register that gives the second derivative of a sampled vector.
class MathHelper {
 public:
  // Stores the sample taken at time (seconds); true and the second derivative in result once three
  // samples are in and their times differ, else false and the zero vector.
  bool DoubleDerivate(const engine::Vector3& sample, float time, engine::Vector3& result);
  void Reset();

 private:
  std::array<engine::Vector3, 3> positions_{};
  std::array<float, 3> times_{};
  int samples_ = 0;
};

class CurvaturePoint {
 public:
  explicit CurvaturePoint(float curvature) : curvature_(curvature) {}
  float Curvature() const { return curvature_; }
  static float Distance(const CurvaturePoint& a, const CurvaturePoint& b);

 private:
  float curvature_;
};

class Gesture {
 public:
  static constexpr float SteadyPositionTreshold = 0.09f;
  static constexpr float SteadyRotationTreshold = 0.1f;

  std::string Name;
  std::vector<CurvaturePoint> posCurvaturePoints;
  std::vector<CurvaturePoint> rotCurvaturePoints;
  std::vector<engine::Vector3> SpatialPoints;  // relative to the first kept position

  Gesture() = default;
  Gesture(std::vector<CurvaturePoint> pos, std::vector<CurvaturePoint> rot, std::vector<engine::Vector3> spatial,
          std::string name);

  // The recorder's five sample lists (appended in step); samples where both speeds are below
  // their thresholds are dropped, except the first one.
  static Gesture FromSamples(std::string name, std::vector<engine::Vector3> positions,
                             std::vector<engine::Vector3> speeds, std::vector<engine::Vector3> accelerations,
                             std::vector<engine::Vector3> rotSpeeds, std::vector<engine::Vector3> rotAccelerations);

  int Length() const { return static_cast<int>(posCurvaturePoints.size()); }
  std::string ToString() const;

  // Both sequences aligned by dynamic time warping, equally long and starting with (a[0], b[0]);
  // empty when either input is empty.
  static std::pair<std::vector<float>, std::vector<float>> DynamicTimeWarping(const std::vector<float>& a,
                                                                             const std::vector<float>& b);
  // The path and the rotation curvatures of each aligned with the other's.
  static std::pair<Gesture, Gesture> Align(const Gesture& a, const Gesture& b);
  // Pearson correlation of two equally long lists; NaN or infinite where a list does not vary.
  static float Correlation(const std::vector<float>& a, const std::vector<float>& b);
  // (path, rotation) similarity of a performed gesture with a model. A side that cannot be
  // compared (a missing gesture, no points, a curvature that is not a number) gives 0.
  static std::pair<float, float> Similarity(const Gesture* performed, const Gesture* model);

  // The model file form: compact JSON with "posCurvaturePoints", "rotCurvaturePoints",
  // "SpatialPoints" and "Name". Read matches member names in any case; std::invalid_argument
  // when the text is not such a gesture.
  std::string ToJson() const;
  static Gesture FromJson(const std::string& text);
};

}  // namespace model
