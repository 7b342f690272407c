/*
 * Normalises points in place, axis by axis, with no state.
 */
#include "editor/Point3DHelper.h"

#include <algorithm>
#include <cmath>

namespace editor::Point3DHelper {

namespace {
// Halves go to the even neighbour whatever the floating-point rounding mode is.
double HalfEven(double v) {
  // For -2.5 the floor is -3 and the rest 0.5; -3 is odd, so the result is -2.
  const double floor = std::floor(v);
  const double rest = v - floor;
  if (rest < 0.5) return floor;
  if (rest > 0.5) return floor + 1;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}
double Standard(double a) {
  a = std::fmod(a, 360.0);
  // The remainder lies within ±360, so one turn suffices: 270 becomes -90, while ±180 stay.
  if (a > 180) a -= 360;
  if (a < -180) a += 360;
  return a;
}
}  // namespace

void Round(model::Point3D& p) {
  p.X = HalfEven(p.X);
  p.Y = HalfEven(p.Y);
  p.Z = HalfEven(p.Z);
}

void StandardizeAngles(model::Point3D& p) {
  p.X = Standard(p.X);
  p.Y = Standard(p.Y);
  p.Z = Standard(p.Z);
}

// Signed, not by magnitude: (-5, 1, 2) gives 2.
double GetMaxComponent(const model::Point3D& p) { return std::max({p.X, p.Y, p.Z}); }

}  // namespace editor::Point3DHelper
