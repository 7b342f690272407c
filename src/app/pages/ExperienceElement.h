#pragma once
// One experience tile of the home page: thumbnail, title, draft mark, stored size, language
// selector, and the controls to launch, edit, download (again), delete, follow a download in a
// progress pop-up, cancel it, and retry a failed one.
//
// The tile follows at most one download of the queue, frame by frame, and stops following it
// once it is finished (Completed, Error or Canceled): it then re-reads its catalogue record.
// The thumbnail's pool callback only sets an atomic flag; the picture loads on the main thread.
// Main thread only.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/db/ExperienceMetadataLanguages.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "identity/Error.h"

namespace engine {
class Image;
class SceneObject;
class Text;
}  // namespace engine
namespace content {
class DownloadManager;
class ExperienceDownloader;
}  // namespace content

namespace app {

class Popup;

class ExperienceElement : public engine::Component {
 public:
  // Set by the template.
  engine::Handle<engine::SceneObject> playButton, deleteButton, queueButton, downloadingButton, errorButton,
      updateButton, editButton;
  engine::Handle<engine::SceneObject> LangSelector;
  engine::Handle<engine::Text> selectedLang;
  // The selector's arrows: shown only when there is another language to step to.
  engine::Handle<engine::SceneObject> prevLangButton, nextLangButton;
  engine::Handle<engine::Text> titleObject;
  engine::Handle<engine::Image> thumbnailObject;
  engine::Handle<engine::Text> localSize;
  engine::Handle<engine::SceneObject> isDraft;

  // Run-time state.
  content::ExperienceMetadataLanguages _experience;
  std::string title;
  std::vector<content::ExperienceLanguage> displayedLanguages;
  int currentLanguage = 0;
  int langAmount = 0;
  std::string localThumbnailPath;
  bool thumbnailSet = false;
  std::shared_ptr<content::ExperienceDownloader> _experienceDownloader;
  engine::Handle<Popup> _progressPopUp;
  std::optional<identity::Error> _downloadError;

  bool thumbnailReady() const { return thumbnailReady_->load(); }

  void SetExperience(const content::ExperienceMetadataLanguages& experience);
  void DownloadSetThumbnail(content::DownloadManager& manager);

  void LaunchExperience();
  void EditExperience();
  void QueueExperienceToDownload();
  // The Delete button: asks, then deletes the stored files of the selected language and redraws
  // the tile as not stored.
  void RefreshExperience();
  void ShowProgressPopUp();
  void ShowErrorPopUp();
  void CancelDownload();
  void NextLang();
  void PrevLang();

  std::string GetLang() const;
  std::optional<std::string> GetLangOrNull() const;

  void Start() override;
  void Update() override;

  // The title of the progress pop-up for the followed download's state.
  std::string ProgressTitle();

 private:
  void InitLang();
  void StepLang(int delta);
  void SetRefreshButtonVisibility();
  void UpdateSizeDisplay();
  void UpdateProgressPopUp();
  // Re-reads the catalogue record; false (and the error tile) when it is gone.
  bool ReloadRecord();
  void DeleteSelectedLanguage();
  // The record is missing from the catalogue: the tile shows an error in place of its controls.
  void ShowMissingRecord();

  engine::RoutineHandle cancelRoutine_;
  std::shared_ptr<std::atomic<bool>> thumbnailReady_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace app
