#include "app/pages/Home.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/ui/Text.h"

namespace app {

void Home::set_Title(const std::string& title) {
  title_ = title;
  if (engine::SceneObject* object = TitleObject.get())
    if (auto* text = object->GetComponent<engine::Text>()) text->set_text(title);
}

void Home::DisplayExperiences(const std::string& /*workspaceId*/,
                              const std::vector<content::ExperienceMetadataLanguages>& experiences,
                              std::optional<identity::IdentityType> /*identityType*/) {
  for (const auto& e : experiences)
    if (std::find(experienceIds_.begin(), experienceIds_.end(), e.Metadata.ExperienceId) == experienceIds_.end())
      experienceIds_.push_back(e.Metadata.ExperienceId);
}

void Home::InitDisplay() {}

}  // namespace app
