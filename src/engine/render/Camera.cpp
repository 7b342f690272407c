/*
 * Keeps a shared list of enabled cameras and computes each camera's matrices, point conversions
 * and rays. OnEnable and OnDisable maintain the list, which main and allCameras then filter. World
 * points go through the camera and projection matrices to the viewport and on to the screen. The
 * way back uses DirectionThrough instead of an inverted matrix, so a change to the projection has
 * to be made in both. Results are worked out from the current fields and transform at each call.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Screen.h"

namespace engine {

namespace {
// Enabled cameras on active objects, in the order they were created (sequence).
struct Registered {
  Camera* camera;
  uint64_t sequence;
};
std::vector<Registered>& Registry() {
  static std::vector<Registered> r;
  return r;
}
// Numbers are given at a camera's first enable and outlive disabling, so they are kept apart from
// the registry.
std::unordered_map<const Camera*, uint64_t>& Sequences() {
  static std::unordered_map<const Camera*, uint64_t> s;
  return s;
}
uint64_t g_nextCamera = 1;
}  // namespace

// Both entries must go: the registry would hold a dead pointer, and a new camera at the same
// address would inherit the old number.
Camera::~Camera() {
  std::erase_if(Registry(), [this](const Registered& r) { return r.camera == this; });
  Sequences().erase(this);
}

void Camera::OnEnable() {
  auto& r = Registry();
  for (auto& e : r)
    if (e.camera == this) return;
  auto [it, fresh] = Sequences().try_emplace(this, 0);
  if (fresh) it->second = g_nextCamera++;
  uint64_t seq = it->second;
  // Puts a returning camera back in its old place: with 1, 2 and 3 registered, disabling and
  // enabling 2 sets it between 1 and 3 again. A repeated enable has already returned above.
  auto at = std::upper_bound(r.begin(), r.end(), seq, [](uint64_t s, const Registered& e) { return s < e.sequence; });
  r.insert(at, {this, seq});
}

void Camera::OnDisable() {
  std::erase_if(Registry(), [this](const Registered& r) { return r.camera == this; });
}

Camera* Camera::main() {
  // Takes the first match in registry order; depth plays no part.
  for (const Registered& r : Registry())
    if (r.camera->isActiveAndEnabled() && !r.camera->destroyRequested() && r.camera->sceneObject()->CompareTag("MainCamera")) return r.camera;
  return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  for (const Registered& r : Registry())
    if (r.camera->isActiveAndEnabled() && !r.camera->destroyRequested()) out.push_back(r.camera);
  // Stable, so cameras of equal depth keep their registry order.
  std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  return out;
}

int Camera::allCamerasCount() { return static_cast<int>(Registry().size()); }

// A rect of {0.5, 0, 0.5, 1} on a 1920 by 1080 screen gives {960, 0, 960, 1080}.
Rect Camera::pixelRect() const {
  float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  return {rect.x * w, rect.y * h, rect.width * w, rect.height * h};
}

// At least one pixel, even for a rect that rounds to nothing.
int Camera::pixelWidth() const { return std::max(1, static_cast<int>(std::lround(pixelRect().width))); }
int Camera::pixelHeight() const { return std::max(1, static_cast<int>(std::lround(pixelRect().height))); }
float Camera::aspect() const {
  Rect r = pixelRect();
  return r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
  const Transform& t = transform();
  // Unit scale, so that a scaled object does not distort the view. The flip below turns a point 5
  // units ahead from z = 5 into z = -5.
  Matrix4x4 pose = Matrix4x4::TRS(t.position(), t.rotation(), Vector3::one());
  return Matrix4x4::Scale(Vector3(1, 1, -1)) * pose.inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
  // Tested first, so an off-axis frustum counts only while the camera is not orthographic.
  if (orthographic) {
    float h = orthographicSize, w = h * aspect();
    return Matrix4x4::Ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
  }
  if (hasFrustum_) {
    // glFrustum with the bounds at the near plane.
    const float n = nearClipPlane, f = farClipPlane;
    const float l = frustum_.tanLeft * n, r = frustum_.tanRight * n;
    const float b = frustum_.tanDown * n, t = frustum_.tanUp * n;
    Matrix4x4 m;
    m.m00 = 2 * n / (r - l);
    // Shifts the picture for uneven sides and is zero for even ones: tangents of -1 and 0.5 give
    // -0.5 / 1.5, about -0.33.
    m.m02 = (r + l) / (r - l);
    m.m11 = 2 * n / (t - b);
    m.m12 = (t + b) / (t - b);
    m.m22 = -(f + n) / (f - n);
    m.m23 = -2 * f * n / (f - n);
    // Puts the distance ahead into w, so that dividing by w makes far things smaller.
    m.m32 = -1;
    m.m33 = 0;
    return m;
  }
  return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

// Maps -1 and 1 to the frustum's edges: with tangents of -1 and 0.5, nx = 0 gives x = -0.25. With
// z at 1, multiplying the result by a depth gives the point at that depth. The orthographic case
// is left to the callers.
Vector3 Camera::DirectionThrough(float nx, float ny) const {
  if (hasFrustum_) {
    float x = frustum_.tanLeft + (nx + 1) * 0.5f * (frustum_.tanRight - frustum_.tanLeft);
    float y = frustum_.tanDown + (ny + 1) * 0.5f * (frustum_.tanUp - frustum_.tanDown);
    return {x, y, 1.0f};
  }
  float th = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
  return {nx * th * aspect(), ny * th, 1.0f};
}

Vector3 Camera::WorldToViewportPoint(const Vector3& p) const {
  Vector3 v = worldToCameraMatrix().MultiplyPoint3x4(p);
  Vector4 clip = projectionMatrix() * Vector4(v.x, v.y, v.z, 1.0f);
  // Keeps a point in the camera's own plane from dividing by zero.
  float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
  // z is negative for a point behind the camera. In perspective its x and y are then mirrored, so
  // test z before using them.
  return {(clip.x / w + 1) * 0.5f, (clip.y / w + 1) * 0.5f, -v.z};
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& v) const {
  Rect r = pixelRect();
  return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

// Needs a rect with width and height above zero, as it divides by both.
Vector3 Camera::ScreenToViewportPoint(const Vector3& s) const {
  Rect r = pixelRect();
  return {(s.x - r.x) / r.width, (s.y - r.y) / r.height, s.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& p) const { return ViewportToScreenPoint(WorldToViewportPoint(p)); }

Vector3 Camera::ViewportToWorldPoint(const Vector3& v) const {
  // Point in the camera's own (left-handed) frame at distance v.z, then to the world.
  float nx = v.x * 2 - 1, ny = v.y * 2 - 1;
  Vector3 local;
  if (orthographic) {
    local = Vector3(nx * orthographicSize * aspect(), ny * orthographicSize, v.z);
  } else {
    // v.z is the depth along the camera's forward axis, not the length of the line to the point,
    // which matches what WorldToViewportPoint returns.
    local = DirectionThrough(nx, ny) * v.z;
  }
  return transform().position() + transform().rotation() * local;
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

Ray Camera::ViewportPointToRay(const Vector3& v) const {
  float nx = v.x * 2 - 1, ny = v.y * 2 - 1;
  const Quaternion rot = transform().rotation();
  const Vector3 pos = transform().position();
  // Orthographic rays are parallel and differ only in where they start; perspective rays fan out
  // from the camera's position.
  if (orthographic) {
    Vector3 o(nx * orthographicSize * aspect(), ny * orthographicSize, nearClipPlane);
    return Ray(pos + rot * o, rot * Vector3::forward());
  }
  Vector3 dir = DirectionThrough(nx, ny);
  // As dir has z = 1, scaling it by nearClipPlane lands exactly on the near plane. Hit distances
  // therefore count from there, not from the camera.
  return Ray(pos + rot * (dir * nearClipPlane), rot * dir);
}

Ray Camera::ScreenPointToRay(const Vector3& s) const { return ViewportPointToRay(ScreenToViewportPoint(s)); }

}  // namespace engine
