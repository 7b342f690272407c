/*
 * Answers the geometric questions behind ray casts and overlap queries with stateless functions
 * over world-space shapes. Tests of a ray, sphere or triangle against a box turn the other shape
 * into the box's own frame, where each face is a plain coordinate limit. BoxBox and BoxTriangle
 * look for a separating axis and report an overlap when none is found, so touching counts as
 * overlapping. Ray tests give the entry distance in units of the direction's length.
 */
#include "engine/physics/Shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::shapes {

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();

void Axes(const Quaternion& q, Vector3 out[3]) {
  out[0] = q * Vector3::right();
  out[1] = q * Vector3::up();
  out[2] = q * Vector3::forward();
}
}  // namespace

// Slab method: the entry is the latest of the per-axis entries and the exit the earliest of the
// exits. For half extent 1, origin z -5 and direction z 1, t1 is 4 and t2 is 6, so the distance is
// 4 and the normal is -z.
bool RayBox(const Ray& ray, const OrientedBox& box, float& distance, Vector3& normal) {
  Quaternion inv = Quaternion::Inverse(box.rotation);
  Vector3 o = inv * (ray.origin - box.center), d = inv * ray.direction;
  float tmin = -kInf, tmax = kInf;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    float e = box.halfExtents[i];
    // Parallel to this pair of faces, where dividing by d[i] would give infinities or NaN. The ray
    // can only hit if its origin already lies between them.
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < -e || o[i] > e) return false;
      continue;
    }
    float t1 = (-e - o[i]) / d[i], t2 = (e - o[i]) / d[i];
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > tmin) {
      tmin = t1;
      axis = i;
    }
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  if (tmin < 0 || axis < 0) return false;  // behind, or starting inside
  Vector3 n;
  n[axis] = d[axis] > 0 ? -1.0f : 1.0f;
  normal = box.rotation * n;
  distance = tmin;
  return true;
}

// Solves the quadratic with its leading term taken as 1, so the direction must have unit length.
// Head on from 5 away with radius 1: b = -5, cc = 24, disc = 1, t = 5 - 1 = 4.
bool RaySphere(const Ray& ray, const Vector3& c, float r, float& distance) {
  Vector3 oc = ray.origin - c;
  float b = Vector3::Dot(oc, ray.direction);
  float cc = oc.sqrMagnitude() - r * r;
  if (cc <= 0) return false;  // starts inside
  float disc = b * b - cc;
  if (disc < 0) return false;
  float t = -b - std::sqrt(disc);
  if (t < 0) return false;
  distance = t;
  return true;
}

// Only the size of det is checked, not its sign, so both faces of the triangle are hit. t, u and v
// may have been written even when the answer is false.
bool RayTriangle(const Vector3& o, const Vector3& dir, const Vector3& a, const Vector3& b, const Vector3& c, float& t,
                 float& u, float& v) {
  Vector3 e1 = b - a, e2 = c - a;
  Vector3 p = Vector3::Cross(dir, e2);
  float det = Vector3::Dot(e1, p);
  if (std::fabs(det) < 1e-12f) return false;
  float inv = 1.0f / det;
  Vector3 s = o - a;
  u = Vector3::Dot(s, p) * inv;
  if (u < 0 || u > 1) return false;
  Vector3 q = Vector3::Cross(s, e1);
  v = Vector3::Dot(dir, q) * inv;
  if (v < 0 || u + v > 1) return false;
  t = Vector3::Dot(e2, q) * inv;
  return t >= 0;
}

bool BoxBox(const OrientedBox& A, const OrientedBox& B) {
  Vector3 a[3], b[3];
  Axes(A.rotation, a);
  Axes(B.rotation, b);
  float R[3][3], AbsR[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = Vector3::Dot(a[i], b[j]);
      // The small addition keeps nearly parallel edges, whose cross product is close to zero, from
      // passing for a separating axis through rounding alone.
      AbsR[i][j] = std::fabs(R[i][j]) + 1e-6f;
    }
  Vector3 d = B.center - A.center;
  float t[3] = {Vector3::Dot(d, a[0]), Vector3::Dot(d, a[1]), Vector3::Dot(d, a[2])};
  const Vector3 &ea = A.halfExtents, &eb = B.halfExtents;
  for (int i = 0; i < 3; ++i) {
    float ra = ea[i], rb = eb[0] * AbsR[i][0] + eb[1] * AbsR[i][1] + eb[2] * AbsR[i][2];
    if (std::fabs(t[i]) > ra + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    float ra = ea[0] * AbsR[0][j] + ea[1] * AbsR[1][j] + ea[2] * AbsR[2][j], rb = eb[j];
    if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + rb) return false;
  }
  // The nine axes made by crossing an edge of A with an edge of B; they catch boxes that pass edge
  // to edge, which the six face axes miss.
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      float ra = ea[i1] * AbsR[i2][j] + ea[i2] * AbsR[i1][j];
      float rb = eb[j1] * AbsR[i][j2] + eb[j2] * AbsR[i][j1];
      float tt = std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]);
      if (tt > ra + rb) return false;
    }
  }
  return true;
}

// Clamping the centre to the box gives the box's nearest point; a centre inside is its own nearest
// point, at distance 0.
bool BoxSphere(const OrientedBox& box, const Vector3& c, float r) {
  Vector3 p = Quaternion::Inverse(box.rotation) * (c - box.center);
  Vector3 q = Vector3::Min(Vector3::Max(p, -box.halfExtents), box.halfExtents);
  return (p - q).sqrMagnitude() <= r * r;
}

bool BoxTriangle(const OrientedBox& box, const Vector3& pa, const Vector3& pb, const Vector3& pc) {
  Quaternion inv = Quaternion::Inverse(box.rotation);
  Vector3 v[3] = {inv * (pa - box.center), inv * (pb - box.center), inv * (pc - box.center)};
  const Vector3& h = box.halfExtents;
  auto separated = [&](const Vector3& axis) {
    // Parallel edges or a collapsed triangle give a near-zero axis, which proves nothing.
    if (axis.sqrMagnitude() < 1e-14f) return false;
    float p0 = Vector3::Dot(v[0], axis), p1 = Vector3::Dot(v[1], axis), p2 = Vector3::Dot(v[2], axis);
    float r = h.x * std::fabs(axis.x) + h.y * std::fabs(axis.y) + h.z * std::fabs(axis.z);
    return std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r;
  };
  const Vector3 boxAxes[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
  for (auto& ax : boxAxes)
    if (separated(ax)) return false;
  Vector3 f[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
  if (separated(Vector3::Cross(f[0], f[1]))) return false;
  for (auto& ax : boxAxes)
    for (auto& e : f)
      if (separated(Vector3::Cross(ax, e))) return false;
  return true;
}

// Checks corners and edges by the sign of the dot products before falling through to the face,
// where va, vb and vc weigh the corners.
Vector3 ClosestPointOnTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
  Vector3 ab = b - a, ac = c - a, ap = p - a;
  float d1 = Vector3::Dot(ab, ap), d2 = Vector3::Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  Vector3 bp = p - b;
  float d3 = Vector3::Dot(ab, bp), d4 = Vector3::Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  float vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  Vector3 cp = p - c;
  float d5 = Vector3::Dot(ab, cp), d6 = Vector3::Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  float denom = 1.0f / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

Bounds BoxBounds(const OrientedBox& box) {
  Vector3 ax[3];
  Axes(box.rotation, ax);
  Vector3 e;
  // A unit half-extent box turned 45 degrees about z gets 0.707 + 0.707 = 1.414 along x.
  for (int r = 0; r < 3; ++r)
    e[r] = std::fabs(ax[0][r]) * box.halfExtents.x + std::fabs(ax[1][r]) * box.halfExtents.y +
           std::fabs(ax[2][r]) * box.halfExtents.z;
  Bounds b;
  b.center = box.center;
  b.extents = e;
  return b;
}

}  // namespace engine::shapes
