#pragma once
// The one directional light and the ambient light of lit materials ("Standard" and the other
// lit shaders, Shader.h). Fixed for the run: models are lit the same in every world, so the
// shape of a 3D model reads whatever the sky behind it.
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

namespace engine::Light {
// The way the light travels, in world space: down, to the right and away from a viewer looking
// along +Z, so a face towards that viewer is lit, its top more, its right side and its back not.
inline const Vector3 direction{0.35f, -0.8f, 0.5f};
inline const Color color{0.55f, 0.55f, 0.55f, 1};
inline const Color ambient{0.5f, 0.5f, 0.5f, 1};
}  // namespace engine::Light
