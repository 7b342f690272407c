#pragma once
// Store-and-forward for one telemetry sink: a new item becomes a row at once, is sent directly
// when the device is online, and is stored when it is offline or the send fails; a periodic pass
// sends the stored rows, oldest first, in steps of SendBatchSize.
//
// A row's life:
//
//   built ──(TrackEvent, caller's thread)──> direct send (pool)
//     │ offline                                  │ sent: gone, never stored
//     v                                          │ failed
//   pending (memory) <───────────────────────────┘
//     │ DrainPending (pool, holds the insert lock, one transaction for all pending rows)
//     v
//   stored (table row, Id rising) ──(pass: sink took it)──> deleted
//     │                          └─(pass: text not readable)──> moved to TelemetrySetAside
//     ├─(pass: the sink refused it for good)──> moved to TelemetrySetAside, reported once
//     └─(EnforceStoreLimits: beyond MaxStoredRows or older than MaxRowAge)──> deleted, counted
//
// Invariants:
//   1. A stored row is deleted only by (a) the pass, after the sink answered that this very row
//      was sent (ids the sink names that are not in the step are ignored), (b) the move to the
//      set-aside table (unreadable, or refused by the sink), in one transaction with its copy
//      there, or (c) the store limits, which
//      drop the oldest rows and report how many. Nothing else deletes rows.
//   2. Every row is written once: a row goes to the store only after its direct send failed or
//      was skipped, and the pass never writes rows. Delivery is at least once: a process killed
//      between a send and its delete sends those rows again on the next pass.
//   3. Passes of one table never overlap (passMutex_; an overlapping start is skipped).
//   4. No transaction is held across a request: the pass reads a step, sends it with no lock
//      held, then deletes in one statement. An insert made during a pass is never part of a
//      pass transaction, so nothing the pass does can undo it.
//   5. Inserts are serialised by the one-slot insert lock (semaphore). A writer that cannot take
//      it within InsertLockTimeoutMs drops the rows it was to write and reports how many.
//   6. The store's own failures are reported with trackException=false: a failing store never
//      tracks exception telemetry into itself.
//   7. Pool work of the table holds an InFlightWork token; the destructor waits for the tokens.
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/db/ASQLiteTable.h"
#include "engine/core/Async.h"
#include "engine/core/AsyncSemaphore.h"
#include "engine/core/Log.h"
#include "engine/core/Task.h"
#include "engine/core/ThreadPool.h"
#include "telemetry/BaseTelemetry.h"
#include "telemetry/SQLiteTelemetry.h"
#include "telemetry/TelemetrySink.h"
#include "telemetry/TelemetryStore.h"

namespace telemetry {

// What one pass did (tests and the log).
struct TelemetryPassResult {
  bool skipped = false;  // another pass of the table was running
  bool failed = false;   // a step failed: the pass ended early
  int steps = 0;
  int sent = 0;
  int setAside = 0;
  std::int64_t dropped = 0;  // rows dropped by the store limits
};

// The store limits: past them the oldest rows are dropped (and counted in a report).
struct TelemetryStoreLimits {
  std::int64_t MaxStoredRows = 20000;               // <= 0: no row limit
  std::chrono::milliseconds MaxRowAge{std::chrono::hours(24 * 30)};  // <= 0: no age limit
};

inline constexpr const char* SetAsideTableName = "TelemetrySetAside";

template <class T>
class ATelemetryTable : public content::ASQLiteUniqueKeyTable<T> {
 public:
  explicit ATelemetryTable(content::MorvelSqlManager& dbManager)
      : content::ASQLiteUniqueKeyTable<T>(dbManager), sink_(std::make_shared<UnavailableTelemetrySink>()) {}
  ~ATelemetryTable() override { inFlight_.WaitIdle(std::chrono::minutes(2)); }
  ATelemetryTable(const ATelemetryTable&) = delete;
  ATelemetryTable& operator=(const ATelemetryTable&) = delete;

  // The insert lock.
  engine::AsyncSemaphore semaphore{1, 1};

  std::string PrimaryKeyName() const override { return "Id"; }
  virtual int SynchronizationIntervalCheckInSec() const { return 30; }
  virtual int MaxSendAttemptsBeforeStore() const { return 1; }
  virtual int SendBatchSize() const { return 10; }
  virtual bool SendByBatch() const = 0;
  virtual bool ShouldTrackEvent(const BaseTelemetry& item) const = 0;
  virtual std::optional<T> BuildFromEvent(const BaseTelemetry& item) const = 0;
  // Blocking; called on pool threads.
  virtual bool SendSingleEvent(const T& row, bool shouldUpdateTime) { return Sink()->SendSingleEvent(row, shouldUpdateTime); }
  virtual SendOutcome SendSingleOutcome(const T& row, bool shouldUpdateTime) { return Sink()->SendSingle(row, shouldUpdateTime); }
  virtual BatchSendResult SendEventsInBatch(const std::vector<T>& rows, bool shouldUpdateTime) {
    std::vector<const SQLiteTelemetry*> view;
    view.reserve(rows.size());
    for (const auto& r : rows) view.push_back(&r);
    return Sink()->SendEventsInBatch(view, shouldUpdateTime);
  }

  // Filter and row builder on the caller's thread (their exceptions go to the caller); the
  // send or store continues on the pool.
  void TrackEvent(const BaseTelemetry& item) {
    if (!ShouldTrackEvent(item)) return;
    auto row = BuildFromEvent(item);
    if (row) SendOrStoreAsync(std::move(*row));
  }

  // Returns at once. Offline, the row goes straight to the store without a request.
  void SendOrStoreAsync(T row) {
    row.Id.reset();
    if (MaxSendAttemptsBeforeStore() <= 0 || !TelemetryStore::IsOnline()) {
      if (Enqueue(std::move(row))) SubmitDrain();
      return;
    }
    auto token = inFlight_.Enter();
    engine::ThreadPool::Shared().Submit([this, row = std::move(row), token]() mutable {
      const SendOutcome outcome = TrySendDirect(row);
      if (outcome == SendOutcome::Sent) return;
      if (outcome == SendOutcome::Refused) {
        SetAsideRefused(row);
        return;
      }
      if (Enqueue(std::move(row))) DrainPending();
    });
  }

  // One pass on the pool; the task completes on the main thread. Never faults.
  engine::Task<void> SendRemainingElementsAsync() { return PassTask(this, inFlight_.Enter()); }

  // One pass, blocking (pool threads, tests).
  TelemetryPassResult SendRemainingElements() {
    TelemetryPassResult res;
    std::unique_lock pass(passMutex_, std::try_to_lock);
    if (!pass.owns_lock()) {
      res.skipped = true;
      return res;
    }
    try {
      EnsureSchema();
      res.dropped = EnforceStoreLimits();
    } catch (const std::exception& e) {
      engine::Log::Warning("Telemetry pass of {} could not start: {}", this->TableName(), e.what());
      res.failed = true;
      return res;
    }
    if (!TelemetryStore::IsOnline()) return res;
    try {
      // Until a step finds no row (counting the table each step would scan it each step).
      while (TelemetryStore::IsOnline()) {
        auto rows = this->GetElements(SendBatchSize());
        if (rows.empty()) break;
        ++res.steps;
        std::vector<T> readable, unreadable;
        for (auto& r : rows) (TelemetryStore::IsReadableEvent(r.SerializedEvent) ? readable : unreadable).push_back(std::move(r));
        if (!unreadable.empty()) res.setAside += SetAside(unreadable);
        if (!readable.empty()) {
          if (SendByBatch()) SendStepInBatch(readable, res.sent);
          else SendStepRowByRow(readable, res.sent);
        }
      }
    } catch (const std::exception& e) {
      engine::Log::Warning("Telemetry pass of {} ended early: {}", this->TableName(), e.what());
      res.failed = true;
    } catch (...) {
      res.failed = true;
    }
    if (res.setAside > 0)
      TelemetryStore::ReportProblem(std::to_string(res.setAside) + " unreadable telemetry rows of " + this->TableName() +
                                    " were moved to " + SetAsideTableName);
    return res;
  }

  void SetSink(std::shared_ptr<ITelemetrySink> sink) {
    std::lock_guard lock(configMutex_);
    sink_ = sink ? std::move(sink) : std::make_shared<UnavailableTelemetrySink>();
  }
  std::shared_ptr<ITelemetrySink> Sink() const {
    std::lock_guard lock(configMutex_);
    return sink_;
  }
  void SetStoreLimits(TelemetryStoreLimits limits) {
    std::lock_guard lock(configMutex_);
    limits_ = limits;
  }
  TelemetryStoreLimits StoreLimits() const {
    std::lock_guard lock(configMutex_);
    return limits_;
  }
  void SetInsertLockTimeout(std::chrono::milliseconds timeout) { insertLockTimeoutMs_ = static_cast<int>(timeout.count()); }

  // Drops the rows beyond the limits, oldest first; returns (and reports) how many.
  std::int64_t EnforceStoreLimits() {
    EnsureSchema();
    auto limits = StoreLimits();
    auto conn = this->DbManager.Connection();
    const std::string table = "\"" + this->TableName() + "\"";
    std::int64_t dropped = 0;
    if (limits.MaxRowAge.count() > 0)
      dropped += conn->Execute("DELETE FROM " + table + " WHERE StoredAt IS NOT NULL AND StoredAt < ?",
                               {TelemetryStore::NowUnixMilliseconds() - limits.MaxRowAge.count()});
    if (limits.MaxStoredRows > 0)
      dropped += conn->Execute("DELETE FROM " + table + " WHERE Id IN (SELECT Id FROM " + table +
                                   " ORDER BY Id DESC LIMIT -1 OFFSET ?)",
                               {static_cast<std::int64_t>(limits.MaxStoredRows)});
    if (dropped > 0) {
      droppedRows_ += dropped;
      TelemetryStore::ReportProblem("The telemetry store " + this->TableName() + " is past its limits: dropped the " +
                                    std::to_string(dropped) + " oldest rows");
    }
    return dropped;
  }

  // The base's writes, with the store's schema ensured first (rows carry StoredAt).
  void InsertElement(T& element) {
    EnsureSchema();
    if (!element.StoredAt) element.StoredAt = TelemetryStore::NowUnixMilliseconds();
    content::ASQLiteUniqueKeyTable<T>::InsertElement(element);
  }
  bool InsertOrReplaceSafe(const T& element) {
    try {
      EnsureSchema();
    } catch (...) {
      // The base's insert fails the same way and reports it.
    }
    return content::ASQLiteUniqueKeyTable<T>::InsertOrReplaceSafe(element);
  }
  bool InsertOrReplaceSafe(const std::vector<T>& elements) {
    try {
      EnsureSchema();
    } catch (...) {
    }
    return content::ASQLiteUniqueKeyTable<T>::InsertOrReplaceSafe(elements);
  }

  // Waits until no send, store or pass of this table is running (tests, benchmarks).
  bool WaitForPendingWork(std::chrono::milliseconds timeout) { return inFlight_.WaitIdle(timeout); }
  std::int64_t DroppedRows() const { return droppedRows_.load(); }
  // Rows lost by the store (lock time-out or a failed insert); each loss was reported.
  std::int64_t LostRows() const { return lostRows_.load(); }
  // Rows the sink refused for good; each was set aside and reported once.
  std::int64_t RefusedRows() const { return refusedRows_.load(); }

  std::int64_t SetAsideCount() {
    EnsureSchema();
    return this->DbManager.Connection()
        ->ScalarInt(std::string("SELECT COUNT(*) FROM ") + SetAsideTableName + " WHERE TableName = ?",
                    {this->TableName()})
        .value_or(0);
  }

 private:
  static engine::Task<void> PassTask(ATelemetryTable* self, std::shared_ptr<void> token) {
    auto work = engine::RunOnPool([self, token = std::move(token)] { self->SendRemainingElements(); });
    co_await work;
  }

  SendOutcome TrySendDirect(const T& row) {
    for (int attempt = 0; attempt < MaxSendAttemptsBeforeStore(); ++attempt) {
      if (!TelemetryStore::IsOnline()) continue;
      try {
        const SendOutcome outcome = SendSingleOutcome(row, false);
        if (outcome != SendOutcome::Failed) return outcome;
      } catch (const std::exception& e) {
        engine::Log::Warning("Direct telemetry send to {} failed: {}", this->TableName(), e.what());
      } catch (...) {
      }
    }
    return SendOutcome::Failed;
  }

  // A new row the sink refused: straight to the set-aside table, reported once.
  void SetAsideRefused(const T& row) {
    try {
      EnsureSchema();
      this->DbManager.Connection()->Execute(std::string("INSERT INTO ") + SetAsideTableName +
                                                " (TableName, RowId, SerializedEvent, SetAsideAt) VALUES (?, ?, ?, ?)",
                                            {this->TableName(), nullptr, row.SerializedEvent,
                                             TelemetryStore::NowUnixMilliseconds()});
    } catch (...) {
      lostRows_ += 1;
    }
    refusedRows_ += 1;
    TelemetryStore::ReportProblem("A telemetry row of " + this->TableName() + " was refused by its receiver and set aside in " +
                                  SetAsideTableName);
  }

  // True when the caller must run (or schedule) the drain.
  bool Enqueue(T row) {
    std::lock_guard lock(pendingMutex_);
    pending_.push_back(std::move(row));
    if (drainScheduled_) return false;
    drainScheduled_ = true;
    return true;
  }

  void SubmitDrain() {
    auto token = inFlight_.Enter();
    engine::ThreadPool::Shared().Submit([this, token] { DrainPending(); });
  }

  // The one writer of pending rows: each round writes everything pending in one transaction.
  void DrainPending() {
    for (;;) {
      if (!semaphore.Wait(insertLockTimeoutMs_)) {
        std::vector<T> lost;
        {
          std::lock_guard lock(pendingMutex_);
          lost.swap(pending_);
          drainScheduled_ = false;
        }
        lostRows_ += static_cast<std::int64_t>(lost.size());
        TelemetryStore::ReportFailure(
            std::make_exception_ptr(std::runtime_error("The insert lock of " + this->TableName() + " was not free within " +
                                                       std::to_string(insertLockTimeoutMs_) + " ms")),
            "Could not store " + std::to_string(lost.size()) + " events in " + this->TableName() + " table!");
        return;
      }
      std::vector<T> batch;
      {
        std::lock_guard lock(pendingMutex_);
        batch.swap(pending_);
        if (batch.empty()) drainScheduled_ = false;
      }
      if (batch.empty()) {
        semaphore.Release();
        return;
      }
      WriteRows(batch);
      semaphore.Release();
    }
  }

  void WriteRows(std::vector<T>& batch) {
    const std::int64_t now = TelemetryStore::NowUnixMilliseconds();
    for (auto& r : batch) r.StoredAt = now;
    std::shared_ptr<content::SQLiteConnection> conn;
    try {
      EnsureSchema();
      conn = this->DbManager.Connection();
      conn->RunInTransaction([&] {
        for (auto& r : batch) conn->Insert(r);
      });
      storedSinceLimits_ += static_cast<std::int64_t>(batch.size());
      fullDiskReported_ = false;
    } catch (...) {
      // One by one, so one bad row loses only itself.
      std::exception_ptr first = std::current_exception();
      std::int64_t lost = 0;
      for (auto& r : batch) {
        try {
          r.Id.reset();
          if (!conn) conn = this->DbManager.Connection();
          conn->Insert(r);
        } catch (...) {
          ++lost;
        }
      }
      if (lost > 0) {
        lostRows_ += lost;
        // A full disk fails every write until space is back: it is reported once, not once per
        // event (each report is a log line and a request).
        const bool full = IsDiskFull(first);
        if (!full || !fullDiskReported_)
          TelemetryStore::ReportFailure(first, "Could not store event in " + this->TableName() + " table!" +
                                                   (lost > 1 ? " (" + std::to_string(lost) + " events)" : std::string()));
        fullDiskReported_ = full;
      } else {
        fullDiskReported_ = false;
      }
    }
    // The limits also hold while no pass runs (no synchronisation started, or a long offline).
    if (storedSinceLimits_ >= kLimitsCheckEvery) {
      storedSinceLimits_ = 0;
      try {
        EnforceStoreLimits();
      } catch (const std::exception& e) {
        engine::Log::Warning("Telemetry store limits of {} not applied: {}", this->TableName(), e.what());
      }
    }
  }

  static bool IsDiskFull(std::exception_ptr e) {
    constexpr int kSqliteFull = 13;  // SQLITE_FULL, the primary code of every disk-full result
    try {
      std::rethrow_exception(e);
    } catch (const content::SQLiteException& x) {
      return (x.code() & 0xff) == kSqliteFull;
    } catch (...) {
    }
    return false;
  }

  // sent counts the rows deleted as sent, also when the step then fails.
  void SendStepInBatch(const std::vector<T>& rows, int& sent) {
    auto result = SendEventsInBatch(rows, true);
    if (!result.refused.empty()) {
      std::set<std::int64_t> refused(result.refused.begin(), result.refused.end());
      std::vector<T> aside;
      for (const auto& r : rows)
        if (r.Id && refused.count(*r.Id)) aside.push_back(r);
      if (!aside.empty()) {
        SetAside(aside);
        refusedRows_ += static_cast<std::int64_t>(aside.size());
        TelemetryStore::ReportProblem(std::to_string(aside.size()) + " telemetry rows of " + this->TableName() +
                                      " were refused by their receiver and set aside in " + SetAsideTableName);
      }
    }
    if (!result.successes) throw std::runtime_error("the batch request failed");
    std::set<std::int64_t> inStep;
    for (const auto& r : rows)
      if (r.Id) inStep.insert(*r.Id);
    std::vector<std::string> ids;
    for (auto id : *result.successes)
      if (inStep.erase(id)) ids.push_back(std::to_string(id));
    this->DeleteElements(ids);
    sent += static_cast<int>(ids.size());
    if (!result.failures.empty())
      throw std::runtime_error(std::to_string(result.failures.size()) + " rows of the batch were not taken");
  }

  void SendStepRowByRow(const std::vector<T>& rows, int& sent) {
    for (const auto& r : rows) {
      const SendOutcome outcome = SendSingleOutcome(r, true);
      if (outcome == SendOutcome::Failed) throw std::runtime_error("a row was not taken");
      if (outcome == SendOutcome::Refused) {
        SetAside({r});
        refusedRows_ += 1;
        TelemetryStore::ReportProblem("A telemetry row of " + this->TableName() +
                                      " was refused by its receiver and set aside in " + SetAsideTableName);
        continue;
      }
      this->DeleteElement(std::to_string(r.Id.value_or(-1)));
      ++sent;
    }
  }

  int SetAside(const std::vector<T>& rows) {
    auto conn = this->DbManager.Connection();
    const std::int64_t now = TelemetryStore::NowUnixMilliseconds();
    std::vector<std::string> ids;
    conn->RunInTransaction([&] {
      for (const auto& r : rows) {
        conn->Execute(std::string("INSERT INTO ") + SetAsideTableName +
                          " (TableName, RowId, SerializedEvent, SetAsideAt) VALUES (?, ?, ?, ?)",
                      {this->TableName(), r.Id.value_or(-1), r.SerializedEvent, now});
        ids.push_back(std::to_string(r.Id.value_or(-1)));
      }
      this->DeleteElements(ids);
      // The set-aside rows are kept for diagnosis, the newest ones only.
      conn->Execute(std::string("DELETE FROM ") + SetAsideTableName + " WHERE Id IN (SELECT Id FROM " + SetAsideTableName +
                    " ORDER BY Id DESC LIMIT -1 OFFSET 1000)");
    });
    return static_cast<int>(rows.size());
  }

  // The columns and table this store relies on beyond the first installed schema.
  void EnsureSchema() {
    EnsureStoreSchema();
  }

 public:
  // Adds StoredAt to a table of an older store and creates the set-aside table; once per run.
  void EnsureStoreSchema() {
    std::lock_guard lock(schemaMutex_);
    if (schemaReady_) return;
    auto conn = this->DbManager.Connection();
    auto has = conn->ScalarInt("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = 'StoredAt'", {this->TableName()});
    if (has.value_or(0) == 0) {
      try {
        conn->Execute("ALTER TABLE \"" + this->TableName() + "\" ADD COLUMN StoredAt INTEGER");
      } catch (const content::SQLiteException&) {
        // Another connection may have added it meanwhile.
        auto again = conn->ScalarInt("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = 'StoredAt'", {this->TableName()});
        if (again.value_or(0) == 0) throw;
      }
    }
    conn->Execute(std::string("CREATE TABLE IF NOT EXISTS ") + SetAsideTableName +
                  " (Id INTEGER PRIMARY KEY AUTOINCREMENT, TableName TEXT, RowId INTEGER, SerializedEvent TEXT,"
                  " SetAsideAt INTEGER)");
    schemaReady_ = true;
  }

 private:

  static constexpr std::int64_t kLimitsCheckEvery = 1000;

  mutable std::mutex configMutex_;
  std::shared_ptr<ITelemetrySink> sink_;
  TelemetryStoreLimits limits_;
  std::atomic<int> insertLockTimeoutMs_{5000};

  std::mutex pendingMutex_;
  std::vector<T> pending_;
  bool drainScheduled_ = false;
  std::int64_t storedSinceLimits_ = 0;  // under the insert lock
  bool fullDiskReported_ = false;        // under the insert lock

  std::mutex passMutex_;
  std::mutex schemaMutex_;
  bool schemaReady_ = false;
  std::atomic<std::int64_t> droppedRows_{0};
  std::atomic<std::int64_t> lostRows_{0};
  std::atomic<std::int64_t> refusedRows_{0};
  InFlightWork inFlight_;
};

}  // namespace telemetry
