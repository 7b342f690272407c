/*
 * Keeps localPosition and anchoredPosition in step while anchors, pivot or size change. Sync takes
 * in positions written through Transform by comparing localPosition with applied_, the value
 * written last; Apply goes the other way and writes localPosition from anchored_. Sync has to run
 * before Apply, or such a write would be lost. Size changes go through ChangeRect, which passes
 * them down to RectTransform children while rectangles keep changing.
 */
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
Vector2 Lerp2(const Vector2& a, const Vector2& b, const Vector2& t) {
  return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y};
}
// Exact comparison, so Sync notices even a tiny move made through Transform.
bool Same(const Vector2& a, const Vector2& b) { return a.x == b.x && a.y == b.y; }
}  // namespace

RectTransform::RectTransform() = default;

RectTransform* RectTransform::parentRect() const {
  Transform* p = parent();
  if (!p) return nullptr;
  // A destroyed parent's address may come back as another object: its life tells them apart.
  if (p != cachedParent_ || !cachedParentLife_ || !cachedParentLife_->alive) {
    cachedParent_ = p;
    cachedParentLife_ = p->life();
    // A null result is cached too, so a plain Transform parent is cast only once.
    cachedParentRect_ = dynamic_cast<RectTransform*>(p);
  }
  return cachedParentRect_;
}

Vector2 RectTransform::ParentSize() const {
  RectTransform* p = parentRect();
  return p ? p->size() : Vector2::zero();
}

Rect RectTransform::rect() const {
  Vector2 ps = ParentSize();
  Vector2 size = Vector2::Scale(ps, anchorMax_ - anchorMin_) + sizeDelta_;
  return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

Vector2 RectTransform::AnchorReference() const {
  RectTransform* p = parentRect();
  if (!p) return Vector2::zero();
  Rect pr = p->rect();
  // Each axis uses its own pivot: for a parent 200 wide with xMin -100, anchors 0 to 1 and pivot
  // 0.25 give -100 + 200 * 0.25 = -50.
  return pr.min() + Vector2::Scale(pr.size(), Lerp2(anchorMin_, anchorMax_, pivot_));
}

void RectTransform::Sync() const {
  Vector3 lp = localPosition();
  Vector2 cur(lp.x, lp.y);
  auto* self = const_cast<RectTransform*>(this);
  if (!synced_) {
    synced_ = true;
    appliedParent_ = parent();
    // On first use, a zero position counts as not placed yet and moves to the anchors; any other
    // position is kept and anchored_ derived from it.
    if (cur == Vector2::zero()) {
      anchored_ = Vector2::zero();
      self->Apply();
    } else {
      anchored_ = cur - AnchorReference();
      applied_ = cur;
    }
    return;
  }
  if (!Same(cur, applied_)) {  // written through Transform
    anchored_ = cur - AnchorReference();
    applied_ = cur;
    appliedParent_ = parent();
    return;
  }
  if (parent() != appliedParent_) self->Apply();  // re-parented keeping local values
}

void RectTransform::Apply() {
  synced_ = true;
  appliedParent_ = parent();
  applied_ = AnchorReference() + anchored_;
  Vector3 lp = localPosition();
  if (lp.x != applied_.x || lp.y != applied_.y) set_localPosition(Vector3(applied_.x, applied_.y, lp.z));
}

template <typename F>
void RectTransform::ChangeRect(F mutate) {
  // Pending position writes, here and in the children, must become anchored positions against the
  // old rectangle; after mutate they would be measured from the new one.
  Sync();
  for (Transform* c : children())
    if (auto* rt = dynamic_cast<RectTransform*>(c)) rt->Sync();
  Rect before = rect();
  mutate();
  Apply();
  ++version_;
  lastRect_ = rect();
  if (before != lastRect_)
    for (Transform* c : children())
      if (auto* rt = dynamic_cast<RectTransform*>(c)) rt->ParentRectChanged();
}

void RectTransform::ParentRectChanged() {
  for (Transform* c : children())
    if (auto* rt = dynamic_cast<RectTransform*>(c)) rt->Sync();
  Sync();
  Apply();
  ++version_;
  // Only a stretched axis makes this rectangle follow the parent's; children follow this one.
  Rect now = rect();
  // rect() is computed from the parent's current size, so the old value survives only in
  // lastRect_. A child of fixed size and pivot ends the descent here.
  bool changed = now != lastRect_;
  lastRect_ = now;
  if (changed)
    for (Transform* c : children())
      if (auto* rt = dynamic_cast<RectTransform*>(c)) rt->ParentRectChanged();
}

void RectTransform::ForceUpdateRectTransforms() {
  Sync();
  Apply();
  for (Transform* c : children())
    if (auto* rt = dynamic_cast<RectTransform*>(c)) rt->ForceUpdateRectTransforms();
}

void RectTransform::set_anchorMin(const Vector2& v) {
  if (Same(v, anchorMin_)) return;
  ChangeRect([&] { anchorMin_ = v; });
}
void RectTransform::set_anchorMax(const Vector2& v) {
  if (Same(v, anchorMax_)) return;
  ChangeRect([&] { anchorMax_ = v; });
}
void RectTransform::set_pivot(const Vector2& v) {
  if (Same(v, pivot_)) return;
  ChangeRect([&] { pivot_ = v; });
}
void RectTransform::set_sizeDelta(const Vector2& v) {
  if (Same(v, sizeDelta_)) return;
  ChangeRect([&] { sizeDelta_ = v; });
}

Vector2 RectTransform::anchoredPosition() const {
  Sync();
  return anchored_;
}

void RectTransform::set_anchoredPosition(const Vector2& v) {
  Sync();
  anchored_ = v;
  Apply();
  ++version_;
}

Vector3 RectTransform::anchoredPosition3D() const {
  Vector2 a = anchoredPosition();
  return {a.x, a.y, localPosition().z};
}

void RectTransform::set_anchoredPosition3D(const Vector3& v) {
  Vector3 lp = localPosition();
  // Keeps the current x and y, so the Sync in set_anchoredPosition does not mistake this for a
  // move.
  set_localPosition(Vector3(lp.x, lp.y, v.z));
  set_anchoredPosition(Vector2(v.x, v.y));
}

Vector2 RectTransform::offsetMin() const { return anchoredPosition() - Vector2::Scale(sizeDelta_, pivot_); }

Vector2 RectTransform::offsetMax() const {
  return anchoredPosition() + Vector2::Scale(sizeDelta_, Vector2::one() - pivot_);
}

void RectTransform::set_offsetMin(const Vector2& v) {
  Vector2 offset = v - offsetMin();
  // Moving the pivot point by its share of the offset keeps offsetMax in place. With size 100,
  // pivot 0.5 and position 0, raising offsetMin from -50 to -30 gives position 10 and size 80, so
  // offsetMax stays 50.
  Vector2 ap = anchoredPosition() + Vector2::Scale(offset, Vector2::one() - pivot_);
  ChangeRect([&] { sizeDelta_ -= offset; });
  set_anchoredPosition(ap);
}

void RectTransform::set_offsetMax(const Vector2& v) {
  Vector2 offset = v - offsetMax();
  Vector2 ap = anchoredPosition() + Vector2::Scale(offset, pivot_);
  ChangeRect([&] { sizeDelta_ += offset; });
  set_anchoredPosition(ap);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float s) {
  int i = static_cast<int>(axis);
  Vector2 sd = sizeDelta_;
  // Takes off the part the anchors supply: 150 wide in a parent of 200 with anchors 0 to 1 needs a
  // sizeDelta of -50.
  sd[i] = s - ParentSize()[i] * (anchorMax_[i] - anchorMin_[i]);
  set_sizeDelta(sd);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float s) {
  int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
  bool end = edge == Edge::Top || edge == Edge::Right;
  float anchor = end ? 1.0f : 0.0f;
  Vector2 ap = anchoredPosition();
  Vector2 amin = anchorMin_, amax = anchorMax_, sd = sizeDelta_;
  amin[axis] = anchor;
  amax[axis] = anchor;
  sd[axis] = s;
  // The position is that of the pivot, measured inward from the edge: inset 10, size 100 and pivot
  // 0.5 give 60 from the left or -60 from the right.
  ap[axis] = end ? -inset - s * (1 - pivot_[axis]) : inset + s * pivot_[axis];
  if (!Same(amin, anchorMin_) || !Same(amax, anchorMax_) || !Same(sd, sizeDelta_))
    ChangeRect([&] {
      anchorMin_ = amin;
      anchorMax_ = amax;
      sizeDelta_ = sd;
    });
  set_anchoredPosition(ap);
}

void RectTransform::Stretch() {
  ChangeRect([&] {
    anchorMin_ = Vector2::zero();
    anchorMax_ = Vector2::one();
    sizeDelta_ = Vector2::zero();
  });
  // ChangeRect keeps the anchored position, so an earlier offset has to be cleared separately.
  set_anchoredPosition(Vector2::zero());
}

void RectTransform::GetLocalCorners(Vector3 corners[4]) const {
  Rect r = rect();
  corners[0] = Vector3(r.xMin(), r.yMin(), 0);
  corners[1] = Vector3(r.xMin(), r.yMax(), 0);
  corners[2] = Vector3(r.xMax(), r.yMax(), 0);
  corners[3] = Vector3(r.xMax(), r.yMin(), 0);
}

void RectTransform::GetWorldCorners(Vector3 corners[4]) const {
  // Sync may still move this object, so it comes before TransformPoint.
  Sync();
  GetLocalCorners(corners);
  for (int i = 0; i < 4; ++i) corners[i] = TransformPoint(corners[i]);
}

}  // namespace engine
