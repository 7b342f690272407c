#include "engine/core/Transform.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <stdexcept>

// Invariants:
//   - parent_ and children_ mirror each other: t->parent_ == p exactly when t is in p->children_.
//   - A dirty transform has only dirty descendants (a clean one computed its matrix from clean
//     ancestors, and MarkDirty walks down), so MarkDirty can stop at a dirty node.
//   - hierarchyChanged runs only after the hierarchy is consistent again, from a copy of the
//     callback, so a callback may reparent or reorder freely.

namespace engine {

namespace {

void Notify(Transform* t) {
  if (!t) return;
  auto cb = t->hierarchyChanged;
  if (cb) cb();
}

// Versions come from one counter, so a transform made where another was freed never takes
// the version a reader saw there.
std::atomic<std::uint64_t> g_shapeVersions{0};
std::uint64_t NextShapeVersion() { return g_shapeVersions.fetch_add(1, std::memory_order_relaxed) + 1; }

float SafeInverse(float s) { return std::fabs(s) >= FLT_MIN ? 1.0f / s : 0.0f; }

// Inverse of one level's TRS with a scale of 0 mapping to 0 instead of infinity.
Matrix4x4 InverseLocal(const Vector3& p, const Quaternion& q, const Vector3& s) {
  Vector3 invS(SafeInverse(s.x), SafeInverse(s.y), SafeInverse(s.z));
  return Matrix4x4::Scale(invS) * Matrix4x4::Rotate(Quaternion::Inverse(q)) *
         Matrix4x4::Translate(-p);
}

// Scale along the axes of rotation r of a rotation-and-scale matrix m: diag(r^-1 * m).
Vector3 ScaleAlong(const Quaternion& r, const Matrix4x4& m) {
  Matrix4x4 d = Matrix4x4::Rotate(Quaternion::Inverse(r)) * m;
  return {d.m00, d.m11, d.m22};
}

}  // namespace

Transform::Transform() : shapeVersion_(NextShapeVersion()) {}

void Transform::MarkShapeChanged() {
  const std::uint64_t v = NextShapeVersion();
  for (Transform* t = this; t; t = t->parent_) t->shapeVersion_ = v;
}

Transform::~Transform() {
  // No callbacks from here: the owner is going away, and the scene destroys children first.
  DetachFromParent();
  for (Transform* child : children_) {
    child->parent_ = nullptr;
    child->MarkShapeChanged();
    child->MarkDirty();
  }
  children_.clear();
}

// ---- Hierarchy ----

void Transform::DetachFromParent() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  parent_->MarkShapeChanged();
  parent_ = nullptr;
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
  if (p == parent_) return;
  if (p && p->IsChildOf(this))
    throw std::invalid_argument(
        "A transform cannot become a child of itself or of its descendants");

  Vector3 worldPos;
  Quaternion worldRot;
  Matrix4x4 worldRS;
  if (worldPositionStays) {
    worldPos = position();
    worldRot = rotation();
    worldRS = localToWorldMatrix();
    worldRS.m03 = worldRS.m13 = worldRS.m23 = 0.0f;
  }

  DetachFromParent();
  parent_ = p;
  if (p) p->children_.push_back(this);
  MarkShapeChanged();

  if (worldPositionStays) {
    if (p) {
      Matrix4x4 parentInv = p->worldToLocalMatrix();
      localPosition_ = parentInv.MultiplyPoint3x4(worldPos);
      localRotation_ = Quaternion::Normalize(Quaternion::Inverse(p->rotation()) * worldRot);
      parentInv.m03 = parentInv.m13 = parentInv.m23 = 0.0f;
      // The local rotation-and-scale is parent^-1 * world; its scale is read along the new local
      // axes (exact without shear, the usual approximation with it).
      localScale_ = ScaleAlong(localRotation_, parentInv * worldRS);
    } else {
      localPosition_ = worldPos;
      localRotation_ = worldRot;
      localScale_ = ScaleAlong(worldRot, worldRS);
    }
  }
  MarkDirty();
  Notify(this);
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) throw std::out_of_range("Transform child out of bounds");
  return children_[static_cast<size_t>(index)];
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;  // the order of root objects belongs to the scene
  const auto& siblings = parent_->children_;
  return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  int count = static_cast<int>(siblings.size());
  index = std::clamp(index, 0, count - 1);
  int current = GetSiblingIndex();
  if (index == current) return;
  siblings.erase(siblings.begin() + current);
  siblings.insert(siblings.begin() + index, this);
  MarkShapeChanged();
  Notify(this);
}

void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

void Transform::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(parent_->childCount() - 1);
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

bool Transform::IsChildOf(const Transform* p) const {
  if (!p) return false;
  for (const Transform* t = this; t; t = t->parent_)
    if (t == p) return true;
  return false;
}

void Transform::DetachChildren() {
  // Copy: each SetParent edits children_.
  std::vector<Transform*> kids = children_;
  for (Transform* child : kids) child->SetParent(nullptr, true);
}

void Transform::TakePlaceOf(Transform& other) {
  if (&other == this) return;
  if (other.IsChildOf(this))
    throw std::invalid_argument("A transform cannot take the place of one of its descendants");

  DetachFromParent();
  localPosition_ = other.localPosition_;
  localRotation_ = other.localRotation_;
  localScale_ = other.localScale_;

  Transform* newParent = other.parent_;
  if (newParent) {
    auto& siblings = newParent->children_;
    *std::find(siblings.begin(), siblings.end(), &other) = this;
  }
  parent_ = newParent;
  other.parent_ = nullptr;

  std::vector<Transform*> moved = std::move(other.children_);
  other.children_.clear();
  for (Transform* child : moved) {
    child->parent_ = this;
    children_.push_back(child);
    child->MarkShapeChanged();
    child->MarkDirty();  // this may already be dirty, which would stop the walk below
  }
  MarkShapeChanged();
  other.MarkShapeChanged();

  MarkDirty();
  other.MarkDirty();
  // other is being retired by its owner, which is mid-replacement: it gets no callback.
  Notify(this);
  for (Transform* child : moved) Notify(child);
}

// ---- Cached matrix ----

void Transform::MarkDirty() const {
  if (worldDirty_) return;
  worldDirty_ = true;
  for (const Transform* child : children_) child->MarkDirty();
}

const Matrix4x4& Transform::localToWorldMatrix() const {
  if (worldDirty_) {
    Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    localToWorld_ = parent_ ? parent_->localToWorldMatrix() * local : local;
    worldDirty_ = false;
  }
  return localToWorld_;
}

Matrix4x4 Transform::worldToLocalMatrix() const {
  // The product of each level's inverse is the exact inverse of the chain (shear included),
  // and a zero scale gives zeros instead of a singular matrix.
  Matrix4x4 inv = InverseLocal(localPosition_, localRotation_, localScale_);
  return parent_ ? inv * parent_->worldToLocalMatrix() : inv;
}

// ---- Local pose ----

void Transform::set_localPosition(const Vector3& v) {
  localPosition_ = v;
  MarkDirty();
}

void Transform::set_localRotation(const Quaternion& q) {
  localRotation_ = Quaternion::Normalize(q);
  MarkDirty();
}

void Transform::set_localScale(const Vector3& v) {
  localScale_ = v;
  MarkDirty();
}

Vector3 Transform::localEulerAngles() const { return localRotation_.eulerAngles(); }

void Transform::set_localEulerAngles(const Vector3& e) { set_localRotation(Quaternion::Euler(e)); }

// ---- World pose ----

Vector3 Transform::position() const {
  const Matrix4x4& m = localToWorldMatrix();
  return {m.m03, m.m13, m.m23};
}

void Transform::set_position(const Vector3& v) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(v) : v;
  MarkDirty();
}

Quaternion Transform::rotation() const {
  return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::set_rotation(const Quaternion& q) {
  Quaternion local = parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q;
  set_localRotation(local);
}

Vector3 Transform::eulerAngles() const { return rotation().eulerAngles(); }

void Transform::set_eulerAngles(const Vector3& e) { set_rotation(Quaternion::Euler(e)); }

Vector3 Transform::lossyScale() const {
  Matrix4x4 m = localToWorldMatrix();
  m.m03 = m.m13 = m.m23 = 0.0f;
  return ScaleAlong(rotation(), m);
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
  set_rotation(q);
  set_position(p);
}

Vector3 Transform::forward() const { return rotation() * Vector3::forward(); }
Vector3 Transform::right() const { return rotation() * Vector3::right(); }
Vector3 Transform::up() const { return rotation() * Vector3::up(); }

void Transform::set_forward(const Vector3& v) { set_rotation(Quaternion::LookRotation(v)); }
void Transform::set_right(const Vector3& v) {
  set_rotation(Quaternion::FromToRotation(Vector3::right(), v));
}
void Transform::set_up(const Vector3& v) {
  set_rotation(Quaternion::FromToRotation(Vector3::up(), v));
}

// ---- Conversions ----

Vector3 Transform::TransformPoint(const Vector3& p) const {
  return localToWorldMatrix().MultiplyPoint3x4(p);
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
  return worldToLocalMatrix().MultiplyPoint3x4(p);
}

Vector3 Transform::TransformDirection(const Vector3& d) const { return rotation() * d; }

Vector3 Transform::InverseTransformDirection(const Vector3& d) const {
  return Quaternion::Inverse(rotation()) * d;
}

Vector3 Transform::TransformVector(const Vector3& v) const {
  return localToWorldMatrix().MultiplyVector(v);
}

Vector3 Transform::InverseTransformVector(const Vector3& v) const {
  return worldToLocalMatrix().MultiplyVector(v);
}

// ---- Movement ----

void Transform::Translate(const Vector3& t, Space relativeTo) {
  if (relativeTo == Space::World)
    set_position(position() + t);
  else
    set_position(position() + TransformDirection(t));
}

void Transform::Rotate(const Vector3& eulers, Space relativeTo) {
  Quaternion e = Quaternion::Euler(eulers);
  if (relativeTo == Space::Self)
    set_localRotation(localRotation_ * e);
  else
    set_rotation(e * rotation());
}

void Transform::Rotate(const Vector3& axis, float angle, Space relativeTo) {
  Quaternion r = Quaternion::AngleAxis(angle, axis);
  if (relativeTo == Space::Self)
    set_localRotation(localRotation_ * r);
  else
    set_rotation(r * rotation());
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float angle) {
  Quaternion r = Quaternion::AngleAxis(angle, axis);
  Vector3 offset = position() - point;
  set_position(point + r * offset);
  set_rotation(r * rotation());
}

void Transform::LookAt(const Vector3& worldPosition, const Vector3& worldUp) {
  Vector3 dir = worldPosition - position();
  if (dir.magnitude() < Vector3::kEpsilon) return;  // no direction to look along
  set_rotation(Quaternion::LookRotation(dir, worldUp));
}

void Transform::LookAt(const Transform& target, const Vector3& worldUp) {
  LookAt(target.position(), worldUp);
}

}  // namespace engine
