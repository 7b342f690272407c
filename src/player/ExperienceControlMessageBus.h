#pragma once
// The shared channel of the two requests the in-experience controls raise: restart (the player
// listens) and exit (the main component listens). Raising a request nobody listens to does
// nothing. Main thread only.
#include "engine/core/Event.h"

namespace player {

class ExperienceControlMessageBus {
 public:
  engine::Event<> OnRestartExperience;
  engine::Event<> OnExitExperience;

  void RestartExperience() { OnRestartExperience.Invoke(); }
  void ExitExperience() { OnExitExperience.Invoke(); }
};

}  // namespace player
