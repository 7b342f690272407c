#pragma once
// The background downloads of the home page, one at a time, first in first out. The queue
// registers itself as the run's queue when it starts and polls the head's status once per
// frame: a Queued head is started, a settled one (Completed, Error, Canceled) is dropped, and
// the next one starts at the following frame. Main thread.
//
// A second request for an experience and language already queued gets the queued downloader.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "content/db/ExperienceMetadataLanguages.h"
#include "content/download/ExperienceDownloader.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Task.h"

namespace content {

class DownloadQueue : public engine::Component {
 public:
  std::shared_ptr<ExperienceDownloader> Enqueue(const std::string& experienceId, const std::string& language,
                                                std::shared_ptr<model::ExperienceEssentials> alreadySyncedExperienceEssentials);
  std::shared_ptr<ExperienceDownloader> GetExperienceDownloaderIfExists(const std::string& experienceId,
                                                                        const std::string& language) const;
  // The head; none when the queue is empty.
  std::shared_ptr<ExperienceDownloader> CurrentDownload() const;
  size_t Count() const { return _queue.size(); }

  std::vector<ExperienceMetadataLanguages> RecentDownloads;
  engine::Event<const ExperienceMetadataLanguages&> OnDownloadCompletion;

  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  std::deque<std::shared_ptr<ExperienceDownloader>> _queue;
  engine::Task<void> running_;
};

}  // namespace content
