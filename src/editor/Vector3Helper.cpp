/*
 * Limits vectors component by component or by uniform scaling, always returning a new one.
 */
#include "editor/Vector3Helper.h"

#include <algorithm>

namespace editor::Vector3Helper {

engine::Vector3 Clamp(const engine::Vector3& v, float min, float max) {
  // std::clamp requires min <= max.
  return {std::clamp(v.x, min, max), std::clamp(v.y, min, max), std::clamp(v.z, min, max)};
}

float MaxComponent(const engine::Vector3& v) { return std::max({v.x, v.y, v.z}); }

engine::Vector3 VerifyResize(const engine::Vector3& v, float maxComponentValue) {
  engine::Vector3 out = v;
  const float largest = MaxComponent(v);
  // With a limit of 2, (4, 2, -1) is halved to (2, 1, -0.5), and the lines below make it (2, 1,
  // 0).
  if (largest > maxComponentValue) out = v * (maxComponentValue / largest);
  out.x = std::max(out.x, 0.0f);
  out.y = std::max(out.y, 0.0f);
  out.z = std::max(out.z, 0.0f);
  return out;
}

}  // namespace editor::Vector3Helper
