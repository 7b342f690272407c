/*
 * Holds the process-wide state the telemetry tables share: an installable online check and an exit
 * source, each behind its own mutex and copied out before use. Stateless helpers classify and
 * report failures, check stored text and read the clock. InFlightWork counts running work through
 * tokens, so an owner can block in WaitIdle until the last one is released.
 */
#include "telemetry/TelemetryStore.h"

#include <nlohmann/json.hpp>

#include "content/db/SQLiteConnection.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "telemetry/ErrorManager.h"

namespace telemetry {

namespace {
std::mutex g_m;
std::function<bool()> g_online;
}  // namespace

bool TelemetryStore::IsOnline() {
  std::function<bool()> check;
  {
    std::lock_guard lock(g_m);
    // Copied so that the callback runs outside the lock; one that calls SetOnlineCheck would
    // otherwise deadlock.
    check = g_online;
  }
  try {
    return check ? check() : ErrorManager::IsOnline();
  } catch (...) {
    return false;
  }
}

void TelemetryStore::SetOnlineCheck(std::function<bool()> isOnline) {
  std::lock_guard lock(g_m);
  g_online = std::move(isOnline);
}

void TelemetryStore::ResetOnlineCheck() { SetOnlineCheck({}); }

void TelemetryStore::ReportFailure(std::exception_ptr error, const std::string& explanation) {
  ErrorManager::Report(error, explanation, /*trackException=*/false);
}

void TelemetryStore::ReportProblem(const std::string& message) { ErrorManager::Report(message); }

bool TelemetryStore::IsDiskFull(std::exception_ptr e) {
  constexpr int kSqliteFull = 13;  // SQLITE_FULL, the primary code of every disk-full result
  try {
    std::rethrow_exception(e);
  } catch (const content::SQLiteException& x) {
    // Extended SQLite codes keep the primary code in their low byte, so 269 & 0xff gives 13. The
    // pointer must hold an exception, as rethrow_exception requires.
    return (x.code() & 0xff) == kSqliteFull;
  } catch (...) {
  }
  return false;
}

bool TelemetryStore::IsReadableEvent(const std::string& serialized) {
  return !serialized.empty() && nlohmann::json::accept(serialized);
}

std::int64_t TelemetryStore::NowUnixMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(engine::Clock::UtcNow().time_since_epoch()).count();
}

namespace {
std::mutex g_exitMutex;
std::shared_ptr<engine::CancellationTokenSource> g_exit = std::make_shared<engine::CancellationTokenSource>();
std::shared_ptr<engine::CancellationTokenSource> ExitSource() {
  std::lock_guard lock(g_exitMutex);
  return g_exit;
}
}  // namespace

engine::CancellationToken TelemetryStore::ExitToken() { return ExitSource()->Token(); }
void TelemetryStore::CancelAtExit() { ExitSource()->Cancel(); }
bool TelemetryStore::IsClosing() { return ExitSource()->IsCancellationRequested(); }
// Tokens handed out earlier stay tied to the old source, so a cancelled one remains cancelled.
void TelemetryStore::ResetExit() {
  std::lock_guard lock(g_exitMutex);
  g_exit = std::make_shared<engine::CancellationTokenSource>();
}

std::shared_ptr<void> InFlightWork::Enter() {
  ++count_;
  // The deleter runs even for a null pointer, once the last copy goes. It decrements under m_ so
  // the change cannot fall between WaitIdle's check and its sleep, which would lose the wake-up.
  return std::shared_ptr<void>(nullptr, [this](void*) {
    std::lock_guard lock(m_);
    if (--count_ == 0) cv_.notify_all();
  });
}

bool InFlightWork::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_);
  return cv_.wait_for(lock, timeout, [&] { return count_.load() == 0; });
}

}  // namespace telemetry
