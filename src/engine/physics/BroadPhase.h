#pragma once
// The broad phase of scene queries: a bounding-volume tree over the world bounds of the colliders
// that take part now (enabled, on an active object). Colliders join in OnEnable and leave in
// OnDisable or their destructor. Before each query the cached bounds are checked against each
// collider's transform and shape (Collider::shapeKey): changed ones are recomputed and the tree is
// refitted; it is built again when colliders join or leave (and after many refits, which loosen it).
// Candidates come back in the order the colliders first joined, so equal distances keep one order.
// Main thread only.
#include <cstdint>
#include <vector>

#include "engine/render/Bounds.h"
#include "engine/render/Ray.h"

namespace engine {

class Collider;

namespace BroadPhase {

void Add(Collider& collider);
void Remove(const Collider& collider);
// Remove, and the collider's place in the order is forgotten (its destructor).
void Forget(const Collider& collider);
// Colliders whose bounds the ray enters within maxDistance.
void QueryRay(const Ray& ray, float maxDistance, std::vector<Collider*>& out);
// Colliders whose bounds touch box.
void QueryBounds(const Bounds& box, std::vector<Collider*>& out);
size_t size();
// Tree builds so far (tests check that a moved collider refits instead).
uint64_t buildCount();

}  // namespace BroadPhase

}  // namespace engine
