#pragma once
// A view into the scene. Conventions: the camera looks along its transform's +Z, +Y up, +X right
// (left-handed, like the scene); fieldOfView is vertical, in degrees. worldToCameraMatrix() is
// GL-style (camera space looks down -Z) so projectionMatrix() is a plain GL projection: the GL
// backend converts here, at the camera, and nowhere else.
// Viewport coordinates run 0..1 from the lower-left corner of the camera's rect; screen
// coordinates are pixels from the lower-left corner of the screen; z is the distance in front of
// the camera in world units.
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector3.h"
#include "engine/render/Ray.h"

namespace engine {

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };
// The eye a camera renders for stereo pictures; a flat screen shows the left one.
enum class StereoEye { Left, Right };

class Camera : public Component {
 public:
  ~Camera() override;
  float fieldOfView = 60.0f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  Color backgroundColor{0.192f, 0.302f, 0.475f, 0.0f};
  // There is no skybox: Skybox clears to backgroundColor like SolidColor.
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  int cullingMask = -1;  // layers drawn (bit per layer)
  float depth = 0.0f;    // cameras draw in increasing depth
  Rect rect{0, 0, 1, 1};  // normalised viewport on the screen
  bool orthographic = false;
  float orthographicSize = 5.0f;  // half height in world units
  StereoEye stereoEye = StereoEye::Left;
  // A headset eye's field of view: the tangents of its four half-angles (left and down negative),
  // as the runtime reports them; usually asymmetric. While set, the projection is this off-axis
  // frustum and fieldOfView is not used.
  struct Frustum {
    float tanLeft, tanRight, tanUp, tanDown;
  };
  void SetOffAxisFrustum(const Frustum& f) { frustum_ = f, hasFrustum_ = true; }
  void ClearOffAxisFrustum() { hasFrustum_ = false; }
  bool hasOffAxisFrustum() const { return hasFrustum_; }
  const Frustum& offAxisFrustum() const { return frustum_; }

  // The first enabled camera tagged "MainCamera" on an active object; nullptr when none.
  // Cameras register while enabled and active, so neither walks the scene.
  static Camera* main();
  // Enabled cameras on active objects, in draw order (depth).
  static std::vector<Camera*> allCameras();
  static int allCamerasCount();

  void OnEnable() override;
  void OnDisable() override;

  Rect pixelRect() const;
  int pixelWidth() const;
  int pixelHeight() const;
  float aspect() const;

  Matrix4x4 worldToCameraMatrix() const;
  Matrix4x4 projectionMatrix() const;

  Vector3 WorldToViewportPoint(const Vector3& world) const;
  Vector3 WorldToScreenPoint(const Vector3& world) const;
  Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
  Vector3 ScreenToWorldPoint(const Vector3& screen) const;
  Vector3 ScreenToViewportPoint(const Vector3& screen) const;
  Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
  // From the near plane through the point (z ignored).
  Ray ViewportPointToRay(const Vector3& viewport) const;
  Ray ScreenPointToRay(const Vector3& screen) const;

 private:
  // Camera-space direction (z = 1) through normalised device point (nx, ny).
  Vector3 DirectionThrough(float nx, float ny) const;
  Frustum frustum_{};
  bool hasFrustum_ = false;
};

}  // namespace engine
