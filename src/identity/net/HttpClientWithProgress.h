#pragma once
// A streamed download of one address into one local file, in blocks of up to 64 KiB, with a
// progress event per block. The head writer (the media padding) runs on the new file before any
// content byte.
//
// Invariants:
//   - The total is the first "Content-Length-Af" value when it reads as a 64-bit integer, else
//     the body's Content-Length, else unknown.
//   - A status outside 200 to 299 fails before any file is created.
//   - The content goes to "<localPath>.part", which takes the name localPath only once the body
//     is complete: a failed, truncated or cancelled download leaves no partial file (an earlier
//     file at localPath stays as it was). A resumable download keeps the partial file of a
//     failed (not cancelled) transfer, and the next one asks for the rest with a range request;
//     a server that answers with the whole file overwrites it.
//   - A failure status names the address without its query.
//   - When the count reaches a known total exactly, reading stops at once; when the body ends
//     otherwise, the last count is reported once more.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "engine/core/Cancellation.h"
#include "engine/core/Event.h"
#include "engine/core/Task.h"
#include "engine/net/HttpClient.h"

namespace identity {

class HttpClientWithProgress {
 public:
  static constexpr size_t BufferSize = 65536;
  static constexpr std::chrono::milliseconds ReadTimeout{5000};
  static constexpr const char* PartialSuffix = ".part";

  // (totalFileSize, totalBytesDownloaded, progressPercentage)
  using ProgressChangedEvent = engine::Event<std::optional<int64_t>, int64_t, std::optional<double>>;
  // Writes what comes before the content (the padding head) into the new file.
  using HeadWriter = std::function<void(std::ostream& file, const std::string& localPath)>;

  // The client stays the caller's; it may serve several downloads at once.
  HttpClientWithProgress(engine::HttpClient httpClient, std::string url, std::string localPath);

  const std::string& url() const;
  const std::string& localPath() const;
  // Raised on the thread that runs the download; (un)subscribing is safe from any thread.
  ProgressChangedEvent& ProgressChanged();
  // Default: the media padding of the content storage.
  void set_headWriter(HeadWriter writer);
  // The longest pause between two blocks of the body (default ReadTimeout).
  void set_readTimeout(std::chrono::milliseconds timeout);
  // Keep a failed transfer's partial file and resume from it (default off).
  void set_resumable(bool resumable);

  // Blocking: runs the whole download on the calling thread (a pool thread).
  void StartDownload(engine::CancellationToken ct = {});
  // The same on the thread pool; the task resumes on the main thread.
  engine::Task<void> StartDownloadAsync(engine::CancellationToken ct = {});

  // The percentage of a known total, rounded to two decimals (halves to even).
  static std::optional<double> Percentage(std::optional<int64_t> total, int64_t count);
  // The total announced by the answer's headers.
  static std::optional<int64_t> TotalSize(const engine::HttpHeaders& headers);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace identity
