#pragma once
// The experience page of one workspace, or of the samples: its title and the experiences it
// lists. The program grids and tiles come with the home page itself.
#include <optional>
#include <string>
#include <vector>

#include "content/db/ExperienceMetadataLanguages.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "identity/IdentityType.h"

namespace app {

class Home : public engine::Component {
 public:
  // The page title text.
  engine::Handle<engine::SceneObject> TitleObject;

  const std::string& Title() const { return title_; }
  void set_Title(const std::string& title);

  // Adds the experiences of the workspace not shown yet.
  virtual void DisplayExperiences(const std::string& workspaceId,
                                  const std::vector<content::ExperienceMetadataLanguages>& experiences,
                                  std::optional<identity::IdentityType> identityType);
  virtual void InitDisplay();

  const std::vector<std::string>& ExperienceIds() const { return experienceIds_; }

 private:
  std::string title_;
  std::vector<std::string> experienceIds_;
};

}  // namespace app
