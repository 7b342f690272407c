#pragma once
// The floor under the learner: while it is shown, the star circle and the restart bubble follow
// the experience's HideFloor and HideRestart flags; once hidden, both are active again for the
// next experience.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class SceneObject;
}

namespace player {

class ExperienceScript;

class BottomGO : public engine::Component {
 public:
  engine::Handle<engine::SceneObject> RestartBubble;
  engine::Handle<engine::SceneObject> StarCircle;
  // The experience whose flags count; the one in use (Config) when none is set.
  engine::Handle<ExperienceScript> Experience;

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace player
