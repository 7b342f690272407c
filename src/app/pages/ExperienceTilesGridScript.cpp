/*
 * Makes the tiles of one grid from a template, sizes and names them, and hands each its experience
 * and the manager that loads its thumbnail. The ids kept in experienceIds let a caller ask
 * HasExperience first, since AddExperience itself does not look for duplicates.
 */
#include "app/pages/ExperienceTilesGridScript.h"

#include "app/pages/ExperienceElement.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"

namespace app {

void ExperienceTilesGridScript::AddExperience(const content::ExperienceMetadataLanguages& experience,
                                              content::DownloadManager& manager, float width, float height) {
  engine::SceneObject* tile = engine::Instantiate(ExperienceTilePrefab, &transform());
  if (!tile) return;
  if (auto* rect = dynamic_cast<engine::RectTransform*>(&tile->transform())) rect->set_sizeDelta({width, height});
  tile->name = experience.Metadata.ExperienceId;
  if (auto* element = tile->GetComponent<ExperienceElement>()) {
    element->SetExperience(experience);
    element->DownloadSetThumbnail(manager);
  }
  // Reached only when a tile was made, so an experience whose tile failed can be added later.
  experienceIds.insert(experience.Metadata.ExperienceId);
}

void ExperienceTilesGridScript::SetTileSize(float width, float height) {
  if (auto* grid = GetComponent<engine::GridLayoutGroup>()) grid->cellSize = {width, height};
}

}  // namespace app
