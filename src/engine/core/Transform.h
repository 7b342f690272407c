#pragma once
// Position, rotation and scale of a scene object, and the object hierarchy.
// Conventions: left-handed, +Y up, +Z forward; Euler angles in degrees applied Z, then X, then Y.
// World values are computed from the parent chain and cached until something above changes.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine {

enum class Space { World, Self };

class Transform : public Component {
 public:
  Transform();
  ~Transform() override;

  // Hierarchy
  Transform* parent() const { return parent_; }
  void set_parent(Transform* p) { SetParent(p, true); }
  // worldPositionStays: keep the world pose (true) or the local pose (false).
  void SetParent(Transform* p, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& children() const { return children_; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling();
  void SetAsLastSibling();
  Transform* root();
  bool IsChildOf(const Transform* p) const;  // true for itself too
  void DetachChildren();

  // Changes whenever the tree from here down changes shape: children added, removed or
  // reordered, an object shown or hidden. Set on the transform that changed and on each of its
  // ancestors, so a reader of the shape skips the branches whose version it has seen.
  std::uint64_t shapeVersion() const { return shapeVersion_; }
  // This transform's place in its parent's pre-order walk when one was last read: a hint for
  // such a reader, who checks it.
  int shapeOffset() const { return shapeOffset_; }
  void set_shapeOffset(int offset) const { shapeOffset_ = offset; }
  void PrefetchShape() const { __builtin_prefetch(&shapeVersion_); }  // for walks of long lists
  // The object of this transform was shown or hidden.
  void MarkShapeChanged();

  // Local pose
  Vector3 localPosition() const { return localPosition_; }
  void set_localPosition(const Vector3& v);
  Quaternion localRotation() const { return localRotation_; }
  void set_localRotation(const Quaternion& q);
  Vector3 localScale() const { return localScale_; }
  void set_localScale(const Vector3& v);
  Vector3 localEulerAngles() const;
  void set_localEulerAngles(const Vector3& e);

  // World pose
  Vector3 position() const;
  void set_position(const Vector3& v);
  Quaternion rotation() const;
  void set_rotation(const Quaternion& q);
  Vector3 eulerAngles() const;
  void set_eulerAngles(const Vector3& e);
  Vector3 lossyScale() const;
  void SetPositionAndRotation(const Vector3& p, const Quaternion& q);

  Vector3 forward() const;
  void set_forward(const Vector3& v);
  Vector3 right() const;
  void set_right(const Vector3& v);
  Vector3 up() const;
  void set_up(const Vector3& v);

  const Matrix4x4& localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const;

  Vector3 TransformPoint(const Vector3& p) const;
  Vector3 InverseTransformPoint(const Vector3& p) const;
  Vector3 TransformDirection(const Vector3& d) const;         // rotation only
  Vector3 InverseTransformDirection(const Vector3& d) const;
  Vector3 TransformVector(const Vector3& v) const;            // rotation and scale
  Vector3 InverseTransformVector(const Vector3& v) const;

  void Translate(const Vector3& t, Space relativeTo = Space::Self);
  void Rotate(const Vector3& eulers, Space relativeTo = Space::Self);
  void Rotate(const Vector3& axis, float angle, Space relativeTo = Space::Self);
  void RotateAround(const Vector3& point, const Vector3& axis, float angle);
  void LookAt(const Vector3& worldPosition, const Vector3& worldUp = Vector3(0, 1, 0));
  void LookAt(const Transform& target, const Vector3& worldUp = Vector3(0, 1, 0));

  // Called after this transform's parent or order among siblings changed (the owner uses it
  // to refresh active-in-hierarchy state).
  std::function<void()> hierarchyChanged;

  // Copies pose and hierarchy place from another transform (used when a RectTransform
  // replaces the plain one).
  void TakePlaceOf(Transform& other);

 private:
  void MarkDirty() const;
  void DetachFromParent();

  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  std::uint64_t shapeVersion_;
  mutable int shapeOffset_ = 0;
  Vector3 localPosition_{0, 0, 0};
  Quaternion localRotation_{0, 0, 0, 1};
  Vector3 localScale_{1, 1, 1};
  mutable bool worldDirty_ = true;
  mutable Matrix4x4 localToWorld_;
};

}  // namespace engine
