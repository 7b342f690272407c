#pragma once
// What the player, the download queue and the home tiles read of one experience download. The
// network downloader (ExperienceDownloader) is the one the program runs; tests give the player
// fakes through the same interface. Main thread.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "content/download/DownloadingProgress.h"
#include "engine/core/Routine.h"
#include "engine/core/Task.h"
#include "identity/Error.h"

namespace model {
class ExperienceEssentials;
}

namespace content {

enum class ExperienceDownloadStatus { Queued = 0, Initializing = 1, Pending = 2, Error = 3, Completed = 4, Canceled = 5 };
enum class ExperienceMetadataDownloadStrategy { ForceUpdate = 0, ExperienceMediaCheckOptionalUpdate = 1, AllMediaCheckOptionalUpdate = 2 };
enum class ExperienceMediaDownloadStrategy { UsedMedia = 0, AllMedia = 1 };

class IExperienceDownloader {
 public:
  virtual ~IExperienceDownloader() = default;

  // Gets the document (status Pending once it is in), then starts the media transfers; the end
  // is seen through Status.
  virtual engine::Task<void> DownloadExperienceAsync() = 0;
  // Reading it may settle a finished download as Completed or Error.
  virtual ExperienceDownloadStatus Status() = 0;
  virtual std::shared_ptr<model::ExperienceEssentials> DownloadedExperienceMetadata() const = 0;
  // Media id to local file; none when the media step stopped with an error.
  virtual const std::optional<std::map<std::string, std::string>>& MediaLocalPaths() const = 0;
  // What stopped the download.
  virtual const std::optional<identity::Error>& Error() const = 0;
  // True unless the media is still to come.
  virtual bool IsFileDownloaded(const std::string& mediaId) = 0;
  // Where a media that is in lies on the device, before the whole download ends (the loading
  // picture); none when it is not known yet.
  virtual std::optional<std::string> LocalPathOf(const std::string& mediaId) const {
    if (const auto& paths = MediaLocalPaths())
      if (auto it = paths->find(mediaId); it != paths->end()) return it->second;
    return std::nullopt;
  }
  // Refreshed on each call.
  virtual content::DownloadingProgress& DownloadingProgress() = 0;
  // Marks the download cancelled and returns the routine (run it on a component) that stops the
  // transfers, removes unfinished files and calls reset at its end.
  virtual engine::Routine CancelDownload(std::function<void()> reset);
  virtual void SendFailureDownloadEvent(const std::optional<identity::Error>& /*error*/) {}
  virtual void SendCancellationDownloadEvent() {}
  virtual void Dispose() {}
};

}  // namespace content
