#pragma once
// Downloads single files over HTTP into local paths on pool threads, at most N at once, with a
// per-client time-out, one cancellation token for every file, an optional bearer token and up
// to three retries (four attempts) after growing waits (RetryDelay), each resuming what the
// failed attempt received with a range request. A missing or refused file (404, 410, 401, 403,
// 400) is not asked again. Each file ends in exactly one callback: success
// (with the number of failed attempts before it, called while the transfer's slot is held) or
// error (after the fourth failure). Callbacks run on pool threads.
//
// The counting semaphore is a slot count: a file that finds no free slot waits in the manager's
// own queue, not on a pool thread, so waiting files never hold pool threads. A file keeps its
// slot across its immediate retries.
//
// Invariants:
//   - running transfers <= concurrency, whatever the number of queued files;
//   - every added file gets exactly one of its success or error callback, also when the token
//     is cancelled or the manager is disposed while it waits (the error then carries a
//     cancellation or disposed-object exception);
//   - the pool work holds the shared state, never the manager: disposing or destroying the
//     manager while files run is safe.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/core/Cancellation.h"
#include "identity/net/HttpClientHelpers.h"

namespace content {

class ObjectDisposedException : public std::runtime_error {
 public:
  ObjectDisposedException() : std::runtime_error("Cannot access a disposed object.") {}
};

// The wait before retry n (0, 1, 2): 0.5 s, 1 s, 2 s.
inline std::chrono::milliseconds RetryDelay(int retry) { return std::chrono::milliseconds(500) * (1 << retry); }

class DownloadManager {
 public:
  using SuccessCallback = std::function<void(int retryCount)>;
  using ProgressCallback = std::function<void(std::optional<std::int64_t> total, std::int64_t received,
                                              std::optional<double> percentage)>;
  using ErrorCallback = std::function<void(std::exception_ptr error)>;

  // Where the bearer token of authenticated managers comes from (the in-use identity). The
  // identity layer installs it; until then authenticated requests go without a token.
  static void SetIdentitySource(std::function<identity::TokenSource()> source);
  static identity::TokenSource InUseIdentity();

  DownloadManager(int concurrentDownloads, int timeoutInSec, engine::CancellationToken ct, bool useAccessToken);
  ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  bool UseAuthentication() const;
  std::chrono::seconds timeout() const;

  // Returns at once. Main thread when the manager is authenticated (the token is asked for
  // there); any thread otherwise.
  void AddToDownloadQueue(std::string url, std::string localPath, SuccessCallback success, ProgressCallback progress,
                          ErrorCallback error);
  // Later waits fail with ObjectDisposedException; running transfers finish.
  void Dispose();

  // Transfers running now (tests and the benchmark).
  int Running() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace content
