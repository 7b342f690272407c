#pragma once
// Vector rules of the editor's resize.
#include "engine/math/Vector3.h"

namespace editor::Vector3Helper {

// Each component limited to min..max.
engine::Vector3 Clamp(const engine::Vector3& v, float min, float max);
// Shrunk uniformly so that its largest component is at most maxComponentValue (the proportions
// kept), then every negative component set to 0.
engine::Vector3 VerifyResize(const engine::Vector3& v, float maxComponentValue);
float MaxComponent(const engine::Vector3& v);

}  // namespace editor::Vector3Helper
