/*
 * Reduces motion samples to lists of curvatures and scores how alike two gestures are. FromSamples
 * drops the samples at rest and computes one curvature for position and one for rotation from each
 * of the others. Similarity has Align stretch both gestures to a common length by
 * DynamicTimeWarping, then takes the Correlation of each pair of lists. Curvatures that are not
 * finite may pass through all these steps; Similarity turns the undefined scores they cause into
 * 0. ToJson and FromJson carry a gesture to text and back.
 */
#include "model/Gesture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/json/Json.h"

namespace model {

using engine::Vector3;

// Works on a sliding window of the last three samples, so the first two calls after Reset return
// false. The result is zeroed first and stays zero whenever false is returned.
bool MathHelper::DoubleDerivate(const Vector3& sample, float time, Vector3& result) {
  result = Vector3(0, 0, 0);
  // The window moves before the times are checked, so a repeated time spoils two calls: the
  // windows 1, 2, 2 and 2, 2, 3 both fail, and 2, 3, 4 works again.
  positions_[0] = positions_[1];
  positions_[1] = positions_[2];
  positions_[2] = sample;
  times_[0] = times_[1];
  times_[1] = times_[2];
  times_[2] = time;
  if (samples_ < 3) ++samples_;
  if (samples_ < 3) return false;
  const float dt1 = times_[1] - times_[0];
  const float dt2 = times_[2] - times_[1];
  // The clock did not advance between two samples: no derivative this time.
  if (std::fabs(dt1) < std::numeric_limits<float>::min() || std::fabs(dt2) < std::numeric_limits<float>::min())
    return false;
  const Vector3 v1 = (positions_[1] - positions_[0]) * (1.0f / dt1);
  const Vector3 v2 = (positions_[2] - positions_[1]) * (1.0f / dt2);
  result = (v2 - v1) * (1.0f / (times_[2] - times_[0]));
  return true;
}

void MathHelper::Reset() {
  positions_ = {};
  times_ = {};
  samples_ = 0;
}

float CurvaturePoint::Distance(const CurvaturePoint& a, const CurvaturePoint& b) {
  return std::fabs(a.Curvature() - b.Curvature());
}

Gesture::Gesture(std::vector<CurvaturePoint> pos, std::vector<CurvaturePoint> rot, std::vector<Vector3> spatial,
                 std::string name)
    : Name(std::move(name)),
      posCurvaturePoints(std::move(pos)),
      rotCurvaturePoints(std::move(rot)),
      SpatialPoints(std::move(spatial)) {}

namespace {

// The length of speed x acceleration over the cube of the speed: speed (2,0,0) with acceleration
// (0,4,0) gives 8 / 8 = 1. A zero speed gives 0 / 0, which is NaN, and not an exception.
float Curvature(const Vector3& speed, const Vector3& acceleration) {
  const float s = speed.magnitude();
  return Vector3::Cross(speed, acceleration).magnitude() / (s * s * s);
}

std::vector<float> Values(const std::vector<CurvaturePoint>& points) {
  std::vector<float> out;
  out.reserve(points.size());
  for (const auto& p : points) out.push_back(p.Curvature());
  return out;
}

std::vector<CurvaturePoint> Points(const std::vector<float>& values) {
  std::vector<CurvaturePoint> out;
  out.reserve(values.size());
  for (float v : values) out.emplace_back(v);
  return out;
}

}  // namespace

Gesture Gesture::FromSamples(std::string name, std::vector<Vector3> positions, std::vector<Vector3> speeds,
                             std::vector<Vector3> accelerations, std::vector<Vector3> rotSpeeds,
                             std::vector<Vector3> rotAccelerations) {
  // Lists of unequal length are cut to the shortest, so every index below n is valid in all five.
  const size_t n = std::min({positions.size(), speeds.size(), accelerations.size(), rotSpeeds.size(),
                             rotAccelerations.size()});
  std::vector<size_t> kept;
  kept.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // Both speeds must be under their thresholds, so turning on the spot or moving without turning
    // is kept.
    const bool still = speeds[i].magnitude() < SteadyPositionTreshold && rotSpeeds[i].magnitude() < SteadyRotationTreshold;
    // The first sample is kept even at rest, because it is the origin of the spatial points. With
    // no samples kept stays empty, and the loops that use front() do not run.
    if (i == 0 || !still) kept.push_back(i);
  }
  Gesture g;
  g.Name = std::move(name);
  for (size_t i : kept) {
    g.posCurvaturePoints.emplace_back(Curvature(speeds[i], accelerations[i]));
    // Stored relative to the first sample, so the place where the gesture began does not matter.
    g.SpatialPoints.push_back(positions[i] - positions[kept.front()]);
  }
  for (size_t i : kept) g.rotCurvaturePoints.emplace_back(Curvature(rotSpeeds[i], rotAccelerations[i]));
  return g;
}

std::string Gesture::ToString() const { return "Gesture : " + Name + " - " + std::to_string(Length()) + " points"; }

// Pairs the values of a and b so that the summed differences are smallest, repeating values where
// one side is slower. With a = {1, 3} and b = {1, 1, 3}, both results are {1, 1, 3}. The results
// have equal length, and both are empty if either input is.
std::pair<std::vector<float>, std::vector<float>> Gesture::DynamicTimeWarping(const std::vector<float>& a,
                                                                             const std::vector<float>& b) {
  const size_t n = a.size(), m = b.size();
  if (n == 0 || m == 0) return {};
  // Cell (i, j) holds the smallest total cost of pairing a[0..i] with b[0..j], stored row by row.
  std::vector<float> d(n * m);
  auto at = [&](size_t i, size_t j) -> float& { return d[i * m + j]; };
  auto cost = [&](size_t i, size_t j) { return std::fabs(a[i] - b[j]); };
  at(0, 0) = cost(0, 0);
  // The first column and the first row have a single predecessor, so they are filled before the
  // general case, which reads three neighbours.
  for (size_t i = 1; i < n; ++i) at(i, 0) = at(i - 1, 0) + cost(i, 0);
  for (size_t j = 1; j < m; ++j) at(0, j) = at(0, j - 1) + cost(0, j);
  for (size_t i = 1; i < n; ++i)
    for (size_t j = 1; j < m; ++j) at(i, j) = cost(i, j) + std::min({at(i - 1, j - 1), at(i - 1, j), at(i, j - 1)});

  std::vector<float> outA, outB;
  outA.reserve(n + m);
  outB.reserve(n + m);
  // Walks back from the last pair to the first. Each pass lowers i, j or both, so it ends even if
  // a cost is NaN, after at most n + m - 1 pairs.
  size_t i = n - 1, j = m - 1;
  for (;;) {
    outA.push_back(a[i]);
    outB.push_back(b[j]);
    if (i == 0 && j == 0) break;
    if (i == 0) {
      --j;
    } else if (j == 0) {
      --i;
    } else {
      // Ties go to the step in a only, then to the step in b only; the diagonal only when
      // strictly smallest.
      size_t ni = i - 1, nj = j;
      float best = at(ni, nj);
      if (at(i, j - 1) < best) {
        ni = i;
        nj = j - 1;
        best = at(ni, nj);
      }
      if (at(i - 1, j - 1) < best) {
        ni = i - 1;
        nj = j - 1;
      }
      i = ni;
      j = nj;
    }
  }
  // The pairs were gathered from the end, so both lists are turned round to run forwards.
  std::reverse(outA.begin(), outA.end());
  std::reverse(outB.begin(), outB.end());
  return {std::move(outA), std::move(outB)};
}

// Positions and rotations are warped separately, so the two curvature lists of one result may
// differ in length. The spatial points are copied unchanged, and their indices no longer match the
// curvatures.
std::pair<Gesture, Gesture> Gesture::Align(const Gesture& a, const Gesture& b) {
  auto [posA, posB] = DynamicTimeWarping(Values(a.posCurvaturePoints), Values(b.posCurvaturePoints));
  auto [rotA, rotB] = DynamicTimeWarping(Values(a.rotCurvaturePoints), Values(b.rotCurvaturePoints));
  return {Gesture(Points(posA), Points(rotA), a.SpatialPoints, a.Name + " aligned"),
          Gesture(Points(posB), Points(rotB), b.SpatialPoints, b.Name + " aligned")};
}

// Pearson's correlation over the common length, from -1 to 1 apart from rounding. For {1, 2, 3}
// and {2, 4, 6} the means are 2 and 4, the products sum to 4 and the squares to 2 and 8, giving 4
// / sqrt(16) = 1. A list of equal values has no spread and gives NaN.
float Gesture::Correlation(const std::vector<float>& a, const std::vector<float>& b) {
  const size_t n = std::min(a.size(), b.size());
  if (n == 0) return std::numeric_limits<float>::quiet_NaN();
  float meanA = 0, meanB = 0;
  for (size_t i = 0; i < n; ++i) {
    meanA += a[i];
    meanB += b[i];
  }
  meanA /= static_cast<float>(n);
  meanB /= static_cast<float>(n);
  double products = 0, squaresA = 0, squaresB = 0;
  for (size_t i = 0; i < n; ++i) {
    const double da = a[i] - meanA, db = b[i] - meanB;
    products += da * db;
    squaresA += da * da;
    squaresB += db * db;
  }
  return static_cast<float>(products / std::sqrt(squaresA * squaresB));
}

// Returns the position score first and the rotation score second. A null gesture scores 0 on both,
// the same as a pair that has no correlation.
std::pair<float, float> Gesture::Similarity(const Gesture* performed, const Gesture* model) {
  if (!performed || !model) return {0.0f, 0.0f};
  auto [a, b] = Align(*performed, *model);
  // A side that cannot be compared is no match rather than an undefined score.
  auto defined = [](float v) { return std::isfinite(v) ? v : 0.0f; };
  return {defined(Correlation(Values(a.posCurvaturePoints), Values(b.posCurvaturePoints))),
          defined(Correlation(Values(a.rotCurvaturePoints), Values(b.rotCurvaturePoints)))};
}

namespace {

using engine::json::Json;

Json CurvaturesToJson(const std::vector<CurvaturePoint>& points) {
  Json out = Json::array();
  for (const auto& p : points) {
    Json o = Json::object();
    // JSON has no infinity: a curvature that is not finite is written as null.
    if (std::isfinite(p.Curvature()))
      o["Curvature"] = p.Curvature();
    else
      o["Curvature"] = nullptr;
    out.push_back(std::move(o));
  }
  return out;
}

// An exact name wins; otherwise the first key equal but for case is taken. The pointer refers into
// the object, so it is valid only while that object lives and is not changed.
const Json* Member(const Json& object, const std::string& name) {
  if (!object.is_object()) return nullptr;
  if (auto it = object.find(name); it != object.end()) return &*it;
  auto lower = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string wanted = lower(name);
  for (auto it = object.begin(); it != object.end(); ++it)
    if (lower(it.key()) == wanted) return &it.value();
  return nullptr;
}

float Number(const Json* j, const char* what) {
  // Mirrors CurvaturesToJson: an infinite curvature is written as null and comes back as NaN.
  if (!j || j->is_null()) return std::numeric_limits<float>::quiet_NaN();
  if (!j->is_number()) throw std::invalid_argument(std::string("a gesture's ") + what + " is not a number");
  return j->get<float>();
}

std::vector<CurvaturePoint> CurvaturesFromJson(const Json& root, const char* name) {
  std::vector<CurvaturePoint> out;
  const Json* list = Member(root, name);
  // An absent or null list means no points; any other value that is not a list is an error.
  if (!list || list->is_null()) return out;
  if (!list->is_array()) throw std::invalid_argument(std::string("a gesture's ") + name + " is not a list");
  for (const auto& item : *list) {
    if (!item.is_object()) throw std::invalid_argument("a gesture's curvature point is not an object");
    out.emplace_back(Number(Member(item, "Curvature"), "curvature"));
  }
  return out;
}

}  // namespace

std::string Gesture::ToJson() const {
  Json root = Json::object();
  root["posCurvaturePoints"] = CurvaturesToJson(posCurvaturePoints);
  root["rotCurvaturePoints"] = CurvaturesToJson(rotCurvaturePoints);
  Json points = Json::array();
  for (const auto& p : SpatialPoints) points.push_back(Json{{"x", p.x}, {"y", p.y}, {"z", p.z}});
  root["SpatialPoints"] = std::move(points);
  root["Name"] = Name;
  return engine::json::Dump(root);
}

Gesture Gesture::FromJson(const std::string& text) {
  Json root;
  try {
    root = engine::json::Parse(text);
  } catch (const engine::json::JsonException& e) {
    // Rethrown as invalid_argument, so bad syntax and a wrong structure reach the caller as the
    // same exception type.
    throw std::invalid_argument(std::string("a gesture file is not JSON: ") + e.what());
  }
  if (!root.is_object()) throw std::invalid_argument("a gesture file is not a JSON object");
  Gesture g;
  g.posCurvaturePoints = CurvaturesFromJson(root, "posCurvaturePoints");
  g.rotCurvaturePoints = CurvaturesFromJson(root, "rotCurvaturePoints");
  if (const Json* points = Member(root, "SpatialPoints"); points && !points->is_null()) {
    if (!points->is_array()) throw std::invalid_argument("a gesture's SpatialPoints is not a list");
    for (const auto& p : *points) {
      if (!p.is_object()) throw std::invalid_argument("a gesture's spatial point is not an object");
      auto axis = [&](const char* n) {
        const Json* v = Member(p, n);
        // A missing or non-numeric coordinate becomes 0, whereas a curvature that is not a number
        // makes the reading fail.
        return v && v->is_number() ? v->get<float>() : 0.0f;
      };
      g.SpatialPoints.emplace_back(axis("x"), axis("y"), axis("z"));
    }
  }
  // A name that is absent or not a text is ignored, leaving the gesture's initial name.
  if (const Json* name = Member(root, "Name"); name && name->is_string()) g.Name = name->get<std::string>();
  return g;
}

}  // namespace model
