/*
 * Runs scene queries in three stages: the broad phase collects candidates by bounds, Filter drops
 * those the caller does not want to see, and each remaining collider performs its exact test.
 * Candidates arrive in join order and filtering preserves it, which gives overlap results a fixed
 * order and settles ties between equally distant ray hits. The candidate list lives in a reused
 * per-thread buffer.
 */
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <atomic>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/BroadPhase.h"
#include "engine/physics/Shapes.h"

namespace engine {

// A default-constructed hit has no collider, so both accessors return null for it.
SceneObject* RaycastHit::sceneObject() const { return collider ? collider->sceneObject() : nullptr; }
Transform* RaycastHit::transform() const { return collider ? &collider->transform() : nullptr; }

namespace Physics {

namespace {
std::atomic<bool> g_hitTriggers{true};

// Drops the broad phase's candidates that this query does not see.
void Filter(std::vector<Collider*>& candidates, int mask, QueryTriggerInteraction triggers) {
  // An explicit Collide overrides the global switch; UseGlobal follows it, and any other value
  // leaves triggers out.
  bool withTriggers = triggers == QueryTriggerInteraction::Collide ||
                      (triggers == QueryTriggerInteraction::UseGlobal && g_hitTriggers);
  std::erase_if(candidates, [&](Collider* c) {
    if (!c->isActiveAndEnabled() || c->destroyRequested()) return true;
    int layer = c->sceneObject()->layer;
    // The range check comes first because shifting by a negative count or by 32 and more is
    // undefined. Mask 33 passes layers 0 and 5.
    if (layer < 0 || layer > 31 || !(mask & (1 << layer))) return true;
    return c->isTrigger && !withTriggers;
  });
}

// Reusing the vector saves an allocation per query, but the next query on this thread overwrites
// it. A collider's exact test must therefore not start another query while a loop here is still
// iterating.
std::vector<Collider*>& Scratch() {
  thread_local std::vector<Collider*> v;
  return v;
}
}  // namespace

bool queriesHitTriggers() { return g_hitTriggers; }
void set_queriesHitTriggers(bool hit) { g_hitTriggers = hit; }
void Reset() { g_hitTriggers = true; }

std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, int mask, QueryTriggerInteraction triggers) {
  std::vector<RaycastHit> hits;
  // Written as a negated comparison so that a NaN distance is rejected along with negative ones.
  if (ray.direction == Vector3::zero() || !(maxDistance >= 0)) return hits;
  auto& candidates = Scratch();
  BroadPhase::QueryRay(ray, maxDistance, candidates);
  Filter(candidates, mask, triggers);
  for (Collider* c : candidates) {
    RaycastHit h;
    if (c->Raycast(ray, h, maxDistance)) {
      h.collider = c;
      hits.push_back(h);
    }
  }
  // The sort has to be stable: colliders at equal distance stay in join order.
  std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return hits;
}

bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int mask, QueryTriggerInteraction triggers) {
  if (ray.direction == Vector3::zero() || !(maxDistance >= 0)) return false;
  auto& candidates = Scratch();
  BroadPhase::QueryRay(ray, maxDistance, candidates);
  Filter(candidates, mask, triggers);
  // The nearest; on equal distances the first in order, as RaycastAll would sort them.
  bool found = false;
  for (Collider* c : candidates) {
    // Each candidate fills a local hit, because a farther one would otherwise overwrite the
    // nearest; the caller's hit stays untouched when nothing is found.
    RaycastHit h;
    // The strict comparison keeps the earlier candidate on a tie, matching the first element of
    // RaycastAll.
    if (c->Raycast(ray, h, maxDistance) && (!found || h.distance < hit.distance)) {
      h.collider = c;
      hit = h;
      found = true;
    }
  }
  return found;
}

bool Raycast(const Ray& ray, float maxDistance, int mask, QueryTriggerInteraction triggers) {
  RaycastHit h;
  return Raycast(ray, h, maxDistance, mask, triggers);
}

bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance, int mask,
             QueryTriggerInteraction triggers) {
  return Raycast(Ray(origin, direction), hit, maxDistance, mask, triggers);
}

std::vector<Collider*> OverlapBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& orientation,
                                  int mask, QueryTriggerInteraction triggers) {
  // Negative half extents are accepted as their absolute values, and the orientation is normalized
  // so that it acts as a pure rotation.
  OrientedBox box{center, Vector3(std::fabs(halfExtents.x), std::fabs(halfExtents.y), std::fabs(halfExtents.z)),
                  orientation.normalized()};
  // These axis-aligned bounds can be larger than the rotated box, so candidates still need the
  // exact test below.
  Bounds qb = shapes::BoxBounds(box);
  std::vector<Collider*> out;
  auto& candidates = Scratch();
  BroadPhase::QueryBounds(qb, candidates);
  Filter(candidates, mask, triggers);
  for (Collider* c : candidates)
    if (c->Overlaps(box)) out.push_back(c);
  return out;
}

std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, int mask, QueryTriggerInteraction triggers) {
  // Bounds takes the full size rather than half: radius 1.5 gives a cube of side 3. Its corners
  // reach beyond the sphere, which OverlapsSphere then sorts out.
  Bounds qb(center, Vector3(2 * radius, 2 * radius, 2 * radius));
  std::vector<Collider*> out;
  auto& candidates = Scratch();
  BroadPhase::QueryBounds(qb, candidates);
  Filter(candidates, mask, triggers);
  for (Collider* c : candidates)
    if (c->OverlapsSphere(center, radius)) out.push_back(c);
  return out;
}

}  // namespace Physics

}  // namespace engine
