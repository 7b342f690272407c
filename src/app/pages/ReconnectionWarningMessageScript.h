#pragma once
// The warning line of the pages, shown only in Group, Home, Login and Landing: the error message
// the main state was shown with (the GUI canvas's ErrorMessage), else, while the connection is
// down, how many days of offline use the device and the signed-in user have left.
#include <limits>
#include <optional>
#include <string>

#include "engine/core/Clock.h"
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

  static constexpr double Unlimited = std::numeric_limits<double>::max();
  // The text for the days left to the device and to the user (Unlimited for none); none when
  // both are unlimited.
  static std::optional<std::string> OfflineText(double deviceDays, double userDays);
};

}  // namespace app
