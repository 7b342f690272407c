#pragma once
// Turns pointers into UI and scene events. The enabled event system of the scene is current();
// while it is disabled nothing is processed.
//
// Pointers, each frame (Update, or Process):
//   - the mouse (id -1) and touches (their finger ids), when processMouse / processTouches and a
//     camera gives them a ray through the screen point;
//   - ray pointers given with SetPointer (gaze, controller rays, hands) and kept until
//     RemovePointer.
// For each pointer, in order:
//   1. ray cast through every ray caster (BaseRaycaster sorting); the first hit is the current one;
//   2. exit and enter: objects no longer under the pointer get exit (deepest first, up to the
//      first ancestor shared with the new target), then the new ones get enter (deepest first);
//   3. on press: down goes to the first handler up from the hit; the selection moves; potential
//      drag is announced;
//   4. on release: up to the pressed object; click when the click handler under the pointer is
//      the one pressed; drop and end of drag;
//   5. drag: begins once the pointer moved past the drag threshold (or at once when the handler
//      asked for no threshold), then each frame;
//   6. scroll goes to the first scroll handler up from the hit.
// Handlers run synchronously; they may change or destroy anything (objects are held by Handle).
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/EventData.h"

namespace engine {

class Camera;

struct PointerState {
  Ray ray;
  bool pressed = false;
  Vector2 scrollDelta;
  PointerKind kind = PointerKind::ControllerRay;
  float maxDistance = std::numeric_limits<float>::infinity();
  // Screen position for pointers that have one (mouse, touch).
  std::optional<Vector2> screenPosition;
};

class EventSystem : public Component {
 public:
  EventSystem();
  ~EventSystem() override;

  // The event system enabled most recently (none when none is enabled).
  static EventSystem* current();

  bool processMouse = true;
  bool processTouches = true;
  // Movement (screen pixels, or canvas units for ray pointers) before a drag begins.
  int pixelDragThreshold = 10;
  bool sendNavigationEvents = true;

  SceneObject* currentSelectedObject() const { return selected_.get(); }
  // Deselects the previous object (deselect event) and selects obj (select event).
  void SetSelectedObject(SceneObject* obj, BaseEventData* data = nullptr);
  bool alreadySelecting() const { return selecting_; }

  // Every hit of every enabled ray caster for this pointer, sorted (see BaseRaycaster).
  void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results);
  static bool RaycastComparer(const RaycastResult& a, const RaycastResult& b);
  bool IsPointerOverGameObject(int pointerId = -1) const;

  void SetPointer(int pointerId, const PointerState& state);
  void RemovePointer(int pointerId);
  // The pointer's event data (none for an unknown pointer).
  PointerEventData* GetPointerEventData(int pointerId);

  // One pass over every pointer (Update calls it each frame).
  void Process();

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  struct Pointer {
    std::unique_ptr<PointerEventData> data;
    PointerState state;
    bool wasPressed = false;
    bool fromInput = false;  // mouse or touch, refreshed every frame
    bool seen = false;
  };
  void ProcessPointer(Pointer& p);
  void HandleExitEnter(PointerEventData& d, SceneObject* newEnter);
  void Press(PointerEventData& d, SceneObject* over);
  void Release(PointerEventData& d, SceneObject* over);
  void Drag(PointerEventData& d);
  void ExitAll(PointerEventData& d);
  Vector2 PlanePosition(const PointerEventData& d, const Pointer& p) const;
  void PollInput();
  void ReleaseAll();

  std::map<int, Pointer> pointers_;
  Handle<SceneObject> selected_;
  bool selecting_ = false;
  bool processing_ = false;
  std::vector<int> releaseAfterPass_;  // pointers pressed and released between two frames
};

}  // namespace engine
