// Writing 10,000 catalogue rows in one transaction: through the table layer (mapping, bound
// statements, the connection lock) against raw sqlite3 prepared statements on the same kind of
// file (WAL, synchronous NORMAL), first as inserts into an empty table, then as upserts over
// the stored rows. Prints the ratio of the two at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/db/Databases.h"

namespace {

namespace fs = std::filesystem;
using content::ExperienceMetadata;

// Sizes the row set and also the item counts and the printed summary, so a change here carries
// through to all of them.
constexpr int kRows = 10000;

// Ids depend only on the index, so two generations share their keys and the second replaces the
// first. Row 3 of generation 1 keeps "experience-3" but gets the title "Title 3 generation 1" and
// a change time one second later than in generation 0.
std::vector<ExperienceMetadata> MakeRows(int generation) {
  std::vector<ExperienceMetadata> rows(kRows);
  for (int i = 0; i < kRows; ++i) {
    auto& m = rows[static_cast<size_t>(i)];
    m.ExperienceId = "experience-" + std::to_string(i);
    m.CreatedDateTime = engine::json::DateTime::FromUnixSeconds(1700000000 + i);
    m.ChangedDateTime = engine::json::DateTime::FromUnixSeconds(1700500000 + i + generation);
    m.ThumbnailPath = "/thumbnails/" + std::to_string(i) + ".jpg";
    m.GroupName = "workspace-" + std::to_string(i % 17);
    m.ProgramName = "program";
    m.Title = "Title " + std::to_string(i) + " generation " + std::to_string(generation);
    m.Description = "A description long enough to look like one, for row " + std::to_string(i);
    // The flags vary independently with the index: row 6 is public and a draft, row 3 only a
    // draft, row 2 only public.
    m.IsPublic = i % 2 == 0;
    m.IsDraft = i % 3 == 0;
    m.UsedByUser = true;
  }
  return rows;
}

// A data folder with both databases, made once per process.
struct Fixture {
  fs::path dir;
  std::shared_ptr<content::Databases> db;
  // The raw side owns this connection and its one prepared statement; both are released by hand in
  // the destructor.
  sqlite3* raw = nullptr;
  sqlite3_stmt* rawUpsert = nullptr;

  // The order matters: the folders come first, then both sets of databases are initialised, and
  // only then is the raw file opened and its statement prepared against the existing table.
  Fixture() {
    // The process id keeps runs in different processes apart; a folder left behind under the same
    // id is removed first.
    dir = fs::temp_directory_path() / ("morvel-catalogue-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "raw");
    const fs::path images = fs::path(MORVEL_SOURCE_DIR) / "resources" / "db";
    db = std::make_shared<content::Databases>(images / "TelemetryDb.sqlite3", images / "ExperienceDb.sqlite3", dir);
    db->InitializeSQLite();
    // The same schema, upgraded the same way, in a second file for the raw statements.
    std::make_shared<content::Databases>(images / "TelemetryDb.sqlite3", images / "ExperienceDb.sqlite3", dir / "raw")
        ->InitializeSQLite();
    content::Databases::Publish(db);
    // Without SQLITE_OPEN_CREATE the open needs a file that is already there. NOMUTEX drops
    // SQLite's own lock on the connection, so it must not be used by two threads at once.
    sqlite3_open_v2((dir / "raw" / "ExperienceDb.sqlite3").c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // WAL mode is stored in the database file, but synchronous belongs to the connection and has
    // to be set on this one.
    sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(raw, 5000);
    const char* sql =
        "INSERT OR REPLACE INTO \"ExperienceMetadata\"(\"ExperienceId\",\"CreatedDateTime\",\"ChangedDateTime\","
        "\"ThumbnailPath\",\"GroupName\",\"ProgramName\",\"Title\",\"Description\",\"IsPublic\",\"IsDraft\","
        "\"IsSample\",\"MediaFileStorageStatus\",\"ThumbnailFileStorageStatus\",\"UsedByUser\",\"UsedByDevice\") "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
    // The length -1 reads the SQL up to its terminating null. The persistent flag tells SQLite
    // that the statement will be kept and reused many times.
    sqlite3_prepare_v3(raw, sql, -1, SQLITE_PREPARE_PERSISTENT, &rawUpsert, nullptr);
  }
  // The statement is finalized before its connection closes, and the shared databases are let go
  // before the folder that holds their files is deleted.
  ~Fixture() {
    sqlite3_finalize(rawUpsert);
    sqlite3_close_v2(raw);
    content::Databases::Reset();
    db.reset();
    fs::remove_all(dir);
  }
  // Both tables are emptied whichever side is about to write, so each benchmark starts from the
  // same state.
  void ClearBoth() {
    db->experience->Connection()->Execute("DELETE FROM ExperienceMetadata");
    sqlite3_exec(raw, "DELETE FROM ExperienceMetadata", nullptr, nullptr, nullptr);
  }
  // One explicit transaction surrounds all the rows; without it SQLite would commit after every
  // insert and the commits would dominate the time. IMMEDIATE takes the write lock at the start
  // instead of at the first insert.
  void RawWrite(const std::vector<ExperienceMetadata>& rows) {
    sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const auto& m : rows) {
      // SQLITE_STATIC makes SQLite use the string's own memory without copying it, so the rows
      // must stay alive and unchanged until the step is done. All fifteen parameters are bound
      // again for each row, so nothing carries over from the row before.
      sqlite3_bind_text(rawUpsert, 1, m.ExperienceId.data(), static_cast<int>(m.ExperienceId.size()), SQLITE_STATIC);
      sqlite3_bind_int64(rawUpsert, 2, m.CreatedDateTime.Ticks());
      sqlite3_bind_int64(rawUpsert, 3, m.ChangedDateTime.Ticks());
      sqlite3_bind_text(rawUpsert, 4, m.ThumbnailPath.data(), static_cast<int>(m.ThumbnailPath.size()), SQLITE_STATIC);
      sqlite3_bind_text(rawUpsert, 5, m.GroupName.data(), static_cast<int>(m.GroupName.size()), SQLITE_STATIC);
      sqlite3_bind_text(rawUpsert, 6, m.ProgramName.data(), static_cast<int>(m.ProgramName.size()), SQLITE_STATIC);
      sqlite3_bind_text(rawUpsert, 7, m.Title.data(), static_cast<int>(m.Title.size()), SQLITE_STATIC);
      sqlite3_bind_text(rawUpsert, 8, m.Description.data(), static_cast<int>(m.Description.size()), SQLITE_STATIC);
      sqlite3_bind_int(rawUpsert, 9, m.IsPublic);
      sqlite3_bind_int(rawUpsert, 10, m.IsDraft);
      sqlite3_bind_int(rawUpsert, 11, m.IsSample);
      sqlite3_bind_int(rawUpsert, 12, static_cast<int>(m.MediaFileStorageStatus));
      sqlite3_bind_int(rawUpsert, 13, static_cast<int>(m.ThumbnailFileStorageStatus));
      sqlite3_bind_int(rawUpsert, 14, m.UsedByUser);
      sqlite3_bind_int(rawUpsert, 15, m.UsedByDevice);
      // An insert returns no rows, so a successful step gives SQLITE_DONE at once. Anything else
      // ends the process, since a run that stored fewer rows would give a misleading time.
      if (sqlite3_step(rawUpsert) != SQLITE_DONE) std::abort();
      // A statement that has been stepped must be reset before new values can be bound to it.
      sqlite3_reset(rawUpsert);
    }
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
  }
  void TableWrite(const std::vector<ExperienceMetadata>& rows) {
    if (!db->ExperienceMetadataTable().InsertOrReplaceSafe(rows)) std::abort();
  }
};

// Built on the first call, which each benchmark makes before its timed loop, and destroyed after
// main returns.
Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_Insert_TableLayer(benchmark::State& state) {
  auto& f = Shared();
  auto rows = MakeRows(0);
  for (auto _ : state) {
    // Clearing the tables happens with the clock stopped, so only the write into the empty table
    // is measured.
    state.PauseTiming();
    f.ClearBoth();
    state.ResumeTiming();
    f.TableWrite(rows);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Insert_RawSqlite(benchmark::State& state) {
  auto& f = Shared();
  auto rows = MakeRows(0);
  for (auto _ : state) {
    state.PauseTiming();
    f.ClearBoth();
    state.ResumeTiming();
    f.RawWrite(rows);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Upsert_TableLayer(benchmark::State& state) {
  auto& f = Shared();
  auto first = MakeRows(0), second = MakeRows(1);
  for (auto _ : state) {
    state.PauseTiming();
    f.ClearBoth();
    // The first generation is stored with the clock stopped, so each timed row meets an existing
    // key and takes the replace path.
    f.TableWrite(first);
    state.ResumeTiming();
    f.TableWrite(second);
  }
  // Only the second generation counts as processed, matching what was timed.
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Upsert_RawSqlite(benchmark::State& state) {
  auto& f = Shared();
  auto first = MakeRows(0), second = MakeRows(1);
  for (auto _ : state) {
    state.PauseTiming();
    f.ClearBoth();
    f.RawWrite(first);
    state.ResumeTiming();
    f.RawWrite(second);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Each benchmark runs for at least one second of measured time, and all four report in
// milliseconds, so the units cancel in the ratios.
BENCHMARK(BM_Insert_TableLayer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Insert_RawSqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Upsert_TableLayer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Upsert_RawSqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps the time per iteration of each benchmark (the median when repeated) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Times {
    double real = 0, cpu = 0;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // A benchmark run once is taken from its iteration run. With several repetitions the single
      // runs are passed over and the median aggregate is kept: five repetitions leave one entry,
      // not the last of five.
      bool usable = (r.run_type == Run::RT_Iteration && r.repetitions <= 1) ||
                    (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median");
      if (usable && r.iterations > 0)
        times[r.run_name.function_name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, Times> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* kind : {"Insert", "Upsert"}) {
    auto layer = reporter.times.find(std::string("BM_") + kind + "_TableLayer");
    auto raw = reporter.times.find(std::string("BM_") + kind + "_RawSqlite");
    // A filter on the command line may leave out one side of a pair; that pair is then skipped, as
    // is one whose divisor would be zero.
    if (layer == reporter.times.end() || raw == reporter.times.end() || raw->second.real <= 0 || raw->second.cpu <= 0)
      continue;
    // Time divided by time, so above 1 the table layer is slower: 30 ms against 20 ms prints 1.50.
    std::printf("%s of %d rows, table layer / raw sqlite3: %.2f (real time), %.2f (CPU time)\n", kind, kRows,
                layer->second.real / raw->second.real, layer->second.cpu / raw->second.cpu);
  }
  benchmark::Shutdown();
  return 0;
}
