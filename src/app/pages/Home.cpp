/*
 * Groups one workspace's experiences by program, builds a grid of tiles for each group and shows
 * one grid at a time. DisplayExperiences filters and groups, AddProgram creates or tops up a grid
 * and leaves it hidden, and InitDisplay then sorts the program names, picks the current one and
 * shows its grid. Programs holds the order and ProgramsGOs the grids by name, while CurrentProgram
 * is an index into Programs, so InitDisplay has to follow whenever programs were added.
 */
#include "app/pages/Home.h"

#include <algorithm>

#include "app/CultureCompare.h"
#include "app/MainScript.h"
#include "app/pages/ExperienceTilesGridScript.h"
#include "common/Config.h"
#include "common/Strings.h"
#include "content/download/DownloadManager.h"
#include "content/storage/SPrefs.h"
#include "devices/DeviceSettings.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "identity/AuthorizationHelper.h"
#include "identity/DeviceManager.h"
#include "identity/Identity.h"

namespace app {

namespace {

// An access token is judged by the device manager's rights, every other identity type, or none
// given, by the current user's. A token without a main script or device manager sees no drafts.
bool MayShowDrafts(const std::string& workspaceId, std::optional<identity::IdentityType> identityType) {
  MainScript* main = Config::mainScript.get();
  if (identityType == identity::IdentityType::AccessToken)
    return main && main->DeviceManager && main->DeviceManager->Can(identity::WorkspaceRights::ReadDraft, workspaceId);
  const identity::Identity* user = main ? main->CurrentUser.get() : nullptr;
  return identity::AuthorizationHelper::Can(user, identity::WorkspaceRights::ReadDraft, workspaceId);
}

bool IsOnline() {
  MainScript* main = Config::mainScript.get();
  return main && main->IsOnline();
}

}  // namespace

void Home::set_Title(const std::string& title) {
  title_ = title;
  if (engine::SceneObject* object = TitleObject.get())
    if (auto* text = object->GetComponent<engine::Text>()) text->set_text(title);
}

void Home::Awake() {
  // Made here because AddProgram adds no tiles while this pointer is null.
  thumbnailDownloadManager = std::make_shared<content::DownloadManager>(2, 20, engine::CancellationToken::None(), true);
}

void Home::OnDestroy() {
  if (thumbnailDownloadManager) thumbnailDownloadManager->Dispose();
}

void Home::Start() {
  InitDisplay();
  // Without a rect the area stays at 360 by 180, which is wider than high, so the large tiles are
  // kept outside VR.
  engine::Vector2 area = experienceTileSize;
  if (auto* rect = ExperiencesRectTransform.get()) area = rect->size();
  experienceTileSize = TileSizeFor(area, Config::DeviceSettings().IsVR());
  // Grids filled before this frame were built with the default cell size.
  for (auto& [name, grid] : ProgramsGOs)
    if (auto* object = grid.get())
      if (auto* script = object->GetComponent<ExperienceTilesGridScript>())
        script->SetTileSize(experienceTileSize.x, experienceTileSize.y);
}

engine::Vector2 Home::TileSizeFor(engine::Vector2 area, bool vr) {
  // An area of 800 by 1200 gets small tiles; 1180 by 440 is not upright and 1080 by 1920 is not
  // under 1000 wide, so both get large ones.
  if ((area.x < 1000 && area.x < area.y) || vr) return {250, 125};
  return {360, 180};
}

void Home::Update() {
  if (engine::Input::GetKeyDown(engine::KeyCode::RightArrow)) NextProgram();
  if (engine::Input::GetKeyDown(engine::KeyCode::LeftArrow)) PrevProgram();
}

void Home::DisplayExperiences(const std::string& workspaceId,
                              const std::vector<content::ExperienceMetadataLanguages>& experiences,
                              std::optional<identity::IdentityType> identityType) {
  const bool drafts = MayShowDrafts(workspaceId, identityType);
  // The groups point into the caller's vector, which stays unchanged during the call.
  std::vector<const content::ExperienceMetadataLanguages*> unnamed;
  std::vector<std::pair<std::string, std::vector<const content::ExperienceMetadataLanguages*>>> named;
  for (const auto& e : experiences) {
    if (e.Metadata.GroupName != workspaceId) continue;
    if (e.Metadata.IsDraft && !drafts) continue;
    const std::string& program = e.Metadata.ProgramName;
    if (program.empty()) {
      unnamed.push_back(&e);
      continue;
    }
    // The linear search keeps programs in the order they first appear, which a map would not.
    auto it = std::find_if(named.begin(), named.end(), [&](const auto& g) { return g.first == program; });
    if (it == named.end()) named.push_back({program, {&e}});
    else it->second.push_back(&e);
  }
  if (!unnamed.empty()) AddProgram(defaultProgramKey, std::move(unnamed));
  for (auto& [name, group] : named) AddProgram(name, std::move(group));
}

void Home::AddProgram(const std::string& programName,
                      std::vector<const content::ExperienceMetadataLanguages*> experiences) {
  engine::SceneObject* grid = nullptr;
  // A grid destroyed meanwhile leaves an empty handle here, so it is built again under the same
  // name; the check of Programs below then avoids counting it twice.
  if (auto it = ProgramsGOs.find(programName); it != ProgramsGOs.end()) grid = it->second.get();
  if (!grid) {
    engine::Transform* parent = programsObject ? &programsObject->transform() : &transform();
    grid = engine::Instantiate(ExperienceTileListPrefab, parent);
    if (!grid) return;
    grid->name = programName;
    ProgramsGOs[programName] = grid;
    if (std::find(Programs.begin(), Programs.end(), programName) == Programs.end()) {
      Programs.push_back(programName);
      ++programNumber;
    }
  }
  auto* script = grid->GetComponent<ExperienceTilesGridScript>();
  if (script && thumbnailDownloadManager) {
    std::vector<std::pair<std::string, const content::ExperienceMetadataLanguages*>> keyed;
    keyed.reserve(experiences.size());
    // Titles are lower-cased once each instead of at every comparison, and equal titles keep their
    // incoming order.
    for (const auto* e : experiences) keyed.emplace_back(CultureCompare::ToLower(e->Metadata.Title), e);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return CultureCompare::Less(a.first, b.first); });
    for (const auto& [key, e] : keyed)
      if (!script->HasExperience(e->Metadata.ExperienceId))
        script->AddExperience(*e, *thumbnailDownloadManager, experienceTileSize.x, experienceTileSize.y);
  }
  // Even the grid on show is hidden here, until InitDisplay picks one.
  grid->SetActive(false);
}

void Home::ShowCurrent(bool show) {
  if (CurrentProgram < 0 || CurrentProgram >= static_cast<int>(Programs.size())) return;
  const std::string& name = Programs[CurrentProgram];
  if (auto it = ProgramsGOs.find(name); it != ProgramsGOs.end())
    if (engine::SceneObject* grid = it->second.get()) grid->SetActive(show);
  if (engine::Text* label = ProgramName.get()) label->set_text(show ? name : std::string());
}

void Home::InitDisplay() {
  // Sorting moves the indexes, so the current program is found again by its stored name, or falls
  // back to the first.
  std::stable_sort(Programs.begin(), Programs.end(), CultureCompare::Less);
  CurrentProgram = 0;
  if (identity::SPrefs::HasKey(SelectedProgramKey)) {
    const std::string stored = identity::SPrefs::GetString(SelectedProgramKey);
    auto it = std::find(Programs.begin(), Programs.end(), stored);
    if (it != Programs.end()) CurrentProgram = static_cast<int>(it - Programs.begin());
  }
  if (!Programs.empty()) {
    // Only the current grid shows, whichever showed before the order changed.
    for (auto& [name, grid] : ProgramsGOs)
      if (engine::SceneObject* object = grid.get()) object->SetActive(false);
    ShowCurrent(true);
    if (engine::SceneObject* message = Message.get()) message->SetActive(false);
  } else if (engine::SceneObject* message = Message.get()) {
    message->SetActive(true);
    if (auto* text = message->GetComponentInChildren<engine::Text>(true))
      text->set_text(IsOnline() ? std::string(Strings::NoExperienceErrorMessage)
                                : std::string(Strings::NoOfflineExperienceErrorMessage));
  }
  if (engine::SceneObject* selector = programSelector.get()) selector->SetActive(Programs.size() >= 2);
}

void Home::Step(int delta) {
  if (programNumber <= 0 || Programs.empty()) return;
  ShowCurrent(false);
  // Adding programNumber keeps the sum from going negative: with 3 programs, a step back from 0
  // gives (0 + 3 - 1) % 3 = 2, and a step on from 2 gives 6 % 3 = 0.
  CurrentProgram = (CurrentProgram + programNumber + delta) % programNumber;
  // The name is stored because an index would point elsewhere once programs are added and sorted.
  identity::SPrefs::SetString(SelectedProgramKey, Programs[CurrentProgram]);
  ShowCurrent(true);
}

void Home::NextProgram() { Step(1); }
void Home::PrevProgram() { Step(-1); }

}  // namespace app
