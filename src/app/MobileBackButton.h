#pragma once
// The phone's on-screen back button; hidden in Group, ExperienceVR, Settings and Landing.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace app {

class MobileBackButton : public engine::Component {
 public:
  engine::Handle<engine::SceneObject> ExperienceButton;
  void Start() override;
  void Update() override;
  void DisplayButton();
  void DisplayNone();
  // Marks the back input for the phone controls' next query.
  void ClickBackButton();
};

}  // namespace app
