#pragma once
// The home page: the experiences of one workspace (or the samples) as tiles grouped by program,
// one program grid shown at a time. The arrows (and the left and right arrow keys) step through
// the programs, wrapping; the program shown is remembered under "SelectedProgram".
//
// The main component fills the page (DisplayExperiences, then InitDisplay) in the frame it shows
// it; the page runs InitDisplay again at its first frame and then decides its tile size.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/IdentityType.h"
#include "content/db/ExperienceMetadataLanguages.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"

namespace engine {
class RectTransform;
class SceneObject;
class Text;
}  // namespace engine
namespace content {
class DownloadManager;
}

namespace app {

class ExperienceTilesGridScript;

class Home : public engine::Component {
 public:
  static constexpr const char* defaultProgramKey = "Default";
  static constexpr const char* SelectedProgramKey = "SelectedProgram";

  // Set by the template.
  engine::Handle<engine::RectTransform> ExperiencesRectTransform;
  std::string ExperienceTileListPrefab = "Gui/Prefabs/Home/ExperienceTileList";
  engine::Handle<engine::SceneObject> programsObject;
  engine::Handle<engine::SceneObject> TitleObject;
  engine::Handle<engine::SceneObject> programSelector;
  engine::Handle<engine::Text> ProgramName;
  engine::Handle<engine::SceneObject> Message;

  // Run-time state.
  std::map<std::string, engine::Handle<engine::SceneObject>> ProgramsGOs;
  std::vector<std::string> Programs;
  int CurrentProgram = 0;
  int programNumber = 0;
  std::shared_ptr<content::DownloadManager> thumbnailDownloadManager;
  engine::Vector2 experienceTileSize{360, 180};

  const std::string& Title() const { return title_; }
  void set_Title(const std::string& title);

  // Adds the programs and tiles of the workspace not shown yet.
  virtual void DisplayExperiences(const std::string& workspaceId,
                                  const std::vector<content::ExperienceMetadataLanguages>& experiences,
                                  std::optional<identity::IdentityType> identityType);
  virtual void InitDisplay();
  void NextProgram();
  void PrevProgram();

  // The tile size for an area of that size (VR always takes the small tiles).
  static engine::Vector2 TileSizeFor(engine::Vector2 area, bool vr);

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void AddProgram(const std::string& programName, std::vector<const content::ExperienceMetadataLanguages*> experiences);
  void Step(int delta);
  void ShowCurrent(bool show);
  std::string title_;
};

}  // namespace app
