/*
 * Zeroes values strictly inside the threshold; at 0.2, -0.2 passes unchanged.
 */
#include "editor/MathfHelper.h"

#include <cmath>

namespace editor::MathfHelper {

float AbsThreshold(float value, float threshold) { return std::fabs(value) < threshold ? 0.0f : value; }

}  // namespace editor::MathfHelper
