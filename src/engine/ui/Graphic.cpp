/*
 * Supplies the shared parts of a drawable: the quad builder, the cached rectangle lookup, the tint
 * fade and the default mesh with its key. The tint is not stepped each frame but computed from the
 * clock when asked for, and it stays out of the mesh key, so a fade does not change the key.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
double Clock(bool realtime) {
  Engine* e = Engine::Current();
  if (!e) return 0;
  return realtime ? e->unscaledTime() : e->time();
}
}  // namespace

void VertexHelper::AddQuad(const Vector2& mn, const Vector2& mx, const Vector2& uvMin, const Vector2& uvMax,
                           const Color& c) {
  // Indices start from the returned i, so quads can be appended: with four vertices already
  // present the triangles are 4,5,6 and 6,7,4.
  int i = AddVert(Vector3(mn.x, mn.y, 0), c, uvMin);
  AddVert(Vector3(mn.x, mx.y, 0), c, Vector2(uvMin.x, uvMax.y));
  AddVert(Vector3(mx.x, mx.y, 0), c, uvMax);
  AddVert(Vector3(mx.x, mn.y, 0), c, Vector2(uvMax.x, uvMin.y));
  AddTriangle(i, i + 1, i + 2);
  AddTriangle(i + 2, i + 3, i);
}

RectTransform* Graphic::rectTransform() const {
  // Asked for every graphic every frame: the cast is redone only when the transform was replaced
  // (a replacement is made before the old one goes, so it never has the old address).
  Transform* t = &transform();
  if (t != rectFor_) {
    rectFor_ = t;
    rect_ = dynamic_cast<RectTransform*>(t);
  }
  return rect_;
}

Canvas* Graphic::canvas() const { return GetComponentInParent<Canvas>(true); }

Color Graphic::tint() const {
  // A zero duration means the target applies at once, and it also avoids the division below.
  if (tintDuration_ <= 0) return tintTo_;
  float t = static_cast<float>((Clock(tintRealtime_) - tintStart_) / tintDuration_);
  return Color::Lerp(tintFrom_, tintTo_, std::clamp(t, 0.0f, 1.0f));
}

void Graphic::CrossFadeColor(const Color& target, float duration, bool ignoreTimeScale, bool useAlpha) {
  // Starting from the colour shown now lets a new fade interrupt a running one without a jump.
  Color now = tint();
  Color to = useAlpha ? target : Color(target.r, target.g, target.b, now.a);
  if (to == tintTo_ && (tintDuration_ <= 0 || now == tintTo_)) return;
  tintFrom_ = now;
  tintTo_ = to;
  tintRealtime_ = ignoreTimeScale;
  tintStart_ = Clock(ignoreTimeScale);
  tintDuration_ = std::max(duration, 0.0f);
}

void Graphic::WriteMeshKey(MeshKey& key) const {
  RectTransform* rt = rectTransform();
  key.Put(rt != nullptr);
  if (rt) key.Put(rt->rect());
  key.Put(color_);
  // Raising the serial changes the key even when rectangle and colour are equal, which is how the
  // dirty setters force a rebuild.
  key.Put(dirtySerial_);
}

void Graphic::OnEnable() { Canvas::MarkStructureDirty(sceneObject()); }
void Graphic::OnDisable() { Canvas::MarkStructureDirty(sceneObject()); }

void Graphic::OnPopulateMesh(VertexHelper& vh) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  Rect r = rt->rect();
  vh.AddQuad(r.min(), r.max(), Vector2(0, 0), Vector2(1, 1), color_);
}

}  // namespace engine
