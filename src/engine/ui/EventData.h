#pragma once
// What pointer events carry. Every pointer is a ray in world space (a mouse or touch ray comes
// from the event camera through the screen point), so world-space canvases and colliders are hit
// the same way.
#include <limits>
#include <optional>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/Ray.h"

namespace engine {

class BaseRaycaster;
class EventSystem;
class RectTransform;

struct RaycastResult {
  Handle<SceneObject> object;
  Handle<BaseRaycaster> module;
  float distance = 0;
  int index = 0;  // order of the hit in the whole ray cast
  int depth = 0;  // draw order inside a canvas (later draws are above)
  int sortingOrder = 0;
  Vector3 worldPosition;
  Vector3 worldNormal;
  Vector2 screenPosition;
  bool isValid() const { return object.alive() && module.alive(); }
  void Clear() { *this = RaycastResult{}; }
};

enum class InputButton { Left = 0, Right = 1, Middle = 2 };

enum class PointerKind { Mouse, Touch, Gaze, ControllerRay, Hand };

class BaseEventData {
 public:
  explicit BaseEventData(EventSystem* system = nullptr) : eventSystem(system) {}
  virtual ~BaseEventData() = default;
  EventSystem* eventSystem;
  bool used = false;
  void Use() { used = true; }
  void Reset() { used = false; }
  SceneObject* selectedObject() const;
};

class PointerEventData : public BaseEventData {
 public:
  using BaseEventData::BaseEventData;

  int pointerId = -1;
  PointerKind kind = PointerKind::Mouse;
  InputButton button = InputButton::Left;

  // The pointer this frame.
  Ray worldRay;
  float maxDistance = std::numeric_limits<float>::infinity();
  Vector2 position;  // screen pixels for mouse and touch; the canvas-plane point otherwise
  Vector2 delta;
  Vector2 pressPosition;
  Vector2 scrollDelta;

  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;

  Handle<SceneObject> pointerEnter;
  Handle<SceneObject> pointerPress;     // receives up (and click when it is the click handler)
  Handle<SceneObject> rawPointerPress;  // the object hit when pressed
  Handle<SceneObject> pointerClick;
  Handle<SceneObject> pointerDrag;
  std::vector<Handle<SceneObject>> hovered;

  bool eligibleForClick = false;
  bool dragging = false;
  bool useDragThreshold = true;
  int clickCount = 0;
  float clickTime = 0;

  bool IsPointerMoving() const { return delta.sqrMagnitude() > 0; }
  bool IsScrolling() const { return scrollDelta.sqrMagnitude() > 0; }
  // The point where this frame's ray meets rect's plane, in rect's local space. False when the
  // ray is parallel to the plane or points away from it.
  bool LocalPointInRectangle(const RectTransform& rect, Vector2& local) const;
};

}  // namespace engine
