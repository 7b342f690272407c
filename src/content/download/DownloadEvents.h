#pragma once
// The download telemetry events. The downloader sits under telemetry, so they go to the log and
// to an installable sink (the shell sends them as telemetry download events; a test records them). Addresses are sent
// without their query string: signed links never leave the downloader.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace content {

enum class DownloadEventType {
  Start,
  Success,
  Failure,
  Cancellation,
  AlreadyDownloaded,
  LaunchingOfflineError,
  NoSpaceLeft,
  IncorrectFileSize,
  FileRetrySuccess,
  FileRetryFailure,
};
const char* DownloadEventName(DownloadEventType type);

struct DownloadEvent {
  DownloadEventType type = DownloadEventType::Start;
  std::string workspaceId;
  std::string downloadSessionId;
  std::int64_t downloadedSizeInBytes = 0;
  std::int32_t mediaCount = 0;
  double downloadTimeInSec = 0;
  std::optional<std::string> errorMessage;
  std::int64_t alreadyDownloadedSizeInBytes = 0;
  std::int32_t alreadyDownloadedMediaCount = 0;
  std::int64_t expectedDownloadSizeInBytes = 0;
  std::int32_t expectedMediaCount = 0;
  std::optional<std::string> filePath;
  std::int32_t numberRetry = 0;
  std::optional<std::string> fileId;
  std::int64_t expectedFileSizeInkb = 0;
  std::int64_t fileSizeInKb = 0;
  std::optional<std::string> resourceType;
};

namespace DownloadEvents {
// Any thread; never throws.
void Send(DownloadEvent event) noexcept;
void SetSink(std::function<void(const DownloadEvent&)> sink);
void ResetForTests();
}  // namespace DownloadEvents

}  // namespace content
