#pragma once
// The gaze pointer on the camera's permanent pointer object: a dot in the middle of the view with
// the dwell ring around it. Inside an experience it sits on the camera at a small scale; in the
// menus it floats 300 units ahead at half scale. Gaze mode's events show and hide it.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

namespace engine {
class SpriteRenderer;
class Transform;
}  // namespace engine

namespace app {
class CircularTimerScript;
}

namespace devices {

class GazeStatusHandler;

class PointerScript : public engine::Component {
 public:
  static constexpr const char* MorvelGreenHexColor = "#26D8C6";
  static constexpr float GazePointerMenuZPos = 300;
  static inline const engine::Vector3 GazePointerMenuScale{0.5f, 0.5f, 0.5f};
  static inline const engine::Vector3 GazePointerExperienceScale{0.13f, 0.13f, 0.13f};
  static inline const engine::Vector3 GazePointerExperienceScaleForMobileVR{0.04f, 0.04f, 0.04f};

  engine::Handle<engine::SceneObject> GazePointer;
  engine::Handle<engine::SpriteRenderer> GazePointerSelection;
  engine::Handle<app::CircularTimerScript> CircularTimer;
  // The shared gaze state; the main component's when none is given.
  std::shared_ptr<GazeStatusHandler> _gazeStatusHandler;

  // Ring duration, visibility by the gaze state, placement, and the gaze event handlers (added
  // once however often it runs: both gaze handlers share this pointer).
  void Init(float timerDuration);
  void OnEnableGaze();
  void OnDisableGaze();
  void SwitchPointerToSelectionMode();
  void SwitchPointerToWaitingMode();
  void OnClick();
  void SetCursorColor(const engine::Color& color);
  void InitCursorColor();
  bool IsMobileVRActivated() const;

  void Update() override;

  // The permanent pointer object with its dot and ring, under parent.
  static PointerScript* Create(engine::Transform* parent);

 private:
  GazeStatusHandler* Status() const;
  void Place();
  engine::ScopedSubscription onEnable_, onDisable_;
  bool subscribed_ = false;
};

}  // namespace devices
