#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <atomic>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Shapes.h"

namespace engine {

SceneObject* RaycastHit::sceneObject() const { return collider ? collider->sceneObject() : nullptr; }
Transform* RaycastHit::transform() const { return collider ? &collider->transform() : nullptr; }

namespace Physics {

namespace {
std::atomic<bool> g_hitTriggers{true};

// The colliders a query may see, in scene order.
std::vector<Collider*> Candidates(int mask, QueryTriggerInteraction triggers) {
  std::vector<Collider*> out;
  auto* e = Engine::Current();
  if (!e) return out;
  bool withTriggers = triggers == QueryTriggerInteraction::Collide ||
                      (triggers == QueryTriggerInteraction::UseGlobal && g_hitTriggers);
  for (Collider* c : e->scene().FindObjectsOfType<Collider>()) {
    if (!c->enabled()) continue;
    int layer = c->sceneObject()->layer;
    if (layer < 0 || layer > 31 || !(mask & (1 << layer))) continue;
    if (c->isTrigger && !withTriggers) continue;
    out.push_back(c);
  }
  return out;
}
}  // namespace

bool queriesHitTriggers() { return g_hitTriggers; }
void set_queriesHitTriggers(bool hit) { g_hitTriggers = hit; }
void Reset() { g_hitTriggers = true; }

std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, int mask, QueryTriggerInteraction triggers) {
  std::vector<RaycastHit> hits;
  if (ray.direction == Vector3::zero() || !(maxDistance >= 0)) return hits;
  for (Collider* c : Candidates(mask, triggers)) {
    // Cheap rejection on the world bounds first.
    float entry = 0;
    if (!c->bounds().IntersectRay(ray, entry) || entry > maxDistance) continue;
    RaycastHit h;
    if (c->Raycast(ray, h, maxDistance)) {
      h.collider = c;
      hits.push_back(h);
    }
  }
  std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return hits;
}

bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int mask, QueryTriggerInteraction triggers) {
  auto hits = RaycastAll(ray, maxDistance, mask, triggers);
  if (hits.empty()) return false;
  hit = hits.front();
  return true;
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
  OrientedBox box{center, Vector3(std::fabs(halfExtents.x), std::fabs(halfExtents.y), std::fabs(halfExtents.z)),
                  orientation.normalized()};
  Bounds qb = shapes::BoxBounds(box);
  std::vector<Collider*> out;
  for (Collider* c : Candidates(mask, triggers))
    if (c->bounds().Intersects(qb) && c->Overlaps(box)) out.push_back(c);
  return out;
}

std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, int mask, QueryTriggerInteraction triggers) {
  Bounds qb(center, Vector3(2 * radius, 2 * radius, 2 * radius));
  std::vector<Collider*> out;
  for (Collider* c : Candidates(mask, triggers))
    if (c->bounds().Intersects(qb) && c->OverlapsSphere(center, radius)) out.push_back(c);
  return out;
}

}  // namespace Physics

}  // namespace engine
