#pragma once
// The grid of one program's experience tiles.
#include <set>
#include <string>

#include "content/db/ExperienceMetadataLanguages.h"
#include "engine/core/Component.h"

namespace content {
class DownloadManager;
}

namespace app {

class ExperienceTilesGridScript : public engine::Component {
 public:
  std::string ExperienceTilePrefab = "Gui/Prefabs/Home/ExperienceTile";
  std::set<std::string> experienceIds;

  void AddExperience(const content::ExperienceMetadataLanguages& experience, content::DownloadManager& manager,
                     float width, float height);
  bool HasExperience(const std::string& experienceId) const { return experienceIds.count(experienceId) > 0; }
  // Gives the grid's layout the tile size.
  void SetTileSize(float width, float height);
};

}  // namespace app
