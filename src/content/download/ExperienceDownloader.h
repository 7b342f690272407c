#pragma once
// Brings one experience in one language onto the device: its document (stored, fetched, or
// chosen between the two), then the media its worlds need. Callers poll Status once per frame;
// the read that finds every file settled ends the download.
//
// Status machine (the function that performs each transition):
//
//   Queued --DownloadExperienceAsync--> Initializing
//   Initializing --ForceUpdate / OptionalUpdate (no document)--> Error
//   Initializing --DownloadExperienceAsync (document step returned)--> Pending
//   Pending --DownloadExperienceMediasAsync (missing media, offline, no space, or any
//             exception of the media step)--> Error
//   Pending --Status (every file settled, one failed or missing)--> Error
//   Pending --Status (every file settled, none failed)--> Completed
//   any --CancelDownload--> Canceled
//
// Invariants:
//   1. Completed and Error change only to Canceled, and Canceled is final (a cancel during the
//      document step stays Canceled; the media step is not run then). TransitionTo checks
//      every move in debug builds.
//   2. Completed is set only when every file record is finished, none failed and the missing
//      list is empty; a record is finished only once its file is checked and in place.
//   3. A download sends at most one end event (Success, Failure or Cancellation).
//   4. The downloader lives on the main thread; only the transfers and their callbacks run on
//      pool threads, and they touch nothing but the helper's shared lists under its lock.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "content/download/DownloadEvents.h"
#include "content/download/DownloadingProgress.h"
#include "content/download/ExperienceDownloaderHelper.h"
#include "content/download/IExperienceDownloader.h"
#include "engine/core/Routine.h"
#include "engine/core/Task.h"
#include "identity/Error.h"

namespace model {
class ExperienceEssentials;
}

namespace content {

class ExperienceDownloader : public IExperienceDownloader {
 public:
  ExperienceDownloader(ExperienceMetadataDownloadStrategy metadataStrategy, ExperienceMediaDownloadStrategy mediaStrategy,
                       std::string experienceId, std::string language,
                       std::shared_ptr<model::ExperienceEssentials> alreadySyncedExperienceEssentials);
  ~ExperienceDownloader() override;
  ExperienceDownloader(const ExperienceDownloader&) = delete;
  ExperienceDownloader& operator=(const ExperienceDownloader&) = delete;

  // Runs the document and media steps; completes once the transfers have started.
  engine::Task<void> DownloadExperienceAsync() override;

  ExperienceDownloadStatus Status() override;
  bool IsFinished();
  content::DownloadingProgress& DownloadingProgress() override;
  const std::optional<identity::Error>& Error() const override { return Error_; }
  const std::string& ExperienceId() const { return _experienceId; }
  const std::string& Language() const { return _language; }
  std::shared_ptr<model::ExperienceEssentials> DownloadedExperienceMetadata() const override {
    return DownloadedExperienceMetadata_;
  }
  const std::optional<std::map<std::string, std::string>>& MediaLocalPaths() const override { return MediaLocalPaths_; }
  ExperienceDownloaderHelper& Helper() { return *_experienceDownloaderHelper; }

  // Sets Canceled, refreshes the catalogue's local values and returns the cancel routine
  // (start it on a component); it calls reset at its end. The downloader must outlive it.
  engine::Routine CancelDownload(std::function<void()> reset) override;
  bool IsFileDownloaded(const std::string& id) override;
  std::optional<std::string> LocalPathOf(const std::string& mediaId) const override;
  void SendFailureDownloadEvent(const std::optional<identity::Error>& error) override;
  void SendCancellationDownloadEvent() override;
  void Dispose() override;

  // How the version choice is asked (a pop-up by default; tests answer it).
  using VersionQuestion = std::function<engine::Task<bool>()>;
  static void SetVersionQuestion(VersionQuestion question);
  // Whether the app is online (the main component's state by default; without one, the
  // offline setting decides).
  static bool IsOnline();

 private:
  engine::Task<std::shared_ptr<model::ExperienceEssentials>> ForceUpdate();
  engine::Task<std::shared_ptr<model::ExperienceEssentials>> OptionalUpdate();
  engine::Task<std::shared_ptr<model::ExperienceEssentials>> ChooseExperienceVersionAsync(
      std::shared_ptr<model::ExperienceEssentials> server, std::shared_ptr<model::ExperienceEssentials> stored);
  bool ExperienceEssentialsChanged(const model::ExperienceEssentials& server, const model::ExperienceEssentials& stored);
  engine::Task<std::optional<std::map<std::string, std::string>>> DownloadExperienceMediasAsync(
      std::shared_ptr<model::ExperienceEssentials> experienceMetadata);
  std::map<std::string, std::string> ComputeFilesToDownloadAndPathMapping(const model::ExperienceEssentials& doc);
  void Fail(identity::Error error);
  // Moves the status; debug builds check the move is one of the machine's transitions.
  void TransitionTo(ExperienceDownloadStatus next);
  void SendEndDownloadEvent(DownloadEventType type, std::optional<std::string> errorMessage);
  void SendSimpleEvent(DownloadEventType type);
  void SettleUnstartedFiles();
  void RefreshLocalValues();

  std::shared_ptr<model::ExperienceEssentials> DownloadedExperienceMetadata_;
  std::optional<std::map<std::string, std::string>> MediaLocalPaths_;
  ExperienceDownloadStatus _internalStatus = ExperienceDownloadStatus::Queued;
  std::optional<identity::Error> Error_;
  std::unique_ptr<ExperienceDownloaderHelper> _experienceDownloaderHelper;
  std::string _experienceId;
  std::string _language;
  std::shared_ptr<model::ExperienceEssentials> _alreadySyncedExperienceEssentials;
  ExperienceMetadataDownloadStrategy _metadataDownloadStrategy;
  ExperienceMediaDownloadStrategy _mediaDownloadStrategy;
  std::unique_ptr<content::DownloadingProgress> _downloadingProgress;
  bool endEventSent_ = false;
  // Set while the object lives; the tasks check it after each await.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace content
