#pragma once
// The warning line of the pages: in Group, Home, Login and Landing it shows the error message the
// main state was shown with (the GUI canvas's ErrorMessage); elsewhere it is hidden. The count of
// offline days left comes with the identities.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Text;
}

namespace app {

class ReconnectionWarningMessageScript : public engine::Component {
 public:
  engine::Handle<engine::Text> _errorText;
  void Update() override;
};

}  // namespace app
