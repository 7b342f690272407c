#pragma once
// The state of one experience download: its identity (id, language, session id), its document
// and the previous one it replaces, and the media step's collections.
//
// Threads: the main thread builds the collections and reads them; the transfer callbacks (pool
// threads) write their own file record and append to MissingResources and FilesDownloadRetry.
// Every such access, on either side, holds filesMutex. A file record is marked finished last,
// once its file is checked and in place (or known bad and listed missing), so a reader that
// sees every file finished sees the final lists.
#include <cstdint>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "content/download/DownloadManager.h"
#include "content/download/DownloadingFile.h"
#include "content/storage/ManifestDownloadLinks.h"
#include "engine/core/Cancellation.h"
#include "engine/core/Routine.h"
#include "engine/core/Task.h"
#include "identity/net/HttpClientHelpers.h"
#include "model/Metadata.h"

namespace model {
class ExperienceEssentials;
}

namespace content {

// Files in the order they were found, with lookup by media id.
class FileMap {
 public:
  using Item = std::pair<std::string, std::shared_ptr<DownloadingFile>>;
  bool Contains(const std::string& id) const { return index_.count(id) != 0; }
  // Keeps the first record of an id.
  void Add(const std::string& id, std::shared_ptr<DownloadingFile> file);
  std::shared_ptr<DownloadingFile> Find(const std::string& id) const;
  const std::vector<Item>& Items() const { return items_; }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear();

 private:
  std::vector<Item> items_;
  std::unordered_map<std::string, size_t> index_;
};

class ExperienceDownloaderHelper {
 public:
  ExperienceDownloaderHelper(std::string experienceId, std::string language);
  ~ExperienceDownloaderHelper();
  ExperienceDownloaderHelper(const ExperienceDownloaderHelper&) = delete;
  ExperienceDownloaderHelper& operator=(const ExperienceDownloaderHelper&) = delete;

  // --- Identity and document (main thread) ------------------------------------------------
  std::string _experienceId;
  std::string _language;  // "" when the experience has none
  std::shared_ptr<model::ExperienceEssentials> ExpData;
  std::shared_ptr<model::ExperienceEssentials> _previousLocalExperienceData;
  const std::string InstanceId;

  std::string ExperienceId() const;
  bool IsDistributed() const;  // delivered through the content network
  // No identity (anonymous) for a distributed experience, else the in-use identity.
  identity::TokenSource CurrentUserForDownload() const;
  std::string WorkspaceId() const;

  // The server's document for the experience (not stored).
  engine::Task<std::shared_ptr<model::ExperienceEssentials>> DownloadExperienceEssentials(std::optional<std::string> code);
  // Makes the document the one in use (and previousData the one it replaces) and stores it.
  engine::Task<void> UseExpDataAsync(std::shared_ptr<model::ExperienceEssentials> experienceData,
                                     std::shared_ptr<model::ExperienceEssentials> previousExperienceData);

  // --- Media (main thread, unless said otherwise) -----------------------------------------
  // What the transfer callbacks share with the helper; they hold it, so a callback that runs
  // after the helper is gone touches nothing of it.
  struct Shared {
    std::mutex m;
    std::vector<std::shared_ptr<DownloadingFile>> missing;
    std::map<std::string, int> retry;
  };

 private:
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();

 public:
  std::mutex& filesMutex() const { return shared_->m; }
  FileMap FilesToDownload;
  std::map<std::string, std::string> MediaLocalPaths;
  // Read and written under filesMutex().
  std::vector<std::shared_ptr<DownloadingFile>>& MissingResources = shared_->missing;
  std::map<std::string, int>& FilesDownloadRetry = shared_->retry;  // address without its query -> count
  std::optional<std::string> LoadingScreenId;
  std::int64_t AlreadyDownloadedBytes = 0;
  std::optional<ManifestDownloadLinks> ManifestLinks;

  std::map<std::string, std::string> ComputeFilesToDownloadAndPathMapping(const model::WorldSet& accessibleWorlds);
  std::map<std::string, std::string> ListAllMedias();
  void CheckLocalMedia(const std::string& mediaId);
  void CheckLocalSlide(const std::string& mediaId);
  void CheckLocalGradient(const std::string& color1, const std::string& color2);
  bool IsFileSizeCorrect(const std::string& localPath, const model::Resource& resource);
  void CleanUnusedMedia(const std::vector<std::string>& usedIds);
  // Removes the ".part" files that an interrupted run left in the experience's folder.
  void SweepPartialFiles();
  // Deletes what lies at the local path of each file about to be fetched (an outdated or wrong
  // copy).
  void RemoveStaleCopies();
  engine::Task<void> GetAndFillDownloadUrlsAsync();
  void AddAllFilesToDownloadQueue();
  void StartDownloadWatch();
  double StopWatchAndGetTime();
  // Frame by frame (run it on a component): cancels, waits for each unfinished file to end,
  // deletes its file, then calls reset. The helper must outlive the routine.
  engine::Routine CancelDownloads(std::function<void()> reset);
  void CancelTransfers();
  // Whether the file was handed to a manager (under filesMutex()).
  bool HasStarted(const DownloadingFile& file) const { return started_.count(&file) != 0; }
  void Dispose();

  // Where the free space comes from (tests replace it); KiB, 0 or less for unknown.
  static void SetAvailableSpaceSource(std::function<std::int64_t()> source);
  static std::int64_t AvailableSpaceInKb();

 private:
  struct Presence {
    bool present = false;
    std::shared_ptr<DownloadingMedia> record;
  };
  Presence IsMediaPresentAndCorrectLocally(const std::shared_ptr<model::Resource>& resource);
  bool IsFileUpToDate(const std::string& localPath, const model::Resource& resource);
  bool IsSlideshowPresentAndCorrectLocally(const std::shared_ptr<model::Resource>& resource,
                                           std::shared_ptr<DownloadingSlide>& record);
  std::vector<std::pair<std::string, std::shared_ptr<DownloadingSlide>>> GetSlideImagesDownloadFiles(
      DownloadingSlide& slide);
  void AddMissing(const std::string& mediaId);
  void ResetCollections();
  void StartFile(const std::shared_ptr<DownloadingFile>& file);
  bool Hidden() const;

  std::unordered_set<const DownloadingFile*> started_;
  // False once the helper is gone: its tasks check it after each await.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<engine::CancellationTokenSource> cancellationSource;
  std::unique_ptr<DownloadManager> downloadManager;
  std::unique_ptr<DownloadManager> videoDownloadManager;
  std::optional<std::chrono::steady_clock::time_point> watchStart_;
  double watchElapsed_ = 0;
};

}  // namespace content
