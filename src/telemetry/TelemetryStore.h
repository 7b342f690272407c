#pragma once
// What the telemetry tables share beyond their row type: the online check, how the store reports
// its own failures, and the count of pool work still running for a table.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/Cancellation.h"

namespace telemetry {

namespace TelemetryStore {

// Whether a send may be tried now. Defaults to the error reporter's online check; tests and
// the application may install their own. Any thread.
bool IsOnline();
void SetOnlineCheck(std::function<bool()> isOnline);
void ResetOnlineCheck();

// The store's own failures: reported (log, error report) but never tracked as telemetry, so a
// failing store cannot feed itself.
void ReportFailure(std::exception_ptr error, const std::string& explanation);
void ReportProblem(const std::string& message);

// Whether the failure is the disk being full (reported once, not once per event).
bool IsDiskFull(std::exception_ptr error);

// Whether a stored text can still be handed to a sink: non-empty JSON.
bool IsReadableEvent(const std::string& serialized);

std::int64_t NowUnixMilliseconds();

// Cancelled when the application closes: the sinks' requests stop, what they carried stays
// stored for the next start. Any thread.
engine::CancellationToken ExitToken();
void CancelAtExit();
bool IsClosing();
// A new run (tests).
void ResetExit();

}  // namespace TelemetryStore

// Pool work a table has started and not finished. A token is held by each piece of work (also
// when the pool drops it unrun); the table's destructor waits for all tokens to go.
class InFlightWork {
 public:
  std::shared_ptr<void> Enter();
  // false on time-out.
  bool WaitIdle(std::chrono::milliseconds timeout);
  int Count() const { return count_.load(); }

 private:
  std::atomic<int> count_{0};
  std::mutex m_;
  std::condition_variable cv_;
};

}  // namespace telemetry
