#pragma once
// The application's side of a running experience: the main component, found through Config.
#include "player/PlayerServices.h"

namespace player {

class MainScriptHost : public IPlayerHost {
 public:
  bool IsOnline() const override;
  engine::Task<void> ExitExperienceAsync() override;
  void LaunchOtherExperience(const std::string& id, const std::string& language, bool cardboard) override;
  void EditExperience(const std::string& id, const std::string& language) override;
  void DisplayError(const std::string& message, const std::string& moreInformation) override;
  void EnterVR() override;
  void RemoveGUI() override;
  void SetFloorVisible(bool visible) override;
};

}  // namespace player
