// 10,000 stored playback events, each in the three tables (Application Insights, real-time and
// xAPI), forwarded by send passes through the real senders to the fake web service on loopback
// (steps of ten: one request each for the first two, one list of statements per record store for
// xAPI; the passes of the three
// tables running at once as in the application), against the same rows forwarded through
// recording sinks (no HTTP). Prints events per second of each.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/Config.h"
#include "common/PlayerSettings.h"
#include "content/db/Databases.h"
#include "engine/core/Log.h"
#include "support/FakeWebService.h"
#include "telemetry/AppInsights.h"
#include "telemetry/InsightsManager.h"
#include "telemetry/RealTimeTelemetry.h"
#include "telemetry/TelemetryClient.h"
#include "telemetry/TelemetryTables.h"
#include "telemetry/xApi.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Events per iteration; each makes one row in each of the three tables, 30,000 rows in all.
constexpr int kEvents = 10000;

// Each benchmark builds its own: the fake service first, then the settings that point at it, then
// the database and the sources that fill in the events. StoreEvents, AllStored, Forward and
// AllSent are meant to be called in that order.
struct Fixture {
  fs::path dir;
  std::unique_ptr<testing_support::FakeWebService> web;
  std::shared_ptr<content::Databases> db;
  bool online = false;

  Fixture() {
    dir = fs::temp_directory_path() / ("morvel-sinks-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    // Keeps messages below errors from being logged during the timed passes.
    engine::Log::SetMinimumLevel(engine::Log::Level::Error);
    // Started before the settings, because they need its base address.
    web = std::make_unique<testing_support::FakeWebService>();
    // The name and the authorization given here have to agree with the endpoint and auth of the
    // xAPI context below.
    web->telemetry().AddRecordStore("ann", "Basic YW5uOnB3");
    app::PlayerSettings::SetEndpoints({web->base(), "https://dev.example", "https://shadow.example", "http://local.example"});
    auto s = app::PlayerSettings::Defaults();
    s.set_Host(web->base());
    s.set_EnableLogging(false);
    app::Config::set_settings(s);
    telemetry::AppInsightsSettings::Set({web->base(), "6b1f3c2e-8d4a-4f7b-9e21-0c5d7a9b3f10", "2a7e9d41-5c3b-4e8f-a612-7f0b4d2c9e85"});
    // Read at each check, so StoreEvents and Forward switch between storing and sending by setting
    // the flag.
    telemetry::TelemetryStore::SetOnlineCheck([this] { return online; });
    const fs::path images = fs::path(MORVEL_SOURCE_DIR) / "resources" / "db";
    db = std::make_shared<content::Databases>(images / "TelemetryDb.sqlite3", images / "ExperienceDb.sqlite3", dir / "data");
    db->InitializeSQLite();
    telemetry::InsightsManager::SetIdentitySource([] {
      telemetry::InsightsIdentity id;
      id.appVersion = "2.4.1";
      id.deviceModel = "Quest 2";
      id.deviceId = "0f3c5a1e-77aa-4d43-9a0b-3b1c2d4e5f60";
      id.userId = "user-42";
      return id;
    });
    // Stands in for a running player, so that events can be made without one.
    telemetry::InsightsManager::SetPlayerSource([] {
      telemetry::InsightsPlayerContext p;
      p.hasDocument = true;
      p.title = "Tour";
      p.groupName = "g1";
      p.CurrentExperienceId = "experience-1";
      p.CurrentWorld = "w1";
      p.starableCount = 20;
      return std::optional<telemetry::InsightsPlayerContext>(p);
    });
    const std::string endpoint = web->Url("/xapi/ann/");
    // Captures the endpoint by value, so the source does not depend on the fixture's web pointer.
    telemetry::LMSReportingTable::SetxAPIContextSource([endpoint] {
      return std::optional<telemetry::xApiContext>(telemetry::xApiContext::FromJson(
          {{"endpoint", endpoint},
           {"auth", "Basic YW5uOnB3"},
           {"actor", {{"mbox", "mailto:ann@example.org"}}},
           {"registration", "8f2c5a1e-3b4d-4c6e-9f70-1a2b3c4d5e6f"},
           {"activityId", "https://lms.example/activities/tour"}}));
    });
  }
  ~Fixture() {
    telemetry::TelemetryClient::Reset();
    telemetry::AppInsightsSettings::Reset();
    // The database is closed before the service that its tables send to, and the folder is removed
    // last, when neither uses it.
    db.reset();
    content::Databases::Reset();
    web.reset();
    app::Config::Reset();
    app::PlayerSettings::ResetEndpoints();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // kEvents playback events tracked offline: each stored in the three tables.
  void StoreEvents() {
    using D = telemetry::InsightsManager::DataType;
    // The four kinds take turns and i / 4 numbers the launches, so events 4 to 7 are the start,
    // success, failure and close of launch-1. 10,000 events make 2,500 launches.
    const D kinds[] = {D::StartExperience, D::Success, D::Failure, D::CloseSession};
    online = false;
    for (int i = 0; i < kEvents; ++i)
      telemetry::InsightsManager::LaunchEvent(kinds[i % 4], nullptr, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, "launch-" + std::to_string(i / 4));
    // Rows are written in the background; each table is given up to 120 s to finish, and AllStored
    // then tells whether the rows are there.
    db->AppInsightsTable().WaitForPendingWork(120s);
    db->RealTimeTable().WaitForPendingWork(120s);
    db->LMSReportingTable().WaitForPendingWork(120s);
  }
  bool AllStored() {
    // The counts must be exact, so rows left over from an earlier iteration fail the check just as
    // lost ones do.
    return db->AppInsightsTable().GetElementsCount() == kEvents && db->RealTimeTable().GetElementsCount() == kEvents &&
           db->LMSReportingTable().GetElementsCount() == kEvents;
  }
  // Seconds each table's passes took in the last Forward (Application Insights, real-time, xAPI).
  double drained[3] = {0, 0, 0};
  // CPU seconds the whole process (senders, database and the service) spent in the last Forward.
  double cpu = 0;
  static double ProcessCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    // User and system time together, over all threads of the process.
    return s(u.ru_utime) + s(u.ru_stime);
  }
  // The three tables' passes at once, each until its table is empty.
  void Forward() {
    online = true;
    const double cpuStart = ProcessCpuSeconds();
    // Generic because the three tables need not share a type. Each pass may leave rows, so it
    // repeats until the table is empty.
    auto drain = [](auto& table, double& seconds) {
      const auto start = std::chrono::steady_clock::now();
      // At most 100 passes, so a table whose rows are not accepted ends the loop instead of
      // running forever; AllSent then finds the rows that remain.
      for (int guard = 0; guard < 100 && table.GetElementsCount() > 0; ++guard) table.SendRemainingElements();
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Each thread has its own table and writes its own element of drained, so the times need no
    // lock; they are read only after the joins.
    std::thread a([&] { drain(db->AppInsightsTable(), drained[0]); });
    std::thread b([&] { drain(db->RealTimeTable(), drained[1]); });
    std::thread c([&] { drain(db->LMSReportingTable(), drained[2]); });
    a.join();
    b.join();
    c.join();
    // Taken after the joins so that all three drains are counted. With several threads at work it
    // can be larger than the elapsed time.
    cpu = ProcessCpuSeconds() - cpuStart;
  }
  // Forward overwrites these values each time, so with three iterations the counters show the
  // third and not an average.
  void Report(benchmark::State& state) const {
    state.counters["insights_s"] = drained[0];
    state.counters["realtime_s"] = drained[1];
    state.counters["xapi_s"] = drained[2];
    state.counters["process_cpu_s"] = cpu;
  }
  bool AllSent() {
    // Counts cannot be negative, so the sum is 0 only when each table is empty.
    return db->AppInsightsTable().GetElementsCount() + db->RealTimeTable().GetElementsCount() +
               db->LMSReportingTable().GetElementsCount() ==
           0;
  }
};

void BM_ForwardToService(benchmark::State& state) {
  Fixture f;
  f.db->AppInsightsTable().SetSink(std::make_shared<telemetry::AppInsightsSink>());
  f.db->RealTimeTable().SetSink(std::make_shared<telemetry::RealTimeTelemetrySink>());
  f.db->LMSReportingTable().SetSink(std::make_shared<telemetry::xApiTelemetrySink>());
  for (auto _ : state) {
    state.PauseTiming();
    // The service is emptied before each iteration, so the counts checked after the loop belong to
    // the last one.
    f.web->telemetry().Clear();
    f.web->ClearRequests();
    // Storing is done with the clock paused; only the sending is timed.
    f.StoreEvents();
    if (!f.AllStored()) state.SkipWithError("not every event was stored");
    state.ResumeTiming();
    f.Forward();
  }
  if (!f.AllSent()) state.SkipWithError("not every event was forwarded");
  // Empty tables show only that the rows left the database. This looks from the receiving side: a
  // lost event makes a list too short, one received twice makes it too long, and a refusal fails
  // the run as well.
  if (f.web->telemetry().Envelopes().size() != static_cast<size_t>(kEvents) ||
      f.web->telemetry().RealTimeEvents().size() != static_cast<size_t>(kEvents) ||
      f.web->telemetry().Statements("ann").size() != static_cast<size_t>(kEvents) || !f.web->telemetry().Refusals().empty())
    state.SkipWithError("the service did not receive every event once");
  state.SetItemsProcessed(state.iterations() * kEvents);
  f.Report(state);
}

// The same storing and forwarding with nothing behind the sinks, so the gap to BM_ForwardToService
// is the cost of the real senders, HTTP and the service.
void BM_ForwardToRecordingSinks(benchmark::State& state) {
  Fixture f;
  std::shared_ptr<telemetry::RecordingTelemetrySink> sinks[3];
  for (auto& s : sinks) {
    s = std::make_shared<telemetry::RecordingTelemetrySink>();
    s->SetKeepTexts(false);
  }
  f.db->AppInsightsTable().SetSink(sinks[0]);
  f.db->RealTimeTable().SetSink(sinks[1]);
  f.db->LMSReportingTable().SetSink(sinks[2]);
  for (auto _ : state) {
    state.PauseTiming();
    f.StoreEvents();
    if (!f.AllStored()) state.SkipWithError("not every event was stored");
    state.ResumeTiming();
    f.Forward();
  }
  if (!f.AllSent()) state.SkipWithError("not every event was forwarded");
  state.SetItemsProcessed(state.iterations() * kEvents);
  f.Report(state);
}

// A fixed count of three avoids trial runs to find one, each of which would have to store all the
// events again.
BENCHMARK(BM_ForwardToService)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ForwardToRecordingSinks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
