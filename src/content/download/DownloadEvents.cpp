/*
 * Names download events and delivers them. Send works on its own copy of the event: it redacts the
 * address and the error text, writes a log line and passes the copy to the installed sink. The
 * sink is one process-wide function, and Send and SetSink share one mutex for it.
 */
#include "content/download/DownloadEvents.h"

#include <mutex>

#include "engine/core/Log.h"
#include "engine/net/Url.h"

namespace content {

const char* DownloadEventName(DownloadEventType type) {
  switch (type) {
    case DownloadEventType::Start: return "Start";
    case DownloadEventType::Success: return "Success";
    case DownloadEventType::Failure: return "Failure";
    case DownloadEventType::Cancellation: return "Cancellation";
    case DownloadEventType::AlreadyDownloaded: return "AlreadyDownloaded";
    case DownloadEventType::LaunchingOfflineError: return "LaunchingOfflineError";
    case DownloadEventType::NoSpaceLeft: return "NoSpaceLeft";
    case DownloadEventType::IncorrectFileSize: return "IncorrectFileSize";
    case DownloadEventType::FileRetrySuccess: return "FileRetrySuccess";
    case DownloadEventType::FileRetryFailure: return "FileRetryFailure";
  }
  return "Unknown";
}

namespace {
std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}
std::function<void(const DownloadEvent&)>& Sink() {
  static std::function<void(const DownloadEvent&)> sink;
  return sink;
}
}  // namespace

namespace DownloadEvents {

void Send(DownloadEvent event) noexcept {
  // Send is noexcept, so an exception from the redaction, the log or the sink would end the
  // program if it left this block.
  try {
    if (event.filePath) event.filePath = engine::Url::Redact(*event.filePath);
    if (event.errorMessage) event.errorMessage = engine::Url::RedactInText(*event.errorMessage);
    engine::Log::Info("Download event {} (session {})", DownloadEventName(event.type), event.downloadSessionId);
    // Copied under the lock but called outside it, so a sink that itself calls Send or SetSink
    // does not deadlock.
    std::function<void(const DownloadEvent&)> sink;
    {
      std::lock_guard lock(SinkMutex());
      sink = Sink();
    }
    if (sink) sink(event);
  } catch (...) {
  }
}

void SetSink(std::function<void(const DownloadEvent&)> sink) {
  std::lock_guard lock(SinkMutex());
  Sink() = std::move(sink);
}

void ResetForTests() { SetSink({}); }

}  // namespace DownloadEvents

}  // namespace content
