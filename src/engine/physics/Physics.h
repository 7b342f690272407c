#pragma once
// Scene queries against the colliders of the current engine's scene. A collider counts when it is
// enabled, its object is active in the hierarchy, its layer is in the mask, and (triggers) when
// the trigger rule lets it: Collide, Ignore, or UseGlobal = queriesHitTriggers().
#include <limits>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Collider.h"
#include "engine/render/Ray.h"

namespace engine {

enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

namespace Physics {

inline constexpr int IgnoreRaycastLayer = 1 << 2;
inline constexpr int DefaultRaycastLayers = ~IgnoreRaycastLayer;
inline constexpr int AllLayers = ~0;
inline constexpr float Infinity = std::numeric_limits<float>::infinity();

bool queriesHitTriggers();
void set_queriesHitTriggers(bool hit);
void Reset();  // queriesHitTriggers back to true (tests)

// The nearest hit along the ray within maxDistance.
bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
bool Raycast(const Ray& ray, float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance = Infinity,
             int layerMask = DefaultRaycastLayers, QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
// Every collider hit (one hit each), nearest first; equal distances keep scene order.
std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                                   QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
// Colliders touching or inside the box (half extents, orientation), in scene order.
std::vector<Collider*> OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                  const Quaternion& orientation = Quaternion::identity(), int layerMask = AllLayers,
                                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, int layerMask = AllLayers,
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

}  // namespace Physics

}  // namespace engine
