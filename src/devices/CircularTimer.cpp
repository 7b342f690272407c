/*
 * Counts a dwell down by frame time and scales the ring by the fraction left. Reaching zero only
 * clamps: running stays true until StopTimer is called, so the end is read from remaining.
 */
#include "devices/CircularTimer.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/render/SpriteRenderer.h"

namespace devices {

void CircularTimer::StartTimer() {
  running = true;
  remaining = duration;
  if (ring) ring->set_enabled(true);
}

void CircularTimer::StopTimer() {
  running = false;
  remaining = 0;
  if (ring) ring->set_enabled(false);
}

void CircularTimer::SetColor(const engine::Color& color) {
  if (ring) ring->color = color;
}

void CircularTimer::Update() {
  if (running) remaining = std::max(0.0f, remaining - engine::Time::deltaTime());
  // The ring shrinks as the dwell runs out.
  if (ring) {
    // With duration 2 and remaining 0.5 the scale is 0.25.
    const float f = running ? fill() : 0;
    ring->transform().set_localScale({f, f, 1});
  }
}

}  // namespace devices
