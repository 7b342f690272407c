/*
 * Sends the current event system a snapshot of this pointer on each update and withdraws it by
 * pointerId on disable.
 */
#include "engine/ui/PointerRay.h"

#include "engine/core/Transform.h"
#include "engine/ui/EventSystem.h"

namespace engine {

Ray PointerRay::ray() const { return Ray(transform().position(), transform().forward()); }

void PointerRay::Update() {
  EventSystem* es = EventSystem::current();
  if (!es) return;
  PointerState s;
  s.ray = ray();
  s.pressed = pressed;
  s.kind = kind;
  s.maxDistance = maxDistance;
  s.scrollDelta = scrollDelta;
  // Cleared so the next update does not send the same scroll again.
  scrollDelta = Vector2::zero();
  es->SetPointer(pointerId, s);
}

void PointerRay::OnDisable() {
  if (EventSystem* es = EventSystem::current()) es->RemovePointer(pointerId);
}

}  // namespace engine
