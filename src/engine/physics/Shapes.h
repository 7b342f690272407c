#pragma once
// Geometry tests shared by the colliders (world space).
#include "engine/physics/Collider.h"

namespace engine::shapes {

// Entry distance of a ray into a box (false when it misses or starts inside); normal of the
// entry face.
bool RayBox(const Ray& ray, const OrientedBox& box, float& distance, Vector3& normal);
bool RaySphere(const Ray& ray, const Vector3& center, float radius, float& distance);
// Moller-Trumbore; t along the (not necessarily unit) direction; u, v barycentric of b and c.
bool RayTriangle(const Vector3& origin, const Vector3& dir, const Vector3& a, const Vector3& b, const Vector3& c,
                 float& t, float& u, float& v);
bool BoxBox(const OrientedBox& a, const OrientedBox& b);
bool BoxSphere(const OrientedBox& box, const Vector3& center, float radius);
bool BoxTriangle(const OrientedBox& box, const Vector3& a, const Vector3& b, const Vector3& c);
Vector3 ClosestPointOnTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c);
// The axis-aligned bounds of an oriented box.
Bounds BoxBounds(const OrientedBox& box);

}  // namespace engine::shapes
