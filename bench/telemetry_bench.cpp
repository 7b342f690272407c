// 100,000 telemetry events through the store-and-forward table: stored while offline (the
// send-or-store path until every row is in the database), then forwarded by send passes through
// a recording sink until the table is empty; against raw sqlite3 inserts of the same texts in one
// transaction on the same kind of file (WAL, synchronous NORMAL) in the same run. Prints rows per
// second of each and the store / raw ratio at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/db/Databases.h"
#include "telemetry/InsightsManager.h"
#include "telemetry/TelemetryTables.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kEvents = 100000;

// Real-time rows as the builder makes them: a playback event with its context.
std::vector<telemetry::RealTimeTelemetryElement> MakeRows(const telemetry::RealTimeTelemetryTable& builder) {
  // The identity is in place only while the rows are built; Reset below takes it away again.
  telemetry::InsightsManager::SetIdentitySource([] {
    telemetry::InsightsIdentity id;
    id.appVersion = "2.4.1";
    id.deviceModel = "Quest 2";
    id.deviceId = "0f3c5a1e-77aa-4d43-9a0b-3b1c2d4e5f60";
    id.userId = "user-42";
    return id;
  });
  std::vector<telemetry::RealTimeTelemetryElement> rows;
  rows.reserve(kEvents);
  for (int i = 0; i < kEvents; ++i) {
    auto e = telemetry::InsightsManager::NewEvent("Launch_TopicClick");
    e.Properties.Set("timeCalled", telemetry::TelemetryTimeNow());
    e.Properties.Set("experienceId", "experience-" + std::to_string(i % 50));
    // A hundred events in a row share a launch, while experiences and worlds rotate and each topic
    // is unique: event 250 has experience-0, launch-2, world-5 and topic-250.
    e.Properties.Set("launchId", "launch-" + std::to_string(i / 100));
    e.Properties.Set("worldId", "world-" + std::to_string(i % 7));
    e.Properties.Set("topicId", "topic-" + std::to_string(i));
    e.Properties.Set("topicType", "Info");
    rows.push_back(*builder.BuildFromEvent(e));
  }
  telemetry::InsightsManager::Reset();
  return rows;
}

// Holds both sides of the comparison: the store with its recording sink, and a raw connection to a
// second file. The rows are built once and used by both, so the texts are the same.
struct Fixture {
  fs::path dir;
  std::shared_ptr<content::Databases> db;
  std::shared_ptr<telemetry::RecordingTelemetrySink> sink = std::make_shared<telemetry::RecordingTelemetrySink>();
  std::vector<telemetry::RealTimeTelemetryElement> rows;
  bool online = false;
  sqlite3* raw = nullptr;
  sqlite3_stmt* rawInsert = nullptr;

  Fixture() {
    dir = fs::temp_directory_path() / ("morvel-telemetry-bench-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left, so that the databases start
    // new.
    fs::remove_all(dir);
    fs::create_directories(dir / "raw");
    const fs::path images = fs::path(MORVEL_SOURCE_DIR) / "resources" / "db";
    db = std::make_shared<content::Databases>(images / "TelemetryDb.sqlite3", images / "ExperienceDb.sqlite3", dir);
    db->InitializeSQLite();
    // The sink then need not hold 100,000 texts; BM_Forward checks only its count.
    sink->SetKeepTexts(false);
    db->RealTimeTable().SetSink(sink);
    db->RealTimeTable().SetStoreLimits({0, 0ms});  // the benchmark measures storing, not dropping
    // The lambda reads the member at each check, so a benchmark goes on or off line by setting the
    // flag. It holds this, which is why the destructor resets the check.
    telemetry::TelemetryStore::SetOnlineCheck([this] { return online; });
    rows = MakeRows(db->RealTimeTable());
    // The same schema (the store's StoredAt column included) in a second file for the raw inserts.
    content::MorvelSqlManager::CreateFromImage(images / "TelemetryDb.sqlite3", dir / "raw" / "TelemetryDb.sqlite3");
    // NOMUTEX leaves out SQLite's lock on the connection, so only one thread at a time may use
    // raw; here it is the benchmark's own.
    sqlite3_open_v2((dir / "raw" / "TelemetryDb.sqlite3").c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                      "ALTER TABLE RealTimeTelemetryElement ADD COLUMN StoredAt INTEGER;",
                 nullptr, nullptr, nullptr);
    // Prepared once and reused for each row, so parsing the SQL is not part of the raw time. The
    // persistent flag tells SQLite that the statement will be kept for long.
    sqlite3_prepare_v3(raw, "INSERT INTO \"RealTimeTelemetryElement\"(\"SerializedEvent\",\"StoredAt\") VALUES (?,?)", -1,
                       SQLITE_PREPARE_PERSISTENT, &rawInsert, nullptr);
  }
  ~Fixture() {
    // The statement is finalized before its connection closes, and both databases are let go
    // before the folder is removed.
    sqlite3_finalize(rawInsert);
    sqlite3_close_v2(raw);
    telemetry::TelemetryStore::ResetOnlineCheck();
    db.reset();
    fs::remove_all(dir);
  }
  // Empties both tables, so each iteration inserts into an empty one whichever benchmark ran
  // before.
  void Clear() {
    db->telemetry2->Connection()->Execute("DELETE FROM RealTimeTelemetryElement");
    sqlite3_exec(raw, "DELETE FROM RealTimeTelemetryElement", nullptr, nullptr, nullptr);
  }
  void Store() {
    // Must come before the sends: BM_Forward leaves the flag true, and rows would then be sent
    // instead of stored.
    online = false;
    auto& table = db->RealTimeTable();
    for (const auto& r : rows) table.SendOrStoreAsync(r);
    // The sends return before the rows are written; waiting here puts the writing into the
    // measured time.
    table.WaitForPendingWork(10min);
  }
  void RawInsert() {
    // One transaction means one commit for all the rows instead of one for each insert.
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& r : rows) {
      // SQLITE_STATIC makes SQLite use the text in place, so it must stay unchanged until the step
      // is done; rows is not touched meanwhile.
      sqlite3_bind_text(rawInsert, 1, r.SerializedEvent.data(), static_cast<int>(r.SerializedEvent.size()), SQLITE_STATIC);
      sqlite3_bind_int64(rawInsert, 2, 1766800000000);
      sqlite3_step(rawInsert);
      // A statement has to be reset after a step before new values can be bound to it.
      sqlite3_reset(rawInsert);
    }
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
  }
};

Fixture& Shared() {
  // Built on first use, before the caller's timed loop. The library may call a benchmark several
  // times to find its iteration count, and the rows are not built again for that.
  static Fixture f;
  return f;
}

void BM_Store(benchmark::State& state) {
  auto& f = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    f.Clear();
    state.ResumeTiming();
    f.Store();
  }
  // Clear runs before each Store, so this counts the rows of the last iteration only.
  if (f.db->RealTimeTable().GetElementsCount() != kEvents) state.SkipWithError("not every event was stored");
  state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_RawSqliteInsert(benchmark::State& state) {
  auto& f = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    f.Clear();
    state.ResumeTiming();
    f.RawInsert();
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_Forward(benchmark::State& state) {
  auto& f = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    f.Clear();
    f.Store();
    // Without this the sink would count all iterations together and the check after the loop would
    // fail from the second one on.
    f.sink->Clear();
    // Set after Store, which turns the flag off.
    f.online = true;
    state.ResumeTiming();
    while (f.db->RealTimeTable().GetElementsCount() > 0) f.db->RealTimeTable().SendRemainingElements();
  }
  if (f.sink->SentCount() != static_cast<size_t>(kEvents)) state.SkipWithError("not every event was forwarded");
  state.SetItemsProcessed(state.iterations() * kEvents);
}

BENCHMARK(BM_Store)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_RawSqliteInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Forward)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // A single run gives its own time; with repetitions only the median is taken. With five
      // repetitions the five separate results are passed over.
      bool usable = (r.run_type == Run::RT_Iteration && r.repetitions <= 1) ||
                    (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median");
      // function_name is the bare name without suffixes such as the minimum time, so main can look
      // it up as "BM_Store".
      if (usable && r.iterations > 0 && !r.error_occurred) seconds[r.run_name.function_name] = r.GetAdjustedRealTime() / 1000.0;  // milliseconds per iteration
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;  // per iteration of kEvents rows
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark that was filtered out or failed has no entry and gives 0. Otherwise 500 ms per
  // iteration, kept as 0.5 s, gives 100000 / 0.5 = 200000 rows per second.
  auto rate = [&](const char* name) {
    auto it = reporter.seconds.find(name);
    return it == reporter.seconds.end() || it->second <= 0 ? 0.0 : kEvents / it->second;
  };
  const double store = rate("BM_Store"), raw = rate("BM_RawSqliteInsert"), forward = rate("BM_Forward");
  std::printf("%d events: store %.0f rows/s, forward %.0f rows/s, raw sqlite3 inserts in one transaction %.0f rows/s\n",
              kEvents, store, forward, raw);
  // The ratio is left out when the raw benchmark gave no rate, which also avoids dividing by zero.
  if (raw > 0) std::printf("store / raw: %.2f (goal >= 0.50)\n", store / raw);
  benchmark::Shutdown();
  return 0;
}
