#pragma once
// The loading page, shown while the application starts and while an experience prepares.
//
// Its loading line says, every frame, whether the application is loading, migrating its stored
// data or extracting packaged experiences; the extraction view follows the extraction's progress
// (DecompressAssetsFiles: IsDecompressing, CurrentZip/NumberOfZips, CurrentZipFileDone/
// CurrentZipFileCount), the migration's flag is V3Update::IsMigrating. Independently, the player
// shows one of six step views at a time (Launch, LocalCheck, ContentDownloaded, ContentLoaded,
// WorldsCreated, GetBackHome) and feeds their progress displays, or replaces them by the learner
// registration form (Register).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Slider;
class Text;
}  // namespace engine

namespace model {
struct ExperienceEssentials;
}
namespace player {
class ExperienceScript;
}

namespace app {

// The progress display of a step view: a status text and, optionally, a slider.
class LoadingStatus : public engine::Component {
 public:
  enum class LoadingType { Raw = 0, Bytes = 1 };

  engine::Handle<engine::Text> statusObject;
  engine::Handle<engine::Slider> ProgressBar;  // may be none
  LoadingType Type = LoadingType::Raw;

  void Start() override { ResetProgressBar(); }
  void UpdateStatus(const std::string& text);
  // Raw: "value of max"; Bytes (kilobytes): "p% of m.mmMB", left as it was for a total of 0.
  void UpdateProgressBar(float value, float max);
  void ResetProgressBar();

  // The status texts, without a display (tests, the player's logs).
  static std::string RawText(float value, float max);
  static std::string BytesText(float value, float max);
};

class Loading : public engine::Component {
 public:
  engine::Handle<engine::SceneObject> DownloadingObject;
  engine::Handle<engine::SceneObject> LocalCheckObject;
  engine::Handle<engine::SceneObject> LoadingContentObject;
  engine::Handle<engine::SceneObject> CreatingWorldsObject;
  engine::Handle<engine::SceneObject> LaunchingObject;
  engine::Handle<engine::SceneObject> BackHomeObject;
  // Carries a player::Register.
  engine::Handle<engine::SceneObject> RegisterObject;
  engine::Handle<engine::SceneObject> IconObject;
  engine::Handle<engine::Text> LoadingTextObject;
  // Holds one text and one slider.
  engine::Handle<engine::SceneObject> ExtractionFilesObject;

  void Update() override;

  // Each shows its step view and hides the other five.
  void Launch();
  void LocalCheck();
  void ContentDownloaded();
  void ContentLoaded();
  void WorldsCreated();
  void GetBackHome();
  // Hides the steps, the loading line and the icon, and shows the registration form.
  void Register(const model::ExperienceEssentials& experience, const std::string& language);

  // The display of a step view, or null.
  static LoadingStatus* StatusOf(engine::SceneObject* stepView);

  // Adds the six step views and the (hidden) registration form to a page made by the page
  // templates; called from the "Gui/Prefabs/Loading" template.
  static void AddSteps(engine::SceneObject* page, Loading& loading);

 private:
  void ShowStep(engine::SceneObject* shown);
};

// The player's side of the loading page: while an experience prepares, shows the step view of
// its loading status (once per change of view) and feeds its display: the download's bytes, the
// media prepared, the worlds created; at the registration status, the registration form once per
// launch. Sits beside the player component; the page comes from the main component.
class PlayerLoadingDisplay : public engine::Component {
 public:
  engine::Handle<player::ExperienceScript> Player;
  // The page to show; the main component's loading page (its other pages removed) by default.
  std::function<Loading*()> GetLoadingPage;
  // The download's bytes loaded and total kilobytes; the player's downloader by default.
  std::function<std::pair<std::int64_t, std::int64_t>()> DownloadProgress;

  void Update() override;
  Loading* page() const { return loadingElement_.get(); }

 private:
  engine::Handle<Loading> loadingElement_;
  bool showingDownload_ = false, showingCheck_ = false, showingContentLoad_ = false, showingWorldCreate_ = false;
  unsigned registrationShownFor_ = 0;
  bool registrationShown_ = false;
  void Showing(bool* flag);
};

}  // namespace app
