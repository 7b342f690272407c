/*
 * Turns the state of each pointer, kept by id in one map, into calls on scene objects. Process
 * polls mouse and touches into that map, then takes every pointer through a ray cast, hover
 * changes, press or release, drag and scroll, in that order. Press and release come from comparing
 * the wanted state with what the last pass handled, so setting a pointer's state sends nothing
 * until the next pass. While a pass runs, removal is only marked, and the end of Process does the
 * erasing.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <climits>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/BaseRaycaster.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
// Enabled systems in the order they were enabled, so the back is the current one. As a function
// static, the list exists by the first call, whatever the order of static initialisation.
std::vector<EventSystem*>& Enabled() {
  static std::vector<EventSystem*> v;
  return v;
}

// Key of the mouse in pointers_; it must match the default pointerId of IsPointerOverGameObject.
constexpr int kMousePointer = -1;

// Finds the deepest object present in both parent chains, a and b themselves included; null when
// either is null or they share no ancestor. For a button and the panel holding it, the result is
// the panel.
SceneObject* CommonRoot(SceneObject* a, SceneObject* b) {
  for (SceneObject* x = a; x; x = x->parentObject())
    for (SceneObject* y = b; y; y = y->parentObject())
      if (x == y) return x;
  return nullptr;
}
}  // namespace

SceneObject* BaseEventData::selectedObject() const { return eventSystem ? eventSystem->currentSelectedObject() : nullptr; }

// Meets the ray with the rectangle's plane and converts the point to local space. The bounds are
// not tested, so true does not mean inside. With the plane 5 units ahead and the ray running
// straight along its normal, denom is 1 and t is 5. A ray parallel to the plane or pointing away
// from it returns false and leaves local untouched.
bool PointerEventData::LocalPointInRectangle(const RectTransform& rect, Vector2& local) const {
  Vector3 normal = rect.forward();
  float denom = Vector3::Dot(normal, worldRay.direction);
  if (std::abs(denom) < 1e-6f) return false;
  float t = Vector3::Dot(normal, rect.position() - worldRay.origin) / denom;
  if (t < 0) return false;
  Vector3 l = rect.InverseTransformPoint(worldRay.GetPoint(t));
  local = Vector2(l.x, l.y);
  return true;
}

EventSystem::EventSystem() = default;

EventSystem::~EventSystem() { std::erase(Enabled(), this); }

EventSystem* EventSystem::current() { return Enabled().empty() ? nullptr : Enabled().back(); }

void EventSystem::OnEnable() {
  // Erasing first keeps one entry per system and moves a system enabled again to the back.
  std::erase(Enabled(), this);
  Enabled().push_back(this);
}

void EventSystem::OnDisable() {
  // Held and hovered objects get their up, end of drag and exit events now, as no pass will send
  // them while the system is disabled.
  ReleaseAll();
  std::erase(Enabled(), this);
}

void EventSystem::Update() { Process(); }

void EventSystem::SetSelectedObject(SceneObject* obj, BaseEventData* data) {
  if (selecting_) {
    Log::Error("EventSystem: an object asked to be selected while the selection was changing");
    return;
  }
  if (selected_.get() == obj) return;
  selecting_ = true;
  BaseEventData local(this);
  BaseEventData& d = data ? *data : local;
  // The deselect handler still sees the old object as selected; the select handler below sees the
  // new one. A nested SetSelectedObject from either is refused through selecting_.
  if (SceneObject* old = selected_.get()) ExecuteEvents::Execute<IDeselectHandler>(old, d);
  selected_ = obj;
  if (obj) ExecuteEvents::Execute<ISelectHandler>(obj, d);
  selecting_ = false;
}

bool EventSystem::RaycastComparer(const RaycastResult& a, const RaycastResult& b) {
  BaseRaycaster* ma = a.module.get();
  BaseRaycaster* mb = b.module.get();
  if (ma != mb && ma && mb) {
    if (ma->sortOrderPriority() != mb->sortOrderPriority()) return ma->sortOrderPriority() > mb->sortOrderPriority();
    if (ma->renderOrderPriority() != mb->renderOrderPriority())
      return ma->renderOrderPriority() > mb->renderOrderPriority();
  }
  if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
  // Depth counts only between hits of the same caster; hits of different casters go on to
  // distance, nearer first.
  if (ma == mb && a.depth != b.depth) return a.depth > b.depth;
  if (a.distance != b.distance) return a.distance < b.distance;
  return a.index < b.index;
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) {
  results.clear();
  for (BaseRaycaster* r : BaseRaycaster::All()) {
    if (!r->isActiveAndEnabled()) continue;
    r->Raycast(data, results);
  }
  // Numbered once all casters have appended, so hits equal in everything else keep the order in
  // which they were found.
  for (size_t i = 0; i < results.size(); ++i) results[i].index = static_cast<int>(i);
  std::stable_sort(results.begin(), results.end(), RaycastComparer);
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  auto it = pointers_.find(pointerId);
  return it != pointers_.end() && it->second.data->pointerEnter.alive();
}

void EventSystem::SetPointer(int pointerId, const PointerState& state) {
  Pointer& p = pointers_[pointerId];
  // The event data is made once and kept between calls, because hover, press and drag progress
  // live in it; only the state is replaced.
  if (!p.data) {
    p.data = std::make_unique<PointerEventData>(this);
    p.data->pointerId = pointerId;
  }
  p.state = state;
  p.seen = true;
}

void EventSystem::RemovePointer(int pointerId) {
  auto it = pointers_.find(pointerId);
  if (it == pointers_.end()) return;
  // Erasing now could destroy the Pointer that ProcessPointer holds by reference, so the entry is
  // only marked. A SetPointer later in the same pass sets seen again and keeps it.
  if (processing_) {  // ends after this pass
    it->second.state.pressed = false;
    it->second.seen = false;
    return;
  }
  PointerEventData& d = *it->second.data;
  // With no object under the pointer, Release sends up and end of drag but neither click nor drop.
  if (it->second.wasPressed) Release(d, nullptr);
  ExitAll(d);
  pointers_.erase(it);
}

PointerEventData* EventSystem::GetPointerEventData(int pointerId) {
  auto it = pointers_.find(pointerId);
  return it == pointers_.end() ? nullptr : it->second.data.get();
}

void EventSystem::PollInput() {
  Camera* cam = Camera::main();
  // Without a camera the mouse and touches stay unseen in this pass, and Process then treats them
  // as no longer pressed.
  if (!cam) return;
  if (processMouse) {
    Vector3 m = Input::mousePosition();
    PointerState s;
    s.kind = PointerKind::Mouse;
    s.ray = cam->ScreenPointToRay(m);
    // A click shorter than a frame (a touchpad tap) is down and up in one frame, never held:
    // it is pressed for this pass and released right after it.
    s.pressed = Input::GetMouseButton(0) || Input::GetMouseButtonDown(0);
    if (!Input::GetMouseButton(0) && Input::GetMouseButtonDown(0)) releaseAfterPass_.push_back(kMousePointer);
    s.scrollDelta = Input::mouseScrollDelta();
    s.screenPosition = Vector2(m.x, m.y);
    SetPointer(kMousePointer, s);
    pointers_[kMousePointer].fromInput = true;
  }
  if (processTouches) {
    for (const Touch& t : Input::touches()) {
      PointerState s;
      s.kind = PointerKind::Touch;
      s.ray = cam->ScreenPointToRay(Vector3(t.position.x, t.position.y, 0));
      s.pressed = t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
      // A tap that began and ended between two frames: pressed for this pass, released after it.
      if (!s.pressed && t.phase == TouchPhase::Ended && !pointers_.count(t.fingerId)) {
        // Only for a finger not yet in the map: one already tracked has had its press, and its
        // Ended phase passes as a plain release.
        s.pressed = true;
        releaseAfterPass_.push_back(t.fingerId);
      }
      s.screenPosition = t.position;
      SetPointer(t.fingerId, s);
      pointers_[t.fingerId].fromInput = true;
    }
  }
}

void EventSystem::Process() {
  // Passes do not nest: a handler that calls Process gets an immediate return.
  if (processing_) return;
  // Only polled pointers must be seen afresh each pass; those given by SetPointer keep their last
  // state.
  for (auto& [id, p] : pointers_)
    if (p.fromInput) p.seen = false;
  PollInput();
  processing_ = true;
  // The ids are copied so that a pointer added by a handler waits for the next pass.
  std::vector<int> ids;
  for (auto& [id, p] : pointers_) ids.push_back(id);
  for (int id : ids) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) continue;
    if (!it->second.seen && it->second.fromInput) it->second.state.pressed = false;  // a touch that went away
    ProcessPointer(it->second);
  }
  for (int id : releaseAfterPass_)
    if (auto it = pointers_.find(id); it != pointers_.end()) {
      // Second run within the same pass: the first saw pressed true and sent down, this one finds
      // it false with wasPressed still true and goes through Release.
      it->second.state.pressed = false;
      ProcessPointer(it->second);
    }
  releaseAfterPass_.clear();
  processing_ = false;
  // Touches that ended, and pointers removed during the pass.
  for (auto it = pointers_.begin(); it != pointers_.end();) {
    // A mouse is not erased on release, since it goes on hovering; a lifted finger has no position
    // left to hover with.
    bool endedTouch = it->second.fromInput && it->second.state.kind == PointerKind::Touch && !it->second.state.pressed;
    bool removed = !it->second.fromInput && !it->second.seen;
    if (endedTouch || removed) {
      ExitAll(*it->second.data);
      it = pointers_.erase(it);
    } else {
      ++it;
    }
  }
}

Vector2 EventSystem::PlanePosition(const PointerEventData& d, const Pointer& p) const {
  // A ray pointer's "position" is where it meets the plane of what it presses (or hovers), in
  // that canvas's units, so drag thresholds and deltas read like pixels.
  const RaycastResult* ref = nullptr;
  // While something is pressed or dragged, the plane of the press stays the reference even if the
  // ray moves onto another object; otherwise the position would jump between planes and could
  // start a drag.
  if (d.pointerPress.alive() || d.pointerDrag.alive()) {
    if (d.pointerPressRaycast.object.alive()) ref = &d.pointerPressRaycast;
  }
  if (!ref && d.pointerCurrentRaycast.object.alive()) ref = &d.pointerCurrentRaycast;
  // With nothing to measure against, the last position is kept, which makes the delta zero.
  if (!ref) return d.position;
  Vector3 n = ref->worldNormal.sqrMagnitude() > 0 ? ref->worldNormal.normalized() : -d.worldRay.direction;
  float denom = Vector3::Dot(n, d.worldRay.direction);
  // The stored hit point serves when the ray is parallel to the plane or the plane lies behind it.
  Vector3 point = ref->worldPosition;
  if (std::abs(denom) > 1e-6f) {
    float t = Vector3::Dot(n, ref->worldPosition - d.worldRay.origin) / denom;
    if (t >= 0) point = d.worldRay.GetPoint(t);
  }
  if (SceneObject* o = ref->object.get())
    if (Canvas* c = o->GetComponentInParent<Canvas>(true))
      if (Canvas* root = c->rootCanvas()) {
        // The root canvas is used so that objects on nested canvases share one set of units.
        Vector3 l = root->transform().InverseTransformPoint(point);
        return {l.x, l.y};
      }
  // Not on a canvas: millimetres in the plane.
  Vector3 up = std::abs(Vector3::Dot(n, Vector3::up())) > 0.99f ? Vector3::forward() : Vector3::up();
  // Builds two axes in the plane. For n = (0,0,1), right is (1,0,0) and up2 is (0,1,0), so a point
  // moving 0.012 along x changes the position by 12, past the default threshold of 10.
  Vector3 right = Vector3::Cross(up, n).normalized();
  Vector3 up2 = Vector3::Cross(n, right).normalized();
  return {Vector3::Dot(point, right) * 1000.0f, Vector3::Dot(point, up2) * 1000.0f};
}

void EventSystem::ProcessPointer(Pointer& p) {
  PointerEventData& d = *p.data;
  d.Reset();
  d.kind = p.state.kind;
  d.worldRay = p.state.ray;
  d.maxDistance = p.state.maxDistance;
  d.scrollDelta = p.state.scrollDelta;

  std::vector<RaycastResult> results;
  // Must come before the position is worked out, because PlanePosition reads the current hit.
  RaycastAll(d, results);
  d.pointerCurrentRaycast.Clear();
  for (auto& r : results)
    if (r.isValid()) {
      d.pointerCurrentRaycast = r;
      break;
    }
  SceneObject* over = d.pointerCurrentRaycast.object.get();

  Vector2 pos = p.state.screenPosition ? *p.state.screenPosition : PlanePosition(d, p);
  d.delta = pos - d.position;
  d.position = pos;

  // Hover is settled before the press, so an object gets enter before down.
  HandleExitEnter(d, over);
  over = d.pointerCurrentRaycast.object.get();  // handlers may have destroyed it
  bool pressed = p.state.pressed;
  if (pressed && !p.wasPressed) Press(d, over);
  if (!pressed && p.wasPressed) Release(d, over);
  p.wasPressed = pressed;
  // Also runs in the frame of the press, which lets a drag without threshold begin at once.
  if (pressed) Drag(d);
  if (d.IsScrolling() && over) ExecuteEvents::ExecuteHierarchy<IScrollHandler>(over, d);
}

void EventSystem::ExitAll(PointerEventData& d) {
  // The list is copied and emptied first, so a handler that changes d.hovered cannot disturb the
  // loop.
  auto hovered = d.hovered;
  d.hovered.clear();
  for (auto& h : hovered)
    if (SceneObject* o = h.get()) ExecuteEvents::Execute<IPointerExitHandler>(o, d);
  d.pointerEnter.reset();
}

void EventSystem::HandleExitEnter(PointerEventData& d, SceneObject* newEnter) {
  std::erase_if(d.hovered, [](const Handle<SceneObject>& h) { return !h.alive(); });
  SceneObject* oldEnter = d.pointerEnter.get();
  if (!oldEnter) {
    // The object under the pointer was destroyed: its deepest live ancestor still hovered
    // stands for it, so the rest of the branch does not see a spurious exit and enter.
    for (auto& h : d.hovered)
      if ((oldEnter = h.get())) break;
  }
  if (!newEnter || !oldEnter) {
    ExitAll(d);
    if (!newEnter) return;
  }
  if (oldEnter == newEnter && oldEnter) return;
  // Moving from button A to button B in one panel makes the panel the root: A gets exit, B gets
  // enter, the panel neither. Without an old target the root is null and the whole new branch is
  // entered.
  SceneObject* root = CommonRoot(oldEnter, newEnter);
  if (oldEnter) {
    for (SceneObject* t = oldEnter; t && t != root; t = t->parentObject()) {
      ExecuteEvents::Execute<IPointerExitHandler>(t, d);
      std::erase_if(d.hovered, [&](const Handle<SceneObject>& h) { return h.get() == t || !h.alive(); });
    }
  }
  // Set before the enter calls, so their handlers already see the new target.
  d.pointerEnter = newEnter;
  for (SceneObject* t = newEnter; t && t != root; t = t->parentObject()) {
    ExecuteEvents::Execute<IPointerEnterHandler>(t, d);
    d.hovered.emplace_back(t);
  }
}

void EventSystem::Press(PointerEventData& d, SceneObject* over) {
  d.eligibleForClick = true;
  d.delta = Vector2::zero();
  d.dragging = false;
  d.useDragThreshold = true;
  d.pressPosition = d.position;
  // Kept for the whole press: PlanePosition measures ray pointers against this hit.
  d.pointerPressRaycast = d.pointerCurrentRaycast;

  // Pressing elsewhere than the selection deselects it.
  SceneObject* selectHandler = ExecuteEvents::GetEventHandler<ISelectHandler>(over);
  // A press inside the selected object leaves the selection alone. Here it is only cleared; the
  // new object is not selected by this method.
  if (selectHandler != selected_.get()) SetSelectedObject(nullptr, &d);

  SceneObject* pressed = over ? ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(over, d) : nullptr;
  SceneObject* click = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
  // Without a down handler the click handler counts as the pressed object, so it still receives
  // up.
  if (!pressed) pressed = click;
  float now = Time::unscaledTime();
  if (pressed && d.pointerPress.get() == pressed && now - d.clickTime < 0.3f)
    ++d.clickCount;
  else
    d.clickCount = 1;
  d.clickTime = now;
  d.pointerPress = pressed;
  d.rawPointerPress = over;
  d.pointerClick = click;
  SceneObject* drag = ExecuteEvents::GetEventHandler<IDragHandler>(over);
  d.pointerDrag = drag;
  // Sent before Drag runs in the same pass, so a handler can still clear useDragThreshold, which
  // was set again above.
  if (drag) ExecuteEvents::Execute<IInitializePotentialDragHandler>(drag, d);
}

void EventSystem::Release(PointerEventData& d, SceneObject* over) {
  if (SceneObject* p = d.pointerPress.get()) ExecuteEvents::Execute<IPointerUpHandler>(p, d);
  SceneObject* upHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
  SceneObject* click = d.pointerClick.get();
  // The click handler is looked up from the object under the pointer, so pressing a button and
  // releasing over its label still clicks. Drop is tried only when no click is due.
  if (click && click == upHandler && d.eligibleForClick)
    ExecuteEvents::Execute<IPointerClickHandler>(click, d);
  else if (d.pointerDrag.alive() && d.dragging && over)
    ExecuteEvents::ExecuteHierarchy<IDropHandler>(over, d);
  d.eligibleForClick = false;
  d.pointerPress.reset();
  d.rawPointerPress.reset();
  d.pointerClick.reset();
  // Comes last, after click or drop, and while dragging is still true for the handler.
  if (SceneObject* drag = d.pointerDrag.get(); drag && d.dragging) ExecuteEvents::Execute<IEndDragHandler>(drag, d);
  d.dragging = false;
  d.pointerDrag.reset();
}

void EventSystem::Drag(PointerEventData& d) {
  SceneObject* drag = d.pointerDrag.get();
  if (!drag) return;
  if (!d.dragging) {
    float threshold = static_cast<float>(pixelDragThreshold);
    // Squared lengths avoid a root: with threshold 10, a move of (6,8) gives 100, which is not
    // below 100, so the drag begins.
    if (d.useDragThreshold && (d.position - d.pressPosition).sqrMagnitude() < threshold * threshold) return;
    ExecuteEvents::Execute<IBeginDragHandler>(drag, d);
    d.dragging = true;
    // When a parent takes over the drag from a pressed child, the child gets its up now and loses
    // the click. Clearing pointerPress keeps Release from sending a second up.
    if (SceneObject* p = d.pointerPress.get(); p && p != drag) {
      ExecuteEvents::Execute<IPointerUpHandler>(p, d);
      d.eligibleForClick = false;
      d.pointerPress.reset();
      d.rawPointerPress.reset();
    }
    // The handle is read again because the handlers above may have destroyed the dragged object.
    if ((drag = d.pointerDrag.get())) ExecuteEvents::Execute<IDragHandler>(drag, d);
    return;
  }
  if (d.IsPointerMoving()) ExecuteEvents::Execute<IDragHandler>(drag, d);
}

void EventSystem::ReleaseAll() {
  for (auto& [id, p] : pointers_) {
    if (p.wasPressed) Release(*p.data, nullptr);
    // The pointers stay in the map, so one still held when passes resume counts as a new press.
    p.wasPressed = false;
    ExitAll(*p.data);
  }
}

}  // namespace engine
