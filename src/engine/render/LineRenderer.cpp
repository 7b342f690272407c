/*
 * Turns a list of points into a camera-facing triangle strip and hands it to the draw list as one
 * item. CollectDraws packs the strip's inputs into a byte key and rebuilds the cached mesh only
 * when that key differs from the last one. Mesh and bounds both start from WorldPoints, so
 * local-space points and closed loops are handled in one place.
 */
#include "engine/render/LineRenderer.h"

#include "engine/core/SceneObject.h"

namespace engine {

LineRenderer::LineRenderer() {
  set_sharedMaterial(std::make_shared<Material>("Morvel/Line"));
  colorGradient.SetKeys({{Color::white(), 0}, {Color::white(), 1}}, {{1, 0}, {1, 1}});
}

void LineRenderer::set_positionCount(int n) { positions_.resize(static_cast<size_t>(std::max(0, n))); }

void LineRenderer::SetPosition(int i, const Vector3& p) {
  if (i >= 0 && i < positionCount()) positions_[static_cast<size_t>(i)] = p;
}

Vector3 LineRenderer::GetPosition(int i) const {
  return i >= 0 && i < positionCount() ? positions_[static_cast<size_t>(i)] : Vector3::zero();
}

void LineRenderer::SetPositions(const std::vector<Vector3>& points) { positions_ = points; }

void LineRenderer::set_startColor(const Color& c) {
  // The other end is read before SetKeys replaces the gradient. The result has just two colour and
  // two alpha keys, so any keys between them are lost.
  Color e = endColor();
  colorGradient.SetKeys({{c, 0}, {e, 1}}, {{c.a, 0}, {e.a, 1}});
}

void LineRenderer::set_endColor(const Color& c) {
  Color s = startColor();
  colorGradient.SetKeys({{s, 0}, {c, 1}}, {{s.a, 0}, {c.a, 1}});
}

std::vector<Vector3> LineRenderer::WorldPoints() const {
  std::vector<Vector3> pts = positions_;
  if (!useWorldSpace)
    for (auto& p : pts) p = transform().TransformPoint(p);
  // A loop is closed by repeating the first point, which adds the last segment; two points stay a
  // plain line.
  if (loop && pts.size() > 2) pts.push_back(pts.front());
  return pts;
}

Bounds LineRenderer::bounds() const {
  auto pts = WorldPoints();
  if (pts.empty()) return Bounds(transform().position(), Vector3::zero());
  Bounds b(pts[0], Vector3::zero());
  for (auto& p : pts) b.Encapsulate(p);
  // The points alone have no thickness, so the box is grown by the larger end width.
  b.Expand(std::max(startWidth, endWidth) * widthMultiplier);
  return b;
}

void LineRenderer::BuildMesh(const Vector3& viewPoint, Mesh& mesh) const {
  mesh.Clear();
  auto pts = WorldPoints();
  if (pts.size() < 2) return;
  std::vector<float> along(pts.size(), 0.0f);
  for (size_t i = 1; i < pts.size(); ++i) along[i] = along[i - 1] + Vector3::Distance(pts[i - 1], pts[i]);
  float total = along.back();
  std::vector<Vector3> v;
  std::vector<Color> c;
  std::vector<Vector2> uv;
  std::vector<int> t;
  for (size_t i = 0; i < pts.size(); ++i) {
    // Colour and width follow distance, not point index: points at 0, 1 and 4 along a line give f
    // = 0, 0.25 and 1. If all points coincide the length is 0, and the index is used to avoid
    // dividing by it.
    float f = total > 0 ? along[i] / total : static_cast<float>(i) / (pts.size() - 1);
    // An inner point uses the direction from its previous to its next neighbour, so both segments
    // share one edge at the corner; an end point uses its single segment.
    Vector3 tangent = (i + 1 < pts.size() ? pts[i + 1] : pts[i]) - (i > 0 ? pts[i - 1] : pts[i]);
    Vector3 toView = viewPoint - pts[i];
    Vector3 side = Vector3::Cross(tangent, toView).normalized();
    // The cross product vanishes where the line runs straight at the viewer or neighbours
    // coincide. World up is tried next, then a fixed direction, so the strip keeps its width.
    if (side == Vector3::zero()) side = Vector3::Cross(tangent, Vector3::up()).normalized();
    if (side == Vector3::zero()) side = Vector3::right();
    float w = (startWidth + (endWidth - startWidth) * f) * widthMultiplier * 0.5f;
    v.push_back(pts[i] - side * w);
    v.push_back(pts[i] + side * w);
    Color col = colorGradient.Evaluate(f);
    c.push_back(col);
    c.push_back(col);
    uv.push_back({f, 0});
    uv.push_back({f, 1});
    if (i > 0) {
      int a = static_cast<int>(2 * (i - 1));
      // Each point owns two vertices, so point 1 adds triangles 0, 1, 2 and 1, 3, 2 between pairs
      // 0-1 and 2-3.
      t.insert(t.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
    }
  }
  // Vertices go first, because the other setters check their input against the vertex count.
  mesh.set_vertices(std::move(v));
  mesh.set_colors(std::move(c));
  mesh.set_uv(std::move(uv));
  mesh.set_triangles(std::move(t));
}

// A new field that affects BuildMesh must be added here too, or changing it would leave the old
// strip on screen.
std::string LineRenderer::BuildKey(const Vector3& viewPoint) const {
  std::string key;
  auto put = [&key](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(viewPoint);
  put(useWorldSpace);
  put(loop);
  put(startWidth);
  put(endWidth);
  put(widthMultiplier);
  put(colorGradient.mode);
  for (const auto& k : colorGradient.colorKeys()) {
    put(k.color);
    put(k.time);
  }
  put(-1.0f);
  for (const auto& k : colorGradient.alphaKeys()) {
    put(k.alpha);
    put(k.time);
  }
  if (!useWorldSpace) put(transform().localToWorldMatrix());
  key.append(reinterpret_cast<const char*>(positions_.data()), positions_.size() * sizeof(Vector3));
  return key;
}

void LineRenderer::CollectDraws(const DrawContext& ctx, std::vector<DrawItem>& out) {
  if (positions_.size() < 2 || materials_.empty() || !materials_[0]) return;
  if (!strip_) {
    strip_ = std::make_shared<Mesh>();
    strip_->name = "Line";
  }
  std::string key = BuildKey(ctx.cameraPosition);
  if (key != stripKey_) {
    BuildMesh(ctx.cameraPosition, *strip_);
    stripKey_ = std::move(key);
  }
  DrawItem d;
  d.mesh = strip_;
  d.material = materials_[0];
  d.sortingOrder = sortingOrder;
  d.cull = CullMode::Off;
  // The vertices are already in world space, so the mesh bounds serve as world bounds.
  d.worldBounds = strip_->bounds();
  out.push_back(std::move(d));
}

}  // namespace engine
