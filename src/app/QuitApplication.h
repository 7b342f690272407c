#pragma once
// The options that quit the application.
#include "engine/core/Component.h"

namespace app {

class QuitApplication : public engine::Component {
 public:
  void ExitGame();
  // Back to the first scene (this player has only one).
  void BackToUpLayer();
};

// Quits when the Escape key goes down.
class QuitGame : public engine::Component {
 public:
  void Update() override;
};

// Menu entry: asks for confirmation, then quits.
class ExitOptionScript : public engine::Component {
 public:
  void OnClick();
};

}  // namespace app
