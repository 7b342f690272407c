/*
 * Runs the queued experience downloads from the per-frame Update, which looks only at the head of
 * the deque. A completed head leaves the queue, and its catalogue entry, if it can be read, goes
 * into RecentDownloads and then to the listeners of OnDownloadCompletion.
 */
#include "content/download/DownloadQueue.h"

#include <algorithm>

#include "common/Config.h"
#include "content/db/Queries.h"
#include "engine/core/Log.h"

namespace content {

void DownloadQueue::Start() { app::Config::downloadQueue = this; }

void DownloadQueue::OnDestroy() {
  // A queue that started later may have taken the registration; destroying this one must not clear
  // it.
  if (app::Config::downloadQueue.get() == this) app::Config::downloadQueue.reset();
}

std::shared_ptr<ExperienceDownloader> DownloadQueue::Enqueue(
    const std::string& experienceId, const std::string& language,
    std::shared_ptr<model::ExperienceEssentials> alreadySyncedExperienceEssentials) {
  if (auto existing = GetExperienceDownloaderIfExists(experienceId, language)) return existing;
  auto d = std::make_shared<ExperienceDownloader>(ExperienceMetadataDownloadStrategy::ForceUpdate,
                                                  ExperienceMediaDownloadStrategy::UsedMedia, experienceId, language,
                                                  std::move(alreadySyncedExperienceEssentials));
  _queue.push_back(d);
  // Only the id is compared, so entries of this experience go whatever language was queued.
  std::erase_if(RecentDownloads,
                [&](const ExperienceMetadataLanguages& e) { return e.Metadata.ExperienceId == experienceId; });
  return d;
}

std::shared_ptr<ExperienceDownloader> DownloadQueue::GetExperienceDownloaderIfExists(const std::string& experienceId,
                                                                                     const std::string& language) const {
  for (const auto& d : _queue)
    if (d->ExperienceId() == experienceId && d->Language() == language) return d;
  return nullptr;
}

std::shared_ptr<ExperienceDownloader> DownloadQueue::CurrentDownload() const {
  return _queue.empty() ? nullptr : _queue.front();
}

void DownloadQueue::Update() {
  if (_queue.empty()) return;
  auto head = _queue.front();
  // Status() does more than report: this poll is what moves a download whose files are all in from
  // Pending to Completed or Error.
  switch (head->Status()) {
    case ExperienceDownloadStatus::Queued:
      running_ = head->DownloadExperienceAsync();
      break;
    case ExperienceDownloadStatus::Initializing:
    case ExperienceDownloadStatus::Pending: break;
    case ExperienceDownloadStatus::Error:
    case ExperienceDownloadStatus::Canceled: _queue.pop_front(); break;
    case ExperienceDownloadStatus::Completed: {
      std::optional<ExperienceMetadataLanguages> entry;
      // A failed read costs only the entry and the event. The head is popped all the same, or the
      // queue would stay stuck on it.
      try {
        entry = Queries::Shared().GetExpMetadataLang(head->ExperienceId());
      } catch (const std::exception& e) {
        engine::Log::Warning("The catalogue entry of {} could not be read: {}", head->ExperienceId(), e.what());
      }
      _queue.pop_front();
      if (entry) {
        RecentDownloads.push_back(*entry);
        // The listeners get the local entry, not the element in the vector, because a listener
        // that calls Enqueue can erase from RecentDownloads.
        OnDownloadCompletion.Invoke(*entry);
      }
      break;
    }
  }
}

}  // namespace content
