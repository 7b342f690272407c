#include "telemetry/TelemetryStore.h"

#include <nlohmann/json.hpp>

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

bool TelemetryStore::IsReadableEvent(const std::string& serialized) {
  return !serialized.empty() && nlohmann::json::accept(serialized);
}

std::int64_t TelemetryStore::NowUnixMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(engine::Clock::UtcNow().time_since_epoch()).count();
}

std::shared_ptr<void> InFlightWork::Enter() {
  ++count_;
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
