/*
 * Keeps a flat list of the graphics a canvas draws and turns it into batched meshes for the
 * renderer. UpdateCanvas validates the structure, runs layout and numbers the graphics;
 * CollectDraws tests visibility, refreshes the entries and rebuilds meshes when something changed.
 * The structure has three linked parts: shape_ is the tree in pre-order, entries_ holds the
 * graphics in draw order with their index into shape_, and masks_ holds the clips that entries
 * name by slot. A changed tree is spliced in when one run of nodes covers the change, and read in
 * full otherwise. Frame numbers and a global epoch tell when a cached reading is stale.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/text/GlyphAtlasTexture.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {

// Bumped when masks, groups or canvases are enabled or disabled anywhere.
uint64_t g_structureEpoch = 1;

// Gives 0 without an engine. ResolveChain and ValidateStructureThisFrame take 0 as no frame at all
// and do not reuse a reading made under it.
uint64_t FrameNow() {
  Engine* e = Engine::Current();
  return e ? e->frameCount() : 0;
}

// A mask's clip expressed in its own space, narrowed by the masks around it.
struct ClipState {
  const RectMask2D* mask = nullptr;
  ClipRect clip;
};

// Intersects the mask's rectangle with the outer clip in the mask's own space. Two opposite
// corners of the outer rectangle go to world and then to this space, and min and max put them in
// order again in case a scale flipped them. A mask from 0 to 100 inside an outer clip seen as 60
// to 200 gives 60 to 100.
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
    // Rectangles that do not meet give an empty clip instead of a negative size: 0 to 100 against
    // 150 to 200 has x0 = 150 and x1 = 100, and becomes 150 to 150.
    s.clip.rect = Rect::MinMaxRect(x0, y0, std::max(x0, x1), std::max(y0, y1));
  }
  return s;
}

// Finds the canvas whether it is enabled or not; WalkGraphics tests enabled() itself, because it
// has to report disabled canvases too.
bool EnabledCanvas(const SceneObject* o, Canvas*& out) {
  out = o->GetComponent<Canvas>();
  return out != nullptr;
}

// The mask on obj that clips what is under it, if any.
RectMask2D* MaskOn(const SceneObject* obj) {
  for (auto* m : obj->GetComponents<RectMask2D>())
    if (m->isActiveAndEnabled() && m->rectTransform()) return m;
  return nullptr;
}

// Walks the graphics a drawing canvas draws, in order.
// visit(graphic, mask slot, nearest canvas); nested(canvas) for each canvas met below drawing;
// mask(mask, outer slot) gives the slot of a mask met on the way.
template <typename F, typename N, typename M>
void WalkGraphics(Canvas& drawing, SceneObject* obj, int slot, Canvas* owner, F& visit, N& nested, M& mask) {
  if (!obj->activeInHierarchy()) return;
  Canvas* c = nullptr;
  if (EnabledCanvas(obj, c) && c != &drawing) {
    // Reported before the two returns below, so that canvases which are disabled or draw alone are
    // noted as well. NeedsFullRebuild compares their flags later to see when such a branch comes
    // back.
    nested(*c);
    if (!c->enabled()) return;        // a disabled canvas hides its branch
    if (c->overrideSorting) return;   // draws on its own
  }
  if (c) owner = c;
  // The slot changes before the object's own graphics are visited, so a mask clips those as well
  // as its children. Slot and owner are passed by value, which leaves the siblings with the outer
  // ones.
  if (RectMask2D* m = MaskOn(obj)) slot = mask(*m, slot);
  for (auto* g : obj->GetComponents<Graphic>())
    if (g->isActiveAndEnabled()) visit(*g, slot, owner);
  for (Transform* t : obj->transform().children()) WalkGraphics(drawing, t->sceneObject(), slot, owner, visit, nested, mask);
}

// The tree below t in pre-order. A branch whose shape version is the one read last time is
// copied from the last reading (before) instead of walked; oldAt is t's place there, or -1.
template <typename Node>
void CollectShape(const Transform& t, int oldAt, const std::vector<Node>& before, std::vector<Node>& out) {
  if (oldAt >= 0 && oldAt < static_cast<int>(before.size())) {
    const Node& was = before[static_cast<size_t>(oldAt)];
    if (was.transform == &t && was.version == t.shapeVersion() && oldAt + was.size <= static_cast<int>(before.size())) {
      out.insert(out.end(), before.begin() + oldAt, before.begin() + oldAt + was.size);
      return;
    }
    // A different transform at that place means the old offsets lead nowhere, so the whole branch
    // is walked without a hint. With the same transform but another version, the hint stays useful
    // for finding unchanged children.
    if (was.transform != &t) oldAt = -1;
  }
  const int at = static_cast<int>(out.size());
  // The size of 1 is a placeholder; it is set at the end, once the descendants have been appended.
  out.push_back({&t, t.parent(), t.sceneObject()->activeSelf(), t.shapeVersion(), 1});
  const auto& children = t.children();
  for (size_t i = 0; i < children.size(); ++i) {
    if (i + 4 < children.size()) children[i + 4]->PrefetchShape();  // a long list's cards, cold after a pause
    const Transform* c = children[i];
    const int childAt = static_cast<int>(out.size());
    // shapeOffset is the child's distance from its parent in the last reading: a parent that was
    // at 10 with a child offset of 3 looks for the child at 13. It must be read here, before the
    // next line replaces it with the new distance. Offsets are relative, so those inside a copied
    // branch stay right wherever the branch lands.
    CollectShape(*c, oldAt >= 0 ? oldAt + c->shapeOffset() : -1, before, out);
    if (c->shapeOffset() != childAt - at) c->set_shapeOffset(childAt - at);  // most stay: no write
  }
  out[static_cast<size_t>(at)].size = static_cast<int>(out.size()) - at;
}

bool HasLayoutController(const SceneObject* obj) { return obj->GetComponent<ILayoutController>() != nullptr; }

// The search starts at obj itself and does not stop at a canvas, so groups above the canvas count
// too.
bool HasGroupAbove(const SceneObject* obj) {
  for (const SceneObject* o = obj; o; o = o->parentObject())
    if (o->GetComponent<CanvasGroup>()) return true;
  return false;
}

// Compares bits rather than values. 0 and -0 count as different, which costs a needless refresh,
// while a NaN with the same bits counts as equal and so does not force a refresh every frame.
bool Same(const Matrix4x4& a, const Matrix4x4& b) { return std::memcmp(&a, &b, sizeof(Matrix4x4)) == 0; }
bool Same(const Color& a, const Color& b) { return std::memcmp(&a, &b, sizeof(Color)) == 0; }

// The graphic-to-canvas matrix from local poses, so moving the whole canvas leaves it unchanged.
Matrix4x4 ToCanvas(const Transform& graphic, const Transform& canvas) {
  // Each parent's pose is multiplied on the left, going up until the canvas, whose own pose is
  // left out. Without rotation or scale, a graphic at x = 5 in a panel at x = 20 ends up at 25.
  Matrix4x4 m = Matrix4x4::identity();
  for (const Transform* t = &graphic; t && t != &canvas; t = t->parent())
    m = Matrix4x4::TRS(t->localPosition(), t->localRotation(), t->localScale()) * m;
  return m;
}

}  // namespace

Canvas::Canvas() = default;
Canvas::~Canvas() { DrawSources::Remove(*this); }

Camera* Canvas::eventCamera() const {
  if (Camera* c = worldCamera.get()) return c;
  return Camera::main();
}

RectTransform* Canvas::rectTransform() const { return dynamic_cast<RectTransform*>(&transform()); }

// The walk up is done once per frame (and again if this canvas moved in the hierarchy): these
// are asked for every graphic and pointer. Canvases above that change in the frame show the next.
void Canvas::ResolveChain() const {
  uint64_t frame = FrameNow();
  const Transform* parent = transform().parent();
  if (chainFrame_ == frame && chainParent_ == parent && frame != 0) return;
  chainFrame_ = frame;
  chainParent_ = parent;
  Canvas* self = const_cast<Canvas*>(this);
  root_ = self;
  drawing_ = nullptr;
  // The drawing canvas is the nearest one, counting this one, that overrides sorting, and the root
  // if there is none. With a root R, an overriding canvas S below it and a plain canvas T below S,
  // T has root R but is drawn by S.
  if (overrideSorting) drawing_ = self;
  for (SceneObject* o = sceneObject()->parentObject(); o; o = o->parentObject())
    if (auto* c = o->GetComponent<Canvas>()) {
      root_ = c;
      if (!drawing_ && c->overrideSorting) drawing_ = c;
    }
  if (!drawing_) drawing_ = root_;
}

bool Canvas::isRootCanvas() const {
  ResolveChain();
  return root_ == this;
}

Canvas* Canvas::rootCanvas() const {
  ResolveChain();
  return root_;
}

Canvas* Canvas::drawingCanvas() const {
  ResolveChain();
  return drawing_;
}

int Canvas::sortingOrder() const {
  // sortingOrder_ counts just for a canvas that draws by itself; a plain nested canvas reports the
  // order of the canvas whose meshes it ends up in.
  if (overrideSorting || isRootCanvas()) return sortingOrder_;
  return drawingCanvas()->sortingOrder();
}

void Canvas::MarkStructureDirty(const SceneObject* obj) {
  constexpr size_t kMarksKept = 256;  // beyond that the whole tree is read anyway
  // The walk goes on past the nearest canvas, because the shape of each canvas above also holds
  // the nodes below nested canvases.
  for (const SceneObject* o = obj; o; o = o->parentObject()) {
    if (!o->GetComponent<Canvas>()) continue;  // cached, where a cast per component is not
    for (auto& c : o->components())
      if (auto* canvas = dynamic_cast<Canvas*>(c.get())) {
        canvas->structureDirty_ = true;
        if (canvas->marked_.size() < kMarksKept)
          canvas->marked_.emplace_back(const_cast<SceneObject*>(obj));
        else
          canvas->markedTooMany_ = true;
      }
  }
}

// A canvas whose epoch_ differs from the new value reads its whole tree at its next validation.
// This avoids finding out which canvases a mask or group touches, at the price of a full read for
// each of them.
void Canvas::MarkAllStructureDirty() { ++g_structureEpoch; }

void Canvas::OnEnable() {
  MarkAllStructureDirty();
  DrawSources::Add(*this, *this);
}
void Canvas::OnDisable() {
  MarkAllStructureDirty();
  DrawSources::Remove(*this);
}

bool Canvas::NeedsFullRebuild() const {
  if (shape_.empty() || epoch_ != g_structureEpoch || markedTooMany_) return true;
  // overrideSorting is a plain field whose writes notify nobody, so the flags are polled against
  // the values noted at the last rebuild. A difference moves a whole branch into or out of this
  // canvas's list, which a splice does not handle.
  for (const NestedCanvas& n : nested_) {
    Canvas* c = n.canvas.get();
    if (!c || c->enabled() != n.enabled || c->overrideSorting != n.overrideSorting) return true;
  }
  for (const MaskSlot& m : masks_) {
    RectMask2D* mask = m.mask.get();
    if (!mask || !mask->isActiveAndEnabled() || !mask->rectTransform()) return true;
  }
  return false;
}

// Expects shape_ to hold the new reading already, since entries take their place from it. Numbers
// are cleared first, so a graphic that is no longer drawn keeps -1 instead of its old depth.
void Canvas::RebuildStructure() {
  for (auto& e : entries_)
    if (Graphic* g = e->graphic.get()) g->depth_ = -1;
  std::vector<std::unique_ptr<Entry>> old = std::move(entries_);
  entries_.clear();
  nested_.clear();
  alone_.clear();
  masks_.clear();
  std::unordered_map<const Transform*, int> place;
  place.reserve(shape_.size());
  for (size_t i = 0; i < shape_.size(); ++i) place.emplace(shape_[i].transform, static_cast<int>(i));
  // Meshes are kept for graphics that stay.
  std::unordered_map<const Graphic*, std::unique_ptr<Entry>*> previous;
  for (auto& e : old)
    if (e->graphic.alive()) previous[e->graphic.get()] = &e;
  int depth = 0;
  auto visit = [&](Graphic& g, int slot, Canvas* owner) {
    std::unique_ptr<Entry> e;
    // Moving the entry out keeps its mesh, key and texture, so RefreshEntries regenerates just
    // what really differs. The moved-from pointer is null, which the next line would catch if the
    // same graphic came up again.
    if (auto it = previous.find(&g); it != previous.end()) e = std::move(*it->second);
    if (!e) e = std::make_unique<Entry>();
    e->graphic = Handle<Graphic>(&g);
    e->owner = owner;
    // WalkGraphics and CollectShape both go in pre-order, so these places never decrease along
    // entries_. The binary search in SpliceStructure depends on that order.
    e->object = place[&g.transform()];
    e->maskSlot = slot;
    e->grouped = HasGroupAbove(g.sceneObject());
    e->rect = g.rectTransform();
    g.depth_ = depth++;
    entries_.push_back(std::move(e));
  };
  auto nested = [&](Canvas& c) {
    nested_.push_back({Handle<Canvas>(&c), c.enabled(), c.overrideSorting});
    // Canvases listed here draw separately, and UpdateCanvas follows the list to reach them.
    if (c.enabled() && c.overrideSorting) alone_.emplace_back(&c);
  };
  auto mask = [&](RectMask2D& m, int outer) {
    ClipState around;
    if (outer >= 0) {
      around.mask = masks_[outer].mask.get();
      around.clip = masks_[outer].clip;
    }
    MaskSlot slot;
    slot.mask = Handle<RectMask2D>(&m);
    slot.outer = outer;
    slot.clip = MakeClip(m, outer >= 0 ? &around : nullptr).clip;
    masks_.push_back(slot);
    return static_cast<int>(masks_.size()) - 1;
  };
  WalkGraphics(*this, sceneObject(), -1, this, visit, nested, mask);
  hasLayoutControllers_ = false;
  for (const ShapeNode& n : shape_)
    if (HasLayoutController(n.transform->sceneObject())) {
      hasLayoutControllers_ = true;
      break;
    }
  FinishStructure();
}

// Replaces just the run of nodes that differs and returns false when a full rebuild is needed
// instead. With old nodes K A B and new ones K A X B, where the kept nodes compare equal, p = 2
// and s = 1, so oldEnd = 2 and newEnd = 3: nothing leaves, X comes in and B moves along by 1.
bool Canvas::SpliceStructure(std::vector<ShapeNode>& now) {
  const int oldCount = static_cast<int>(shape_.size()), newCount = static_cast<int>(now.size());
  int p = 0;
  while (p < oldCount && p < newCount && shape_[p] == now[p]) ++p;
  int s = 0;
  while (s < oldCount - p && s < newCount - p && shape_[oldCount - 1 - s] == now[newCount - 1 - s]) ++s;
  const int oldEnd = oldCount - s, newEnd = newCount - s;  // old [p, oldEnd) became new [p, newEnd)
  if (p == 0) return false;                            // the canvas itself moved
  if (p == oldCount && p == newCount) return false;    // the same shape, yet marked: read it all

  // What left the run held no canvas or mask the list knows.
  for (int i = p; i < oldEnd; ++i) {
    const Transform* t = shape_[i].transform;
    for (const NestedCanvas& n : nested_)
      if (Canvas* c = n.canvas.get(); c && &c->transform() == t) return false;
    for (const MaskSlot& m : masks_)
      if (RectMask2D* mask = m.mask.get(); mask && &mask->transform() == t) return false;
  }
  // Everything marked since the last read is in the run (or gone).
  if (!marked_.empty()) {
    // A mark outside the run stands for a change the shape comparison did not show, such as a
    // component added to an unmoved object. A splice would miss it, so the full rebuild takes
    // over.
    std::unordered_set<const Transform*> run;
    for (int i = p; i < newEnd; ++i) run.insert(now[i].transform);
    for (const Handle<SceneObject>& h : marked_)
      if (SceneObject* o = h.get(); o && !run.count(&o->transform())) return false;
  }
  // What the run's objects draw, with the canvas, mask and group above each: read by walking up
  // for an object whose parent is outside the run, else taken from its parent's.
  struct Above {
    Canvas* owner = nullptr;
    const RectMask2D* mask = nullptr;
    bool grouped = false;
    bool hidden = false;
  };
  // Starts at the object itself and keeps the first canvas found as the owner. A nested canvas
  // that is disabled or overrides sorting hides the object from this list, matching the early
  // returns of WalkGraphics.
  const auto walkUp = [this](SceneObject* a) {
    Above above;
    for (; a; a = a->parentObject()) {
      if (Canvas* c = a->GetComponent<Canvas>()) {
        if (c == this) {
          if (!above.owner) above.owner = this;
          break;
        }
        if (!c->enabled() || c->overrideSorting) {
          above.hidden = true;
          break;
        }
        if (!above.owner) above.owner = c;
      }
      if (!above.mask) above.mask = MaskOn(a);
      if (!above.grouped && a->GetComponent<CanvasGroup>()) above.grouped = true;
    }
    return above;
  };
  struct Drawn {
    SceneObject* object;
    int place;
    Canvas* owner;
    int slot;
    bool grouped;
  };
  std::vector<Drawn> drawn;
  std::vector<Above> aboveOf(static_cast<size_t>(newEnd - p));
  // Works as a stack. A node at place 4 with size 3 covers places 4 to 6, so it is popped when the
  // loop reaches 7; what remains on top is then the nearest enclosing node in the run.
  std::vector<int> open;  // the run's places whose branch holds the current place
  bool controllers = false;
  for (int i = p; i < newEnd; ++i) {
    SceneObject* o = now[i].transform->sceneObject();
    // A splice does not add to nested_ or masks_, so a new canvas or mask needs the full rebuild.
    // Up to the erase step the canvas's lists are just read, which is why returning false here
    // leaves them intact for RebuildStructure.
    if (o->GetComponent<Canvas>() || MaskOn(o)) return false;
    controllers = controllers || HasLayoutController(o);
    while (!open.empty() && open.back() + now[open.back()].size <= i) open.pop_back();
    Above& above = aboveOf[static_cast<size_t>(i - p)];
    if (!open.empty() && now[open.back()].transform == now[i].parent) {
      // The parent's result already includes its own group and mask, so one more test on this
      // object is enough and no walk up is needed.
      above = aboveOf[static_cast<size_t>(open.back() - p)];
      if (!above.grouped && o->GetComponent<CanvasGroup>()) above.grouped = true;
    } else {
      above = walkUp(o);
    }
    open.push_back(i);
    if (!o->activeInHierarchy() || above.hidden) continue;
    Drawn d{o, i, above.owner, -1, above.grouped};
    if (above.mask) {
      // Finds the slot of the nearest mask. A mask that masks_ does not know means the list is out
      // of date, so the splice is given up.
      for (size_t m = 0; m < masks_.size() && d.slot < 0; ++m)
        if (masks_[m].mask.get() == above.mask) d.slot = static_cast<int>(m);
      if (d.slot < 0) return false;
    }
    drawn.push_back(d);
  }

  // The run's entries out, its new ones in; those after it move along.
  auto at = [&](int place) {
    return std::lower_bound(entries_.begin(), entries_.end(), place,
                            [](const std::unique_ptr<Entry>& e, int v) { return e->object < v; });
  };
  // Both places are in the old numbering, as entries_ has not been shifted yet. Several graphics
  // on one object share a place, and lower_bound finds the first of them, so an object's entries
  // are taken out together.
  auto first = at(p), last = at(oldEnd);
  std::unordered_map<const Graphic*, std::unique_ptr<Entry>*> previous;
  for (auto it = first; it != last; ++it)
    if (Graphic* g = (*it)->graphic.get()) {
      g->depth_ = -1;
      // Points into entries_, so the kept entries must be moved out into added before the erase
      // below.
      previous[g] = &*it;
    }
  std::vector<std::unique_ptr<Entry>> added;
  for (const Drawn& d : drawn)
    for (auto* g : d.object->GetComponents<Graphic>()) {
      if (!g->isActiveAndEnabled()) continue;
      std::unique_ptr<Entry> e;
      if (auto it = previous.find(g); it != previous.end()) e = std::move(*it->second);
      if (!e) e = std::make_unique<Entry>();
      e->graphic = Handle<Graphic>(g);
      e->owner = d.owner;
      e->object = d.place;
      e->maskSlot = d.slot;
      e->grouped = d.grouped;
      e->rect = g->rectTransform();
      added.push_back(std::move(e));
    }
  const size_t start = static_cast<size_t>(first - entries_.begin());
  entries_.erase(first, last);
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(start), std::make_move_iterator(added.begin()),
                  std::make_move_iterator(added.end()));
  const int shift = newEnd - oldEnd;
  // Entries after the run still carry old places. With oldEnd = 6 and newEnd = 9 the shift is 3,
  // so an entry at place 8 goes to 11. added still has its size here, because just its elements
  // were moved from.
  for (size_t i = start + added.size(); i < entries_.size(); ++i) entries_[i]->object += shift;
  // Depth equals the index in entries_, as in RebuildStructure, so entries before the run keep
  // theirs.
  for (size_t i = start; i < entries_.size(); ++i)
    if (Graphic* g = entries_[i]->graphic.get()) g->depth_ = static_cast<int>(i);
  shape_.swap(now);  // now is scratch, cleared before its next use
  // Can turn true here but not back to false, even if the last controller left with the run. Until
  // the next full rebuild that costs a layout pass per update, where a wrong false would skip
  // layout.
  hasLayoutControllers_ = hasLayoutControllers_ || controllers;
  FinishStructure();
  return true;
}

// Shared end of both ways to read the structure. meshesStale_ is needed because removing a graphic
// changes no remaining entry, so RefreshEntries alone would report no change and the old mesh
// would stay. Marks are dropped because the new reading covers them.
void Canvas::FinishStructure() {
  marked_.clear();
  markedTooMany_ = false;
  structureDirty_ = false;
  meshesStale_ = true;
  epoch_ = g_structureEpoch;
  lastUpdateFrame_ = FrameNow();
  updatedOnce_ = true;
}

// Brings shape_ and entries_ up to date, trying the cheapest way first: version check, comparison
// of the tree, splice, full rebuild. Returns true if the entries were read again.
bool Canvas::ValidateStructure() {
  validatedFrame_ = FrameNow();
  const bool full = NeedsFullRebuild();
  // Nothing below was added, removed, reordered, shown or hidden.
  if (!full && !structureDirty_ && !shape_.empty() && shape_.front().version == transform().shapeVersion()) return false;
  // The hierarchy below, with each object's parent and active flag.
  thread_local std::vector<ShapeNode> now;
  now.clear();
  // The previous shape goes in as the source for unchanged branches, so shape_ must not be altered
  // before this call is done.
  CollectShape(transform(), 0, shape_, now);
  if (!full && !structureDirty_ && now == shape_) {
    // Taking over the new versions lets the next call leave at the version check above instead of
    // collecting the tree again.
    shape_.swap(now);  // the same shape, read at the versions of now
    return false;
  }
  if (!full && SpliceStructure(now)) return true;
  // Copied rather than swapped, so now keeps its memory for the next reading. A failed splice has
  // left it unchanged.
  shape_ = now;
  RebuildStructure();
  return true;
}

void Canvas::ValidateStructureThisFrame() {
  uint64_t frame = FrameNow();
  // A reading from this frame is reused unless a mark or an epoch change came after it. Changes to
  // polled fields such as overrideSorting are not looked at on this path.
  if (frame != 0 && validatedFrame_ == frame && !structureDirty_ && epoch_ == g_structureEpoch) return;
  ValidateStructure();
}

bool Canvas::RefreshClips() {
  bool changed = false;
  for (MaskSlot& m : masks_) {
    RectMask2D* mask = m.mask.get();
    if (!mask || !mask->rectTransform()) {
      // The list cannot be mended while it is being walked, so the mask is skipped and the next
      // validation reads the structure again.
      structureDirty_ = true;
      changed = true;
      continue;
    }
    ClipState around;
    // A mask is added to masks_ before those inside it, so the outer clip has already been
    // refreshed in this loop. Scrolling the outer mask therefore reaches the inner clips in the
    // same pass.
    if (m.outer >= 0) {
      around.mask = masks_[m.outer].mask.get();
      around.clip = masks_[m.outer].clip;
    }
    const ClipRect clip = MakeClip(*mask, m.outer >= 0 ? &around : nullptr).clip;
    if (!Same(clip.worldToClip, m.clip.worldToClip) || clip.rect != m.clip.rect) {
      m.clip = clip;
      changed = true;
    }
  }
  return changed;
}

void Canvas::UpdateCanvas() {
  // Layout runs while the tree has layout controllers (their settings are plain fields), and
  // after the tree changed shape (moved or re-parented rectangles re-apply their anchors).
  bool rebuilt = ValidateStructure();
  RectTransform* rt = rectTransform();
  if (rt && (rebuilt || hasLayoutControllers_ || !laidOut_)) {
    if (rebuilt || !laidOut_) rt->ForceUpdateRectTransforms();
    LayoutRebuilder::RebuildTree(*rt);
    laidOut_ = true;
  }
  // Number the graphics of this canvas and of the nested ones that draw alone.
  std::vector<Canvas*> pending = {this};
  // Validation comes before alone_ is read, because it may refill that list. Canvases drawing
  // alone inside other such canvases are reached through the stack.
  while (!pending.empty()) {
    Canvas* d = pending.back();
    pending.pop_back();
    d->ValidateStructureThisFrame();
    d->lastUpdateFrame_ = FrameNow();
    d->updatedOnce_ = true;
    for (auto& h : d->alone_)
      if (Canvas* c = h.get()) pending.push_back(c);
  }
}

void Canvas::EnsureUpdated() {
  Canvas* root = rootCanvas();
  // Covers the time before the first update; later updates are left to LateUpdate and
  // ForceUpdateCanvases.
  if (!root->updatedOnce_) root->UpdateCanvas();
}

void Canvas::ForceUpdateCanvases() {
  Engine* e = Engine::Current();
  if (!e) return;
  // Updating the roots is enough, since UpdateCanvas goes down to the nested canvases that draw
  // alone.
  for (Canvas* c : e->scene().FindObjectsOfType<Canvas>())
    if (c->enabled() && c->isRootCanvas()) c->UpdateCanvas();
}

void Canvas::LateUpdate() {
  if (isRootCanvas()) UpdateCanvas();
}

std::vector<Canvas::GraphicEntry> Canvas::DrawnGraphics() {
  ValidateStructure();
  std::vector<GraphicEntry> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_)
    if (Graphic* g = e->graphic.get()) out.push_back({g, e->owner});
  return out;
}

bool Canvas::RefreshEntries() {
  // Masks move with scrolling.
  bool changed = RefreshClips();
  thread_local MeshKey key;
  thread_local VertexHelper vh;
  const Transform& self = transform();
  for (auto& entry : entries_) {
    Entry& e = *entry;
    Graphic* g = e.graphic.get();
    if (!g) {
      structureDirty_ = true;
      changed = true;
      continue;
    }
    key.Clear();
    // The graphic writes what its mesh depends on into the key, and the mesh is generated again
    // when the bytes differ. A graphic whose WriteMeshKey leaves out an input keeps an old mesh
    // when that input changes.
    g->WriteMeshKey(key);
    // This value belongs to the owning canvas, not the graphic, so it is added here; a change to
    // it regenerates the mesh.
    key.Put(e.owner ? e.owner->dynamicPixelsPerUnit : 0.0f);
    if (!e.populated || key.bytes() != e.key) {
      e.key = key.bytes();
      vh.Clear();
      g->OnPopulateMesh(vh);
      e.vertices = vh.vertices();
      e.indices = vh.indices();
      e.populated = true;
      changed = true;
    }
    const Matrix4x4& gw = g->transform().localToWorldMatrix();
    const Matrix4x4& cw = self.localToWorldMatrix();
    // Comparing two world matrices is cheaper than walking up the parents, so ToCanvas runs just
    // when one of them changed. If the whole canvas moved, the result comes out the same and no
    // mesh is rebuilt.
    if (!Same(gw, e.graphicWorld) || !Same(cw, e.canvasWorld)) {
      e.graphicWorld = gw;
      e.canvasWorld = cw;
      Matrix4x4 m = ToCanvas(g->transform(), self);
      if (!Same(m, e.toCanvas)) {
        e.toCanvas = m;
        changed = true;
      }
    }
    // Tint and alpha are kept apart from the mesh key and applied in AssembleBatches, so a fade
    // rebuilds the batches without populating the graphic again.
    Color tint = g->tint();
    if (!Same(tint, e.tint)) {
      e.tint = tint;
      changed = true;
    }
    // Without a group above, the walk for the effective alpha is skipped and the factor is 1.
    float alpha = e.grouped ? CanvasGroup::EffectiveAlpha(g->sceneObject()) : 1.0f;
    if (alpha != e.alpha) {
      e.alpha = alpha;
      changed = true;
    }
    std::shared_ptr<Texture2D> tex = g->mainTexture();
    if (tex != e.texture) {
      e.texture = std::move(tex);
      changed = true;
    }
  }
  return changed;
}

std::vector<UiBatch> Canvas::BuildBatches() {
  ValidateStructure();
  RefreshEntries();
  return AssembleBatches();
}

std::vector<UiBatch> Canvas::AssembleBatches() const {
  std::vector<UiBatch> batches;
  int lastSlot = -1;
  for (const auto& entry : entries_) {
    const Entry& e = *entry;
    Graphic* g = e.graphic.get();
    if (!g || e.indices.empty()) continue;
    // Just neighbours are joined, because later entries must draw over earlier ones. Textures A A
    // B A give three batches, not two. Graphics without indices were skipped above, so they do not
    // split a batch.
    if (batches.empty() || batches.back().texture != e.texture || e.maskSlot != lastSlot) {
      batches.push_back({});
      batches.back().texture = e.texture;
      if (e.maskSlot >= 0) batches.back().clip = masks_[static_cast<size_t>(e.maskSlot)].clip;
      lastSlot = e.maskSlot;
    }
    UiBatch& b = batches.back();
    b.graphics.push_back(g);
    const Color& tint = e.tint;
    // Indices of a graphic count from its own first vertex. If the batch already holds 4 vertices,
    // a triangle 0 1 2 is stored as 4 5 6.
    int base = static_cast<int>(b.vertices.size());
    for (const UIVertex& v : e.vertices) {
      UIVertex out = v;
      out.position = e.toCanvas.MultiplyPoint3x4(v.position);
      out.color = Color(v.color.r * tint.r, v.color.g * tint.g, v.color.b * tint.b, v.color.a * tint.a * e.alpha);
      b.vertices.push_back(out);
    }
    for (int i : e.indices) b.indices.push_back(base + i);
  }
  GlyphAtlasTexture::Sync();  // texts may have added glyphs
  return batches;
}

void Canvas::BuildMeshes() {
  ++meshBuilds_;
  meshesStale_ = false;
  lastBatches_ = AssembleBatches();
  // Slots match batches by index, so the mesh and material at one index are reused from build to
  // build. Slots beyond the new count are dropped.
  slots_.resize(lastBatches_.size());
  for (size_t i = 0; i < lastBatches_.size(); ++i) {
    UiBatch& b = lastBatches_[i];
    Slot& s = slots_[i];
    bool fresh = false;
    if (!s.mesh) {
      s.mesh = std::make_shared<Mesh>();
      s.mesh->name = "Canvas " + sceneObject()->name;
      fresh = true;
    }
    if (!s.material) {
      s.material = std::make_shared<Material>("UI/Default");
      s.material->name = "UI";
    }
    // A vertex is 3 floats of position, 2 of uv and 4 of color. Padding would have undefined bytes
    // and make the memcmp below see differences that are not there.
    static_assert(sizeof(UIVertex) == sizeof(float) * 9, "UIVertex compares as plain floats");
    const bool same = !fresh && s.vertices.size() == b.vertices.size() && s.indices == b.indices &&
                      (b.vertices.empty() ||
                       std::memcmp(s.vertices.data(), b.vertices.data(), b.vertices.size() * sizeof(UIVertex)) == 0);
    // Set before the early exit, because a batch can change its texture while its vertices stay
    // the same.
    if (s.material->mainTexture() != b.texture) s.material->set_mainTexture(b.texture);
    b.graphics.clear();  // no pointers kept past this frame
    // The mesh is left alone and the batch's copies are freed. The batch itself stays in
    // lastBatches_, since CollectDraws takes the number of draws and the clip from it.
    if (same) {
      b.vertices = {};
      b.indices = {};
      continue;
    }
    std::vector<Vector3> pos;
    std::vector<Vector2> uv;
    std::vector<Color> col;
    pos.reserve(b.vertices.size());
    uv.reserve(b.vertices.size());
    col.reserve(b.vertices.size());
    for (auto& v : b.vertices) {
      pos.push_back(v.position);
      uv.push_back(v.uv);
      col.push_back(v.color);
    }
    s.mesh->Clear();
    s.mesh->set_vertices(std::move(pos));
    s.mesh->set_uv(std::move(uv));
    s.mesh->set_colors(std::move(col));
    s.mesh->set_triangles(b.indices);
    // CollectDraws tests these bounds against the view, so they must follow the new vertices.
    s.mesh->RecalculateBounds();
    // Kept as the reference for the comparison at the next build.
    s.vertices = std::move(b.vertices);
    s.indices = std::move(b.indices);
    b.vertices = {};
    b.indices = {};
  }
}

void Canvas::CollectDraws(const DrawContext& context, std::vector<DrawItem>& out) {
  if (!isRootCanvas() && !overrideSorting) return;  // drawn by the canvas above
  const Matrix4x4& toWorld = transform().localToWorldMatrix();
  // Zero scale: nothing to see, nothing to update.
  Vector3 scale = transform().lossyScale();
  if (scale.x == 0 || scale.y == 0 || scale.z == 0) return;
  // Outside the view: skip the update too (it happens when the canvas comes into view). What
  // counts is the canvas's rectangle, each graphic's rectangle where it is now, and the meshes
  // last built (text running past its rectangle).
  if (context.camera && !context.frustum.infinite) {
    if (!updatedOnce_) rootCanvas()->UpdateCanvas();
    ValidateStructureThisFrame();
    auto rectBox = [](const Rect& r) { return Bounds(Vector3(r.center().x, r.center().y, 0), Vector3(r.width, r.height, 0)); };
    Bounds world;
    bool any = false;
    auto add = [&](const Bounds& b) {
      if (!any) world = b;
      else world.Encapsulate(b);
      any = true;
    };
    if (RectTransform* rt = rectTransform()) add(Bounds::Transform(rectBox(rt->rect()), toWorld));
    for (const Slot& s : slots_)
      if (s.mesh && s.mesh->vertexCount() > 0) add(Bounds::Transform(s.mesh->bounds(), toWorld));
    bool seen = any && context.frustum.Intersects(world);
    for (size_t i = 0; i < entries_.size() && !seen; ++i) {
      Entry& e = *entries_[i];
      Graphic* g = e.graphic.get();
      if (!g) continue;
      // The cached pointer saves a cast per graphic. It is read again if the graphic's transform
      // is now another object, and a graphic without a rectangle is left out of the test.
      if (static_cast<Transform*>(e.rect) != &g->transform()) e.rect = g->rectTransform();
      if (!e.rect) continue;
      seen = context.frustum.Intersects(Bounds::Transform(rectBox(e.rect->rect()), e.rect->localToWorldMatrix()));
    }
    // With no rectangle and no mesh to measure, the canvas counts as visible; otherwise its first
    // meshes would never be built.
    if (any && !seen) return;
  }
  uint64_t frame = FrameNow();
  // Runs once per frame even if several cameras collect draws. The frame is stored after the view
  // test, so a camera that does not see the canvas does not use up the refresh for one that does.
  if (refreshedFrame_ != frame) {
    bool first = refreshedFrame_ == ~0ull;
    refreshedFrame_ = frame;
    if (!updatedOnce_) rootCanvas()->UpdateCanvas();
    ValidateStructure();
    bool changed = RefreshEntries();
    // A clip that moved counts as changed too, since lastBatches_ holds copies of the clips.
    if (first || meshesStale_ || changed) BuildMeshes();
  }
  float distance = Vector3::Distance(context.cameraPosition, transform().position());
  int order = sortingOrder();
  // BuildMeshes sized slots_ to match lastBatches_, so one index serves both. Vertices are in
  // canvas space, so moving the canvas needs just the new toWorld and no new mesh.
  for (size_t i = 0; i < lastBatches_.size(); ++i) {
    DrawItem d;
    d.mesh = slots_[i].mesh;
    d.material = slots_[i].material;
    d.localToWorld = toWorld;
    d.sortingOrder = order;
    d.sortDistance = distance;
    // With culling off, a canvas that is mirrored or seen from behind still draws.
    d.cull = CullMode::Off;
    d.clip = lastBatches_[i].clip;
    out.push_back(std::move(d));
  }
}

}  // namespace engine
