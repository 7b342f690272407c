/*
 * Runs one experience tile, from filling it with a catalogue record to launching, downloading and
 * deleting the experience. SetExperience stores the record and chooses languages and buttons;
 * Start then picks up a download already in the queue. Update polls the followed downloader each
 * frame, refreshes the progress pop-up and, once the download has finished, re-reads the record
 * through ReloadRecord, which runs SetExperience again. Button visibility is therefore recomputed
 * often, and states such as downloading or error must be applied after that. Pop-up actions reach
 * the tile through handles, because a pop-up can outlive it.
 */
#include "app/pages/ExperienceElement.h"

#include <exception>

#include "app/MainScript.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "common/Config.h"
#include "common/MorvelColors.h"
#include "common/Strings.h"
#include "content/db/Databases.h"
#include "content/db/ExperienceLanguageTable.h"
#include "content/db/Queries.h"
#include "content/db/Statics.h"
#include "content/download/DownloadManager.h"
#include "content/download/DownloadQueue.h"
#include "content/download/DownloadingProgress.h"
#include "content/download/ExperienceDownloader.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/ObfuscationHelper.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "identity/AuthorizationHelper.h"
#include "telemetry/ErrorManager.h"
#include "telemetry/InsightsManager.h"

namespace app {

namespace {

// Without a main script the tile counts as offline.
bool IsOnline() {
  MainScript* main = Config::mainScript.get();
  return main && main->IsOnline();
}

// An empty handle is skipped, so a template may leave out controls.
void SetShown(const engine::Handle<engine::SceneObject>& object, bool shown) {
  if (engine::SceneObject* o = object.get()) o->SetActive(shown);
}

// These states end the tile's interest in a download: Update lets go of the downloader when it
// sees one of them.
bool IsFinished(content::ExperienceDownloadStatus s) {
  using S = content::ExperienceDownloadStatus;
  return s == S::Completed || s == S::Error || s == S::Canceled;
}

bool IsRunning(content::ExperienceDownloadStatus s) {
  using S = content::ExperienceDownloadStatus;
  return s == S::Queued || s == S::Initializing || s == S::Pending;
}

}  // namespace

// --- Setting up ------------------------------------------------------------------------------

void ExperienceElement::SetExperience(const content::ExperienceMetadataLanguages& experience) {
  _experience = experience;
  title = experience.Metadata.Title;
  const std::optional<content::ExperienceLanguage> defaultLanguage = experience.GetDefaultLanguage();
  // Offline, the selector offers just the languages stored on the device, since the others could
  // not be fetched.
  displayedLanguages = IsOnline() ? experience.Languages : experience.GetLocalLanguages();
  if (!defaultLanguage || defaultLanguage->Lang.empty()) {
    // The selector is gone for the life of the tile, even if a later record has languages.
    // Clearing both handles makes StepLang and GetLangOrNull treat the tile as one without a
    // language.
    if (engine::SceneObject* selector = LangSelector.get()) engine::Destroy(selector);
    LangSelector = nullptr;
    selectedLang = nullptr;
    SetRefreshButtonVisibility();
  } else {
    langAmount = static_cast<int>(displayedLanguages.size());
    InitLang();
  }
  SetShown(isDraft, experience.Metadata.IsDraft);
  SetShown(editButton, identity::AuthorizationHelper::CurrentUserCanEdit(experience.Metadata.GroupName));
  // Needed when the record is set again: ShowMissingRecord may have hidden the launch control
  // before a retry brought the record back.
  SetShown(playButton, true);
}

void ExperienceElement::InitLang() {
  for (engine::SceneObject* arrow : {prevLangButton.get(), nextLangButton.get()})
    if (arrow) arrow->SetActive(langAmount > 1);
  if (displayedLanguages.empty()) return;
  // Starts on the language launched last, if it is in the displayed list. With en, fr, de and a
  // last language of de the index becomes 2; if de is not displayed, say because it is not stored
  // while offline, it stays 0.
  currentLanguage = 0;
  if (auto last = _experience.GetLastLaunchedLanguage(); last && !last->Lang.empty()) {
    for (size_t i = 0; i < displayedLanguages.size(); ++i)
      if (displayedLanguages[i].Lang == last->Lang) {
        currentLanguage = static_cast<int>(i);
        break;
      }
  }
  if (engine::Text* text = selectedLang.get()) text->set_text(displayedLanguages[currentLanguage].Lang);
  SetRefreshButtonVisibility();
}

void ExperienceElement::StepLang(int delta) {
  if (!selectedLang || displayedLanguages.empty() || langAmount <= 0) return;
  // Adding langAmount first keeps the sum from going negative, so stepping wraps both ways. With
  // three languages, a step of -1 from 0 gives (0 + 3 - 1) % 3 = 2, and +1 from 2 gives 6 % 3 = 0.
  currentLanguage = (currentLanguage + langAmount + delta) % langAmount;
  selectedLang->set_text(displayedLanguages[currentLanguage].Lang);
  SetRefreshButtonVisibility();
}

void ExperienceElement::NextLang() { StepLang(1); }
void ExperienceElement::PrevLang() { StepLang(-1); }

// Gives no value when the selector is gone or the index lies outside the displayed list; GetLang
// turns that into an empty string.
std::optional<std::string> ExperienceElement::GetLangOrNull() const {
  if (!LangSelector || displayedLanguages.empty() || currentLanguage < 0 ||
      currentLanguage >= static_cast<int>(displayedLanguages.size()))
    return std::nullopt;
  return displayedLanguages[currentLanguage].Lang;
}

std::string ExperienceElement::GetLang() const { return GetLangOrNull().value_or(std::string()); }

// Chooses the storage buttons for the selected language, or for the default one when the index
// selects nothing. Stored and online shows delete and update, not stored and online shows
// download, and offline hides all three.
void ExperienceElement::SetRefreshButtonVisibility() {
  std::optional<content::ExperienceLanguage> language;
  if (!displayedLanguages.empty() && currentLanguage >= 0 && currentLanguage < static_cast<int>(displayedLanguages.size()))
    language = displayedLanguages[currentLanguage];
  else
    language = _experience.GetDefaultLanguage();
  const bool stored = language && language->IsLocal;
  const bool online = IsOnline();
  SetShown(deleteButton, stored && online);
  SetShown(updateButton, stored && online);
  SetShown(queueButton, !stored && online);
  // Resets both transient states. Callers that want one of them shown must do so after this call;
  // Update does it every frame for a running download.
  SetShown(downloadingButton, false);
  SetShown(errorButton, false);
}

void ExperienceElement::UpdateSizeDisplay() {
  engine::Text* text = localSize.get();
  if (!text) return;
  const std::int64_t size = _experience.GetTotalLocalSize();
  // The text's parent is switched rather than the text, so anything grouped with the size
  // disappears along with it.
  engine::SceneObject* block = text->sceneObject()->parentObject();
  if (size == 0) {
    if (block) block->SetActive(false);
    return;
  }
  if (block) block->SetActive(true);
  text->set_text(content::StorageHelper::GetReadableSize(size));
}

// --- Frames ----------------------------------------------------------------------------------

void ExperienceElement::Start() {
  if (engine::Text* text = titleObject.get()) text->set_text(title);
  // The queue may already be downloading this experience in this language, for example when the
  // tile is built again. Following that download restores its progress display and cancel action.
  if (content::DownloadQueue* queue = Config::downloadQueue.get())
    if (auto running = queue->GetExperienceDownloaderIfExists(_experience.Metadata.ExperienceId, GetLang()))
      _experienceDownloader = running;
  UpdateSizeDisplay();
}

void ExperienceElement::Update() {
  if (thumbnailReady() && !thumbnailSet) {
    // Set before the routine starts, so the following frames do not load the picture again.
    thumbnailSet = true;
    StartCoroutine(content::ObfuscationHelper::LoadThumbnailTexture(localThumbnailPath, thumbnailObject));
  }
  if (!_experienceDownloader) return;
  const content::ExperienceDownloadStatus status = _experienceDownloader->Status();
  // Repeated every frame because stepping the language recomputes the buttons and would otherwise
  // bring the download or delete control back during a transfer.
  if (IsRunning(status)) {
    SetShown(deleteButton, false);
    SetShown(queueButton, false);
    SetShown(errorButton, false);
    SetShown(updateButton, false);
    SetShown(downloadingButton, true);
  }
  // Comes before the finished check so that a completed download still gets its last title and
  // loses its cancel button; after the reset below the pop-up is no longer updated.
  UpdateProgressPopUp();
  if (!IsFinished(status)) return;
  // The tile stops following here, while the local pointer keeps the downloader alive for reading
  // its error and disposing of it.
  const std::shared_ptr<content::ExperienceDownloader> finished = std::move(_experienceDownloader);
  _experienceDownloader.reset();
  const bool recordFound = ReloadRecord();
  // Has to follow ReloadRecord, which hides the error button while resetting the controls. If the
  // record is missing, ShowMissingRecord has already set its own error, and the download's error
  // must not replace it.
  if (recordFound && status == content::ExperienceDownloadStatus::Error) {
    SetShown(errorButton, true);
    SetShown(deleteButton, false);
    SetShown(queueButton, false);
    _downloadError = finished->Error();
  }
  // A cancel routine still running disposes of the download at its end.
  if (cancelRoutine_.done()) finished->Dispose();
}

bool ExperienceElement::ReloadRecord() {
  std::optional<content::ExperienceMetadataLanguages> record;
  try {
    record = Statics::Queries().GetExpMetadataLang(_experience.Metadata.ExperienceId);
  } catch (const std::exception& e) {
    // A failed read leaves the record empty and so ends in the same error tile as a missing one.
    engine::Log::Error(std::string("Reading the catalogue record failed: ") + e.what());
  }
  if (!record) {
    ShowMissingRecord();
    return false;
  }
  SetExperience(*record);
  UpdateSizeDisplay();
  return true;
}

void ExperienceElement::ShowMissingRecord() {
  // Nothing to launch or download any more: only the error control stays, with its message.
  for (auto* control : {&playButton, &deleteButton, &queueButton, &downloadingButton, &updateButton, &editButton})
    SetShown(*control, false);
  // Stored where ShowErrorPopUp looks for its text, so the error button explains the missing
  // record.
  _downloadError = identity::Error(Strings::UnreachableExperience, Strings::UnreachableExperienceMoreInfo);
  SetShown(errorButton, true);
}

// --- Progress pop-up -------------------------------------------------------------------------

std::string ExperienceElement::ProgressTitle() {
  std::string text = std::string(Strings::Progress) + "\n";
  if (!_experienceDownloader) return text;
  switch (_experienceDownloader->Status()) {
    case content::ExperienceDownloadStatus::Queued: return text + std::string(Strings::Queued);
    case content::ExperienceDownloadStatus::Initializing:
    case content::ExperienceDownloadStatus::Pending: {
      content::DownloadingProgress& progress = _experienceDownloader->DownloadingProgress();
      // The figures are refreshed right before they are formatted, so the text matches the moment
      // of the call.
      progress.Update();
      return text + progress.ToString();
    }
    // Replaces the whole title, without the progress heading used for the other states.
    case content::ExperienceDownloadStatus::Completed: return Strings::Downloaded;
    default: return text;
  }
}

void ExperienceElement::UpdateProgressPopUp() {
  Popup* popup = _progressPopUp.get();
  if (!popup || !_experienceDownloader) return;
  const auto status = _experienceDownloader->Status();
  // After a failure or a cancel the pop-up keeps the last text it showed.
  if (status == content::ExperienceDownloadStatus::Error || status == content::ExperienceDownloadStatus::Canceled)
    return;
  popup->set_MainText(ProgressTitle());
  // Nothing is left to cancel once the download is complete.
  if (status == content::ExperienceDownloadStatus::Completed) popup->DisableNoButton();
}

void ExperienceElement::ShowProgressPopUp() {
  // Opened with its title already filled: the pop-up hides what is empty at its first frame.
  Popup* popup = PopUpManager::CreatePopup(ProgressTitle(), std::nullopt, false);
  // Kept so that Update can go on refreshing the title of this pop-up.
  _progressPopUp = popup;
  // The title holds two lines (the word and the progress); the body below it stays empty.
  if (engine::Text* titleText = popup->popupMainText.get()) titleText->verticalOverflow = engine::VerticalWrapMode::Overflow;
  popup->set_NoButtonColor(MorvelColors::Red);
  popup->set_YesButtonColor(MorvelColors::Grey);
  popup->set_YesText(Strings::Close);
  popup->set_NoText(Strings::Cancel);
  engine::Handle<ExperienceElement> self(this);
  // The No button carries the cancel action, while Yes, labelled Close, is given none and leaves
  // the download running.
  popup->set_NoAction([self] {
    if (self) self->CancelDownload();
  });
}

void ExperienceElement::CancelDownload() {
  // A second press is ignored while an earlier cancel routine is still running.
  if (!_experienceDownloader || !cancelRoutine_.done()) return;
  // The cancel routine keeps its downloader alive until it ends (the tile and the queue drop
  // theirs at the next frames) and disposes of it then.
  std::shared_ptr<content::ExperienceDownloader> keep = _experienceDownloader;
  auto routine = keep->CancelDownload([keep] { keep->Dispose(); });
  // A routine does not start on an inactive object (a grid the program arrows hid): the
  // download queue, always there, runs it then; without it the transfers stop at once.
  engine::Component* runner = nullptr;
  if (sceneObject()->activeInHierarchy()) runner = this;
  else if (content::DownloadQueue* queue = Config::downloadQueue.get(); queue && queue->sceneObject()->activeInHierarchy())
    runner = queue;
  // The handle is kept even when the queue runs the routine, because Update checks it to decide
  // who disposes of the downloader.
  if (runner) cancelRoutine_ = runner->StartCoroutine(std::move(routine));
  else keep->Dispose();
}

void ExperienceElement::ShowErrorPopUp() {
  // An error without a message, or no stored error at all, falls back to the general download
  // text.
  const std::string message = _downloadError && !_downloadError->Message.empty() ? _downloadError->Message
                                                                                 : std::string(Strings::DownloadErrorMessage);
  const std::string detail = _downloadError ? _downloadError->MoreInformation : std::string();
  Popup* popup = PopUpManager::CreatePopup(message, detail, false);
  popup->set_NoText(Strings::Close);
  popup->set_YesText(Strings::Retry);
  engine::Handle<ExperienceElement> self(this);
  // Retry queues again and follows the new download in the progress pop-up. Opening it replaces
  // this pop-up as the current one; this pop-up's own close after the action then closes only
  // itself, so the progress pop-up stays open.
  popup->set_YesAction([self] {
    if (!self) return;
    // Queuing leaves no downloader when there is no download queue, and then no progress pop-up
    // opens.
    self->QueueExperienceToDownload();
    if (self->_experienceDownloader) self->ShowProgressPopUp();
  });
}

// --- Operations ------------------------------------------------------------------------------

void ExperienceElement::LaunchExperience() {
  if (MainScript* main = Config::mainScript.get()) main->LaunchExperience(_experience.Metadata.ExperienceId, GetLang(), false);
}

void ExperienceElement::EditExperience() {
  // The control shows by rights; the action checks them again, with the signed-in user.
  MainScript* main = Config::mainScript.get();
  if (!main || !main->CurrentUser) return;
  if (!identity::AuthorizationHelper::CurrentUserCanEdit(_experience.Metadata.GroupName)) {
    engine::Log::Warning("Editing refused: the user may not edit this experience");
    return;
  }
  main->EditExperience(_experience.Metadata.ExperienceId, "");
}

void ExperienceElement::QueueExperienceToDownload() {
  // A tile without a language passes an empty string on, both to the table and to the queue.
  const std::optional<std::string> lang = GetLangOrNull();
  try {
    if (auto databases = Statics::Databases())
      databases->ExperienceLanguageTable().SetLastLanguage(_experience.Metadata.ExperienceId, lang.value_or(""));
  } catch (const std::exception& e) {
    // Remembering the language is a convenience: a failure is logged and the download is still
    // queued.
    engine::Log::Warning(std::string("Could not store the last language: ") + e.what());
  }
  content::DownloadQueue* queue = Config::downloadQueue.get();
  if (!queue) return;
  // Clears the error of the previous attempt, so it cannot be shown for the new one.
  _downloadError.reset();
  // The tile follows this download from its next Update; the buttons change there, not here.
  _experienceDownloader = queue->Enqueue(_experience.Metadata.ExperienceId, lang.value_or(""), nullptr);
}

void ExperienceElement::RefreshExperience() {
  Popup* popup = PopUpManager::CreatePopup(Strings::AreYouSure, Strings::DeleteExperienceConsequences, false);
  popup->set_YesText(Strings::Delete);
  popup->set_NoText(Strings::Cancel);
  engine::Handle<ExperienceElement> self(this);
  popup->set_YesAction([self] {
    if (self) self->DeleteSelectedLanguage();
  });
}

void ExperienceElement::DeleteSelectedLanguage() {
  // Sent before the deletion, while _experience still describes what was stored; ReloadRecord
  // replaces it afterwards.
  telemetry::InsightsManager::SendDownloadDeleteEvent(_experience);
  try {
    content::StorageHelper::DeleteLocalExperienceFiles(_experience.Metadata.ExperienceId, GetLang());
    content::StorageHelper::RemoveLaunchedWithCodeExperience(_experience.Metadata.ExperienceId);
  } catch (const std::exception& e) {
    // What could not be removed stays listed as stored; the re-read record says what is left.
    telemetry::ErrorManager::Report(std::current_exception());
    (void)e;
  }
  // With the record gone the tile already shows its error state, and recomputing the buttons would
  // hide that again.
  if (!ReloadRecord()) return;
  SetRefreshButtonVisibility();
  UpdateSizeDisplay();
}

// --- Thumbnail -------------------------------------------------------------------------------

void ExperienceElement::DownloadSetThumbnail(content::DownloadManager& manager) {
  // Without a picture path the ready flag stays false, so Update does not start loading.
  if (_experience.Metadata.ThumbnailPath.empty()) return;
  try {
    localThumbnailPath = content::MediaHelper::GetThumbnailPath(_experience.Metadata.ExperienceId);
  } catch (const std::exception& e) {
    // An id that is no plain file name gets no picture file.
    engine::Log::Warning(std::string("No thumbnail for this experience: ") + e.what());
    // Returning with the flag unset keeps Update from loading a picture for this id.
    localThumbnailPath.clear();
    return;
  }
  if (!IsOnline()) {
    // Nothing can be fetched offline, so the local path goes straight to the loader, whether or
    // not a file is there.
    thumbnailReady_->store(true);
    return;
  }
  std::error_code ec;
  if (std::filesystem::exists(localThumbnailPath, ec)) {
    // A file with content is reused. An empty one, or one whose size cannot be read, is removed
    // and fetched again.
    if (std::filesystem::file_size(localThumbnailPath, ec) > 0 && !ec) {
      thumbnailReady_->store(true);
      return;
    }
    std::filesystem::remove(localThumbnailPath, ec);
  }
  try {
    // Recorded before the transfer is queued, so the status is in place when the file arrives; a
    // failure here does not stop the download.
    content::ObfuscationHelper::SetThumbnailFileStorageStatusToPaddingObfuscation(_experience.Metadata.ExperienceId);
  } catch (const std::exception& e) {
    engine::Log::Warning(std::string("Thumbnail padding status not stored: ") + e.what());
  }
  auto settings = Config::settings();
  const std::string host = settings && settings->Host() ? *settings->Host() : std::string();
  const auto url = content::MediaHelper::GetThumbnailUrl(host, _experience.Metadata.ThumbnailPath);
  if (!url) {
    // The request would carry the token: only to the configured host.
    engine::Log::Warning("A thumbnail address that leaves the configured host is not fetched");
    thumbnailReady_->store(true);
    return;
  }
  // The callback shares ownership of the flag instead of capturing the tile, so it can still run
  // after the tile is destroyed.
  std::shared_ptr<std::atomic<bool>> ready = thumbnailReady_;
  // The error callback leaves the flag alone, so a failed transfer does not make Update load the
  // picture.
  manager.AddToDownloadQueue(*url, localThumbnailPath, [ready](int) { ready->store(true); }, nullptr,
                             [](std::exception_ptr) {});
}

}  // namespace app
