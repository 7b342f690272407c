/*
 * Routes events and exceptions to the telemetry tables of whichever databases are open, and drives
 * the sending of what those tables hold. No database is kept between calls: each operation asks
 * for the current one and does nothing when there is none. Tracking swallows its own failures, and
 * a table's failure on an event is itself tracked as an exception. At exit the order matters: the
 * tables close first, then requests are cancelled, then a short wait lets the work settle.
 */
#include "telemetry/TelemetryClient.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "content/db/Databases.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "telemetry/InsightsManager.h"
#include "telemetry/TelemetryTables.h"

namespace telemetry {

namespace {
// Guards g_sink, which one thread may replace while another is tracking an exception.
std::mutex g_m;
TelemetryClient::ExceptionSink g_sink;

// Holds the repeating passes when the application gives no host of its own.
class TelemetrySynchronizer : public engine::Component {};

// The table is passed as a pointer to a member function of Databases, so the repeating lambda
// holds no reference to a table that could be closed before the next pass.
template <class Table>
void StartPasses(engine::Component& host, const std::string& name, Table& (content::Databases::*table)()) {
  // The name is the key that makes a second start on the same host do nothing, so each table needs
  // a name of its own.
  if (host.IsInvoking(name)) return;
  auto db = content::Databases::Current();
  if (!db) return;
  // Read once, when the passes start: a table opened later with another interval does not change
  // the schedule.
  const float interval = static_cast<float>(((*db).*table)().SynchronizationIntervalCheckInSec());
  host.InvokeRepeating(
      name,
      [table] {
        // The passes follow whatever databases are open at the time.
        if (auto current = content::Databases::Current()) {
          engine::Task<void> pass = ((*current).*table)().SendRemainingElementsAsync();
          (void)pass;
        }
      },
      0.0f, interval);
}
}  // namespace

const std::set<std::string>& TelemetryClient::FilteredEvent() {
  static const std::set<std::string> names = {
      "Launch_ChangeWorld",  "Launch_Failure",      "Launch_QcmAnswerClick", "Launch_RestartClick", "Launch_StartExperience",
      "Launch_Success",      "Launch_TopicClick",   "Launch_WinStar",        "Launch_CloseSession", "Launch_HeatMap",
      "Launch_DropSuccess",  "Launch_DropFail",     "Launch_StartPushingAudio", "Launch_RegisterV2"};
  return names;
}

const std::set<std::string>& TelemetryClient::FilteredEventxAPI() {
  static const std::set<std::string> names = {"Launch_Failure",  "Launch_StartExperience", "Launch_Success",
                                              "Launch_WinStar",  "Launch_CloseSession",    "Launch_DurationUpdate"};
  return names;
}

std::string TelemetryClient::TypeName(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. When it
  // fails, the mangled name is returned instead.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

void TelemetryClient::TrackEvent(const EventTelemetry& item) noexcept {
  std::shared_ptr<content::Databases> db;
  // A failure to get the databases counts as none being open; this function is noexcept, so an
  // escaping exception would end the process.
  try {
    db = content::Databases::Current();
  } catch (...) {
  }
  if (!db) return;  // before the databases open, events have nowhere to go
  auto offer = [&](auto& table) {
    try {
      table.TrackEvent(item);
    } catch (const std::exception& e) {
      // This goes straight to the Application Insights table and not back through offer, so a
      // table that keeps throwing cannot start a loop.
      TrackException(e);
    } catch (...) {
    }
  };
  offer(db->LMSReportingTable());
  offer(db->RealTimeTable());
  offer(db->AppInsightsTable());
}

void TelemetryClient::TrackException(const std::exception& e) noexcept {
  // The sink has a try block of its own, so that a throw from it does not keep the exception from
  // being stored below.
  try {
    ExceptionSink sink;
    {
      std::lock_guard lock(g_m);
      // Copied under the lock and called outside it, so that a sink may itself call
      // SetExceptionSink without a deadlock.
      sink = g_sink;
    }
    if (sink) sink(TypeName(e), e.what());
  } catch (...) {
  }
  try {
    auto db = content::Databases::Current();
    if (!db) return;
    auto item = InsightsManager::NewExceptionTelemetry(e);
    db->AppInsightsTable().TrackEvent(item);
  } catch (...) {
    // Telemetry never throws into its caller, and a failure to track a failure is dropped.
  }
}

void TelemetryClient::TrackException(std::exception_ptr e) noexcept {
  if (!e) return;
  try {
    // Rethrowing gives access to the exception object; one that does not derive from
    // std::exception is dropped.
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    TrackException(ex);
  } catch (...) {
  }
}

void TelemetryClient::StartDataSynchronization(engine::Component& host) {
  StartPasses(host, "TelemetrySync_LMSReportingElement", &content::Databases::LMSReportingTable);
  StartPasses(host, "TelemetrySync_RealTimeTelemetryElement", &content::Databases::RealTimeTable);
  StartPasses(host, "TelemetrySync_TelemetryElement", &content::Databases::AppInsightsTable);
}

void TelemetryClient::StartDataSynchronization() {
  if (!engine::Engine::Current()) {
    engine::Log::Warning("Telemetry synchronisation needs a running engine");
    return;
  }
  // Main thread only, like every caller of the engine.
  static engine::Handle<TelemetrySynchronizer> host;
  if (host.alive()) return;
  auto* object = engine::SceneObject::Create("TelemetrySynchronization");
  host = object->AddComponent<TelemetrySynchronizer>();
  StartDataSynchronization(*host.get());
}

void TelemetryClient::SendStoredNow() {
  auto db = content::Databases::Current();
  if (!db) return;
  engine::Task<void> a = db->LMSReportingTable().SendRemainingElementsAsync();
  engine::Task<void> b = db->RealTimeTable().SendRemainingElementsAsync();
  engine::Task<void> c = db->AppInsightsTable().SendRemainingElementsAsync();
  (void)a, (void)b, (void)c;
}

std::int64_t TelemetryClient::CloseAtExit(std::chrono::milliseconds wait) {
  auto db = content::Databases::Current();
  if (!db) return 0;
  // With a wait of 2 s, a first Close that takes 1.5 s leaves 0.5 s for the other two. The steady
  // clock keeps a change of the system time from stretching or cutting the wait.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::int64_t stored = 0;
  // One deadline for the three: the exit waits `wait` at most, not three times that.
  stored += db->LMSReportingTable().Close(deadline);
  stored += db->RealTimeTable().Close(deadline);
  stored += db->AppInsightsTable().Close(deadline);
  // Requests still running give up; what they carried is stored.
  TelemetryStore::CancelAtExit();
  // Given to each table in turn, after the cancel: three full waits add 1.5 s on top of the
  // deadline above.
  constexpr auto kSettle = std::chrono::milliseconds(500);
  db->LMSReportingTable().WaitForPendingWork(kSettle);
  db->RealTimeTable().WaitForPendingWork(kSettle);
  db->AppInsightsTable().WaitForPendingWork(kSettle);
  if (stored > 0) engine::Log::Info("Telemetry: {} unsent items stored at exit", stored);
  return stored;
}

std::optional<std::string> TelemetryClient::GetProperty(const EventTelemetry& item, const std::string& key) {
  auto v = item.Properties.Find(key);
  if (!v) return std::nullopt;
  return *v;
}

void TelemetryClient::SetExceptionSink(ExceptionSink sink) {
  std::lock_guard lock(g_m);
  g_sink = std::move(sink);
}

void TelemetryClient::Reset() {
  // Takes g_m itself, so Reset must not be called with that lock held.
  SetExceptionSink({});
  TelemetryStore::ResetOnlineCheck();
  TelemetryStore::ResetExit();
  LMSReportingTable::SetxAPIContextSource({});
  xApi::ResetResults();
  xApiCredentials::ResetCache();
  InsightsManager::Reset();
}

}  // namespace telemetry
