#pragma once
// The dwell ring of the gaze pointer: shown while a dwell counts down, its fill going from full to
// empty over the duration. Stopped, it is hidden with nothing remaining.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"

namespace engine {
class SpriteRenderer;
}

namespace devices {

class CircularTimer : public engine::Component {
 public:
  float duration = 1;
  float remaining = 0;
  bool running = false;
  // The ring's renderer (its colour is the pointer colour).
  engine::Handle<engine::SpriteRenderer> ring;

  // Shows the ring with the full duration remaining.
  void StartTimer();
  // Hides the ring, nothing remaining.
  void StopTimer();
  // Back to the full duration, still running.
  void Restart() { remaining = duration; }
  float fill() const { return duration > 0 ? remaining / duration : 0; }
  void SetColor(const engine::Color& color);

  void Update() override;
};

}  // namespace devices
