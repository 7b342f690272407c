#pragma once
// On a page's back button: runs the back navigation; on phones it hides itself and shows the
// on-screen back button instead.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Button;
}

namespace app {

class BackButtonScript : public engine::Component {
 public:
  engine::Handle<engine::Button> Button;
  void Start() override;
  void OnClick();
};

}  // namespace app
