// Download events as telemetry: the downloader's own event kinds and fields onto the Insights
// download event.
#include "app/SubsystemWiring.h"

namespace app {

namespace {
using Kind = telemetry::InsightsManager::DownloadEventType;

// Turns an empty text into an absent value, so the telemetry event can tell "no workspace" from a
// workspace id.
std::optional<std::string> NonEmpty(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}
}  // namespace

// Maps by name and not by number, so the two enumerations may order their kinds differently. The
// switch has no default, which lets a compiler warn when a downloader kind is added without a
// case.
telemetry::InsightsManager::DownloadEventType SubsystemWiring::InsightsType(content::DownloadEventType type) {
  using T = content::DownloadEventType;
  switch (type) {
    case T::Start: return Kind::Start;
    case T::Success: return Kind::Success;
    case T::Failure: return Kind::Failure;
    case T::Cancellation: return Kind::Cancellation;
    case T::AlreadyDownloaded: return Kind::AlreadyDownloaded;
    case T::LaunchingOfflineError: return Kind::LaunchingOfflineError;
    case T::NoSpaceLeft: return Kind::NoSpaceLeft;
    case T::IncorrectFileSize: return Kind::IncorrectFileSize;
    case T::FileRetrySuccess: return Kind::FileRetrySuccess;
    case T::FileRetryFailure: return Kind::FileRetryFailure;
  }
  // Reached only by a value without a case above; its number is carried over unchanged.
  return static_cast<Kind>(static_cast<int>(type));
}

// Copies the event field by field, so a field added to the download event reaches telemetry only
// once it is added here too. The workspace id is the one value changed on the way.
telemetry::InsightsManager::DownloadEventArgs SubsystemWiring::InsightsArgs(const content::DownloadEvent& e) {
  telemetry::InsightsManager::DownloadEventArgs a;
  a.workspaceId = NonEmpty(e.workspaceId);
  a.downloadSessionId = e.downloadSessionId;
  a.downloadedSizeInBytes = e.downloadedSizeInBytes;
  a.mediaCount = e.mediaCount;
  a.alreadyDownloadedSizeInBytes = e.alreadyDownloadedSizeInBytes;
  a.alreadyDownloadedMediaCount = e.alreadyDownloadedMediaCount;
  a.expectedDownloadSizeInBytes = e.expectedDownloadSizeInBytes;
  a.downloadTimeInSec = e.downloadTimeInSec;
  a.expectedMediaCount = e.expectedMediaCount;
  a.errorMessage = e.errorMessage;
  a.filePath = e.filePath;
  a.numberRetry = e.numberRetry;
  a.fileId = e.fileId;
  a.expectedFileSizeInKb = e.expectedFileSizeInkb;
  a.fileSizeInKb = e.fileSizeInKb;
  a.resourceType = e.resourceType;
  return a;
}

}  // namespace app
