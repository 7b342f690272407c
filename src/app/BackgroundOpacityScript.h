#pragma once
// Gives the page background its state's opacity whenever the state changes, so a colour other
// code sets on it stays until the next change.
#include <optional>

#include "common/ApplicationState.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Image;
}

namespace app {

class BackgroundOpacityScript : public engine::Component {
 public:
  engine::Handle<engine::Image> _backgroundImage;
  std::optional<ApplicationState> currentState;
  void Update() override;
};

}  // namespace app
