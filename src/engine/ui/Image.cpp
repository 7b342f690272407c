/*
 * Builds the meshes for pictures drawn over a UI rectangle, either from a sprite or from a bare
 * texture. OnPopulateMesh takes the rectangle, optionally narrows it to the sprite's aspect, then
 * emits a full quad, a cropped quad or a triangle fan, depending on the fill. The helpers at the
 * top serve the fan: they find where a ray meets the border, which corners lie inside the sweep
 * and which UV belongs to a point. WriteMeshKey has to follow OnPopulateMesh, since a value that
 * shapes the mesh but is absent from the key would leave a change unnoticed.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Sprite.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;

// Maps p linearly from r into uv, so a partial shape shows a cropped picture, not a squeezed one.
// A zero width or height gives fraction 0 instead of a division by zero.
Vector2 UvAt(const Rect& r, const Rect& uv, const Vector2& p) {
  float u = r.width != 0 ? (p.x - r.x) / r.width : 0;
  float v = r.height != 0 ? (p.y - r.y) / r.height : 0;
  return {uv.x + u * uv.width, uv.y + v * uv.height};
}

// Where the ray from c at angle deg leaves the rectangle.
Vector2 Exit(const Rect& r, const Vector2& c, float deg) {
  float a = deg * kPi / 180.0f;
  Vector2 d(std::cos(a), std::sin(a));
  float best = 1e30f;
  const float eps = 1e-4f;
  // Keeps the smallest t whose point lies on the rectangle. Values up to eps are refused because c
  // often sits on a side itself, and that side would answer with t = 0. From the lower left corner
  // of a 200 x 100 rectangle at 45 degrees, the right side gives (200, 200), which is outside, and
  // the top gives (100, 100), which is kept.
  auto test = [&](float t) {
    if (t <= eps || t >= best) return;
    Vector2 p = c + d * t;
    float tol = 1e-3f * std::max(1.0f, std::max(r.width, r.height));
    if (p.x >= r.xMin() - tol && p.x <= r.xMax() + tol && p.y >= r.yMin() - tol && p.y <= r.yMax() + tol) best = t;
  };
  if (std::abs(d.x) > 1e-6f) {
    test((r.xMin() - c.x) / d.x);
    test((r.xMax() - c.x) / d.x);
  }
  if (std::abs(d.y) > 1e-6f) {
    test((r.yMin() - c.y) / d.y);
    test((r.yMax() - c.y) / d.y);
  }
  // No side was hit, so c itself is returned and the fan gets a triangle without area.
  if (best >= 1e30f) return c;
  Vector2 p = c + d * best;
  return {std::clamp(p.x, r.xMin(), r.xMax()), std::clamp(p.y, r.yMin(), r.yMax())};
}

float Wrap360(float a) {
  // fmod keeps the sign of its argument, so -90 stays -90 here and becomes 270 on the next line.
  a = std::fmod(a, 360.0f);
  return a < 0 ? a + 360.0f : a;
}

// A pie of the rectangle seen from c, from startDeg over sweepDeg (negative: clockwise).
void FillRadial(VertexHelper& vh, const Rect& r, const Rect& uv, const Color& color, const Vector2& c, float startDeg,
                float sweepDeg) {
  float span = std::abs(sweepDeg);
  if (span < 1e-3f) return;
  std::vector<Vector2> pts;
  pts.push_back(Exit(r, c, startDeg));
  struct Corner {
    float offset;
    Vector2 p;
  };
  std::vector<Corner> corners;
  for (Vector2 k : {r.min(), Vector2(r.xMin(), r.yMax()), r.max(), Vector2(r.xMax(), r.yMin())}) {
    // A corner that coincides with c has no direction, so it can't be ordered by angle.
    if (Vector2::Distance(k, c) < 1e-4f) continue;
    float a = std::atan2(k.y - c.y, k.x - c.x) * 180.0f / kPi;
    // The offset is measured in the direction of the sweep. In a square seen from its centre, with
    // start -90 and sweep -180, the lower left corner (-135) gets 45 and the upper left (135) gets
    // 135; the right-hand corners get 225 and 315 and drop out. The margins keep a corner from
    // repeating the start or end point.
    float off = sweepDeg < 0 ? Wrap360(startDeg - a) : Wrap360(a - startDeg);
    if (off > 1e-3f && off < span - 1e-3f) corners.push_back({off, k});
  }
  std::sort(corners.begin(), corners.end(), [](const Corner& a, const Corner& b) { return a.offset < b.offset; });
  for (auto& k : corners) pts.push_back(k.p);
  pts.push_back(Exit(r, c, startDeg + sweepDeg));
  int center = vh.AddVert(Vector3(c.x, c.y, 0), color, UvAt(r, uv, c));
  int prev = vh.AddVert(Vector3(pts[0].x, pts[0].y, 0), color, UvAt(r, uv, pts[0]));
  for (size_t i = 1; i < pts.size(); ++i) {
    int cur = vh.AddVert(Vector3(pts[i].x, pts[i].y, 0), color, UvAt(r, uv, pts[i]));
    // The winding follows the sweep, so clockwise and counter-clockwise fills produce opposite
    // triangle orders.
    vh.AddTriangle(center, prev, cur);
    prev = cur;
  }
}

}  // namespace

// NaN is handled apart because std::clamp would let it through.
void Image::set_fillAmount(float v) { fillAmount_ = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

std::shared_ptr<Texture2D> Image::mainTexture() const {
  auto s = activeSprite();
  return s ? s->texture() : nullptr;
}

float Image::preferredWidth() const {
  auto s = activeSprite();
  // A sprite 64 pixels wide gives 64 at 100 pixels per unit and 128 at 50.
  return s ? s->rect().width * 100.0f / s->pixelsPerUnit() : 0.0f;
}

float Image::preferredHeight() const {
  auto s = activeSprite();
  return s ? s->rect().height * 100.0f / s->pixelsPerUnit() : 0.0f;
}

void Image::SetNativeSize() {
  RectTransform* rt = rectTransform();
  if (!rt || !activeSprite()) return;
  // The anchors are brought together first, so that sizeDelta stands for the size itself and not
  // for a difference from the anchor span.
  rt->set_anchorMax(rt->anchorMin());
  rt->set_sizeDelta(Vector2(preferredWidth(), preferredHeight()));
}

void Image::WriteMeshKey(MeshKey& key) const {
  Graphic::WriteMeshKey(key);
  auto s = activeSprite();
  key.Put(s.get());
  if (s) {
    // The rectangles go in beside the pointer, so a change inside the same sprite object also
    // changes the key.
    key.Put(s->textureRect());
    key.Put(s->rect());
  }
  key.Put(type);
  key.Put(preserveAspect);
  key.Put(fillMethod);
  key.Put(fillAmount_);
  key.Put(fillClockwise);
  key.Put(fillOrigin);
  // The pivot matters to the mesh because it splits the space left over by preserveAspect.
  if (RectTransform* rt = rectTransform()) key.Put(rt->pivot());
}

void Image::OnPopulateMesh(VertexHelper& vh) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  Rect r = rt->rect();
  auto s = activeSprite();
  Rect uv = s ? s->textureRect() : Rect(0, 0, 1, 1);
  // Shrinks one side to match the sprite and shares the spare space by the pivot. A 200 x 100
  // sprite in a 100 x 100 rectangle gets height 50, and pivot 0.5 leaves 25 below and 25 above.
  // The height tests keep both divisions defined.
  if (s && preserveAspect && s->rect().height > 0 && r.height > 0) {
    float spriteAspect = s->rect().width / s->rect().height;
    float rectAspect = r.width / r.height;
    if (spriteAspect > rectAspect) {
      float h = r.width / spriteAspect;
      r = Rect(r.x, r.y + (r.height - h) * rt->pivot().y, r.width, h);
    } else {
      float w = r.height * spriteAspect;
      r = Rect(r.x + (r.width - w) * rt->pivot().x, r.y, w, r.height);
    }
  }
  Color c = color();
  if (type != Type::Filled || fillAmount_ >= 1.0f) {
    vh.AddQuad(r.min(), r.max(), uv.min(), uv.max(), c);
    return;
  }
  if (fillAmount_ <= 0) return;
  float f = fillAmount_;
  switch (fillMethod) {
    // Rectangle and UV are cut by the same fraction. At 0.25 from the right, a 200 wide rectangle
    // keeps its last 50 and the last quarter of the UV. An origin other than Right counts as Left.
    case FillMethod::Horizontal: {
      Rect part = r;
      Rect uvPart = uv;
      part.width = r.width * f;
      uvPart.width = uv.width * f;
      if (fillOrigin == static_cast<int>(OriginHorizontal::Right)) {
        part.x = r.xMax() - part.width;
        uvPart.x = uv.xMax() - uvPart.width;
      }
      vh.AddQuad(part.min(), part.max(), uvPart.min(), uvPart.max(), c);
      return;
    }
    case FillMethod::Vertical: {
      Rect part = r;
      Rect uvPart = uv;
      part.height = r.height * f;
      uvPart.height = uv.height * f;
      if (fillOrigin == static_cast<int>(OriginVertical::Top)) {
        part.y = r.yMax() - part.height;
        uvPart.y = uv.yMax() - uvPart.height;
      }
      vh.AddQuad(part.min(), part.max(), uvPart.min(), uvPart.max(), c);
      return;
    }
    case FillMethod::Radial90: {
      // Indexed like Origin90, as is corner below: the angle points from that corner into the
      // rectangle. Bottom left clockwise starts at 45 + 45 = 90, along the left side, and sweeps
      // down towards 0. The clamp is needed since fillOrigin is a plain int shared by the methods.
      static const float bisector[4] = {45, -45, -135, 135};
      int o = std::clamp(fillOrigin, 0, 3);
      Vector2 corner[4] = {r.min(), Vector2(r.xMin(), r.yMax()), r.max(), Vector2(r.xMax(), r.yMin())};
      float dir = fillClockwise ? 1.0f : -1.0f;
      FillRadial(vh, r, uv, c, corner[o], bisector[o] + 45 * dir, -dir * 90 * f);
      return;
    }
    case FillMethod::Radial180: {
      // Indexed like Origin180: the direction from the middle of the side inwards. Bottom
      // clockwise starts at 180 and passes 90 on its way to 0.
      static const float inward[4] = {90, 0, -90, 180};
      int o = std::clamp(fillOrigin, 0, 3);
      Vector2 mid[4] = {Vector2(r.center().x, r.yMin()), Vector2(r.xMin(), r.center().y), Vector2(r.center().x, r.yMax()),
                        Vector2(r.xMax(), r.center().y)};
      float dir = fillClockwise ? 1.0f : -1.0f;
      FillRadial(vh, r, uv, c, mid[o], inward[o] + 90 * dir, -dir * 180 * f);
      return;
    }
    case FillMethod::Radial360: {
      // Indexed like Origin360, whose order differs from Origin180: here 1 is right and 3 is left.
      static const float start[4] = {-90, 0, 90, 180};
      int o = std::clamp(fillOrigin, 0, 3);
      float dir = fillClockwise ? 1.0f : -1.0f;
      FillRadial(vh, r, uv, c, r.center(), start[o], -dir * 360 * f);
      return;
    }
  }
}

void RawImage::WriteMeshKey(MeshKey& key) const {
  Graphic::WriteMeshKey(key);
  key.Put(uvRect);
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  Rect r = rt->rect();
  vh.AddQuad(r.min(), r.max(), uvRect.min(), uvRect.max(), color());
}

}  // namespace engine
