#include "engine/ui/Canvas.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/text/GlyphAtlasTexture.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {

uint64_t FrameNow() {
  Engine* e = Engine::Current();
  return e ? e->frameCount() : 0;
}

// A mask's clip expressed in its own space, narrowed by the masks around it.
struct ClipState {
  const RectMask2D* mask = nullptr;
  ClipRect clip;
};

ClipState MakeClip(const RectMask2D& mask, const ClipState* outer) {
  ClipState s;
  s.mask = &mask;
  RectTransform* rt = mask.rectTransform();
  s.clip.worldToClip = rt->worldToLocalMatrix();
  s.clip.rect = rt->rect();
  if (outer && outer->mask) {
    // The outer rectangle seen from this mask (masks of one canvas share its plane).
    Matrix4x4 outerToWorld = outer->clip.worldToClip.inverse();
    Rect o = outer->clip.rect;
    Vector3 corners[2] = {Vector3(o.xMin(), o.yMin(), 0), Vector3(o.xMax(), o.yMax(), 0)};
    Vector3 a = s.clip.worldToClip.MultiplyPoint3x4(outerToWorld.MultiplyPoint3x4(corners[0]));
    Vector3 b = s.clip.worldToClip.MultiplyPoint3x4(outerToWorld.MultiplyPoint3x4(corners[1]));
    float x0 = std::max(s.clip.rect.xMin(), std::min(a.x, b.x));
    float x1 = std::min(s.clip.rect.xMax(), std::max(a.x, b.x));
    float y0 = std::max(s.clip.rect.yMin(), std::min(a.y, b.y));
    float y1 = std::min(s.clip.rect.yMax(), std::max(a.y, b.y));
    s.clip.rect = Rect::MinMaxRect(x0, y0, std::max(x0, x1), std::max(y0, y1));
  }
  return s;
}

bool EnabledCanvas(const SceneObject* o, Canvas*& out) {
  out = o->GetComponent<Canvas>();
  return out != nullptr;
}

// Walks the graphics a drawing canvas draws, in order.
template <typename F>
void WalkGraphics(Canvas& drawing, SceneObject* obj, const ClipState* clip, F& visit) {
  if (!obj->activeInHierarchy()) return;
  Canvas* c = nullptr;
  if (EnabledCanvas(obj, c) && c != &drawing) {
    if (!c->enabled()) return;        // a disabled canvas hides its branch
    if (c->overrideSorting) return;   // draws on its own
  }
  ClipState local;
  const ClipState* current = clip;
  for (auto* m : obj->GetComponents<RectMask2D>())
    if (m->isActiveAndEnabled() && m->rectTransform()) {
      local = MakeClip(*m, current);
      current = &local;
      break;
    }
  for (auto* g : obj->GetComponents<Graphic>())
    if (g->isActiveAndEnabled()) visit(*g, current);
  for (Transform* t : obj->transform().children()) WalkGraphics(drawing, t->sceneObject(), current, visit);
}

}  // namespace

Canvas::Canvas() = default;
Canvas::~Canvas() = default;

Camera* Canvas::eventCamera() const {
  if (Camera* c = worldCamera.get()) return c;
  return Camera::main();
}

RectTransform* Canvas::rectTransform() const { return dynamic_cast<RectTransform*>(&transform()); }

bool Canvas::isRootCanvas() const {
  for (SceneObject* o = sceneObject()->parentObject(); o; o = o->parentObject())
    if (o->GetComponent<Canvas>()) return false;
  return true;
}

Canvas* Canvas::rootCanvas() const {
  Canvas* root = const_cast<Canvas*>(this);
  for (SceneObject* o = sceneObject()->parentObject(); o; o = o->parentObject())
    if (auto* c = o->GetComponent<Canvas>()) root = c;
  return root;
}

Canvas* Canvas::drawingCanvas() const {
  for (SceneObject* o = sceneObject(); o; o = o->parentObject())
    if (auto* c = o->GetComponent<Canvas>())
      if (c->overrideSorting || c->isRootCanvas()) return c;
  return const_cast<Canvas*>(this);
}

int Canvas::sortingOrder() const {
  if (overrideSorting || isRootCanvas()) return sortingOrder_;
  return drawingCanvas()->sortingOrder();
}

void Canvas::UpdateCanvas() {
  RectTransform* rt = rectTransform();
  if (rt) {
    rt->ForceUpdateRectTransforms();
    LayoutRebuilder::RebuildTree(*rt);
  }
  // Number the graphics of this canvas and of the nested ones that draw alone.
  std::vector<Canvas*> drawing = {this};
  for (Canvas* c : GetComponentsInChildren<Canvas>(false))
    if (c != this && c->overrideSorting && c->enabled()) drawing.push_back(c);
  for (Graphic* g : GetComponentsInChildren<Graphic>(true)) g->depth_ = -1;
  for (Canvas* d : drawing) {
    int depth = 0;
    auto visit = [&](Graphic& g, const ClipState*) { g.depth_ = depth++; };
    WalkGraphics(*d, d->sceneObject(), nullptr, visit);
    d->lastUpdateFrame_ = FrameNow();
    d->updatedOnce_ = true;
  }
  lastUpdateFrame_ = FrameNow();
  updatedOnce_ = true;
}

void Canvas::EnsureUpdated() {
  Canvas* root = rootCanvas();
  if (!root->updatedOnce_) root->UpdateCanvas();
}

void Canvas::ForceUpdateCanvases() {
  Engine* e = Engine::Current();
  if (!e) return;
  for (Canvas* c : e->scene().FindObjectsOfType<Canvas>())
    if (c->enabled() && c->isRootCanvas()) c->UpdateCanvas();
}

void Canvas::LateUpdate() {
  if (isRootCanvas()) UpdateCanvas();
}

std::vector<UiBatch> Canvas::BuildBatches() {
  std::vector<UiBatch> batches;
  RectTransform* self = rectTransform();
  Matrix4x4 worldToCanvas = self ? self->worldToLocalMatrix() : transform().worldToLocalMatrix();
  VertexHelper vh;
  const RectMask2D* lastMask = nullptr;
  auto visit = [&](Graphic& g, const ClipState* clip) {
    vh.Clear();
    g.OnPopulateMesh(vh);
    if (vh.indices().empty()) return;
    std::shared_ptr<Texture2D> tex = g.mainTexture();
    const RectMask2D* mask = clip ? clip->mask : nullptr;
    if (batches.empty() || batches.back().texture != tex || mask != lastMask) {
      batches.push_back({});
      batches.back().texture = tex;
      if (clip) batches.back().clip = clip->clip;
      lastMask = mask;
    }
    UiBatch& b = batches.back();
    b.graphics.push_back(&g);
    Matrix4x4 toCanvas = worldToCanvas * g.transform().localToWorldMatrix();
    Color tint = g.tint();
    float alpha = CanvasGroup::EffectiveAlpha(g.sceneObject());
    int base = static_cast<int>(b.vertices.size());
    for (const UIVertex& v : vh.vertices()) {
      UIVertex out = v;
      out.position = toCanvas.MultiplyPoint3x4(v.position);
      out.color = Color(v.color.r * tint.r, v.color.g * tint.g, v.color.b * tint.b, v.color.a * tint.a * alpha);
      b.vertices.push_back(out);
    }
    for (int i : vh.indices()) b.indices.push_back(base + i);
  };
  WalkGraphics(*this, sceneObject(), nullptr, visit);
  GlyphAtlasTexture::Sync();  // texts may have added glyphs
  return batches;
}

void Canvas::CollectDraws(const DrawContext& context, std::vector<DrawItem>& out) {
  if (!isRootCanvas() && !overrideSorting) return;  // drawn by the canvas above
  uint64_t frame = FrameNow();
  if (builtFrame_ != frame) {
    builtFrame_ = frame;
    if (!updatedOnce_) rootCanvas()->UpdateCanvas();
    lastBatches_ = BuildBatches();
    slots_.resize(lastBatches_.size());
    for (size_t i = 0; i < lastBatches_.size(); ++i) {
      UiBatch& b = lastBatches_[i];
      Slot& s = slots_[i];
      if (!s.mesh) {
        s.mesh = std::make_shared<Mesh>();
        s.mesh->name = "Canvas " + sceneObject()->name;
      }
      if (!s.material) {
        s.material = std::make_shared<Material>("UI/Default");
        s.material->name = "UI";
      }
      std::vector<Vector3> pos;
      std::vector<Vector2> uv;
      std::vector<Color> col;
      pos.reserve(b.vertices.size());
      for (auto& v : b.vertices) {
        pos.push_back(v.position);
        uv.push_back(v.uv);
        col.push_back(v.color);
      }
      bool same = s.mesh->vertices().size() == pos.size() && s.mesh->GetTriangles(0) == b.indices;
      if (same)
        for (size_t k = 0; k < pos.size() && same; ++k)
          same = s.mesh->vertices()[k] == pos[k] && s.mesh->uv()[k] == uv[k] && s.mesh->colors()[k] == col[k];
      if (!same) {
        s.mesh->Clear();
        s.mesh->set_vertices(std::move(pos));
        s.mesh->set_uv(std::move(uv));
        s.mesh->set_colors(std::move(col));
        s.mesh->set_triangles(b.indices);
        s.mesh->RecalculateBounds();
      }
      if (s.material->mainTexture() != b.texture) s.material->set_mainTexture(b.texture);
      b.graphics.clear();  // no pointers kept past this frame
    }
  }
  float distance = Vector3::Distance(context.cameraPosition, transform().position());
  Matrix4x4 toWorld = transform().localToWorldMatrix();
  for (size_t i = 0; i < lastBatches_.size(); ++i) {
    DrawItem d;
    d.mesh = slots_[i].mesh;
    d.material = slots_[i].material;
    d.localToWorld = toWorld;
    d.sortingOrder = sortingOrder();
    d.sortDistance = distance;
    d.cull = CullMode::Off;
    d.clip = lastBatches_[i].clip;
    out.push_back(std::move(d));
  }
}

}  // namespace engine
