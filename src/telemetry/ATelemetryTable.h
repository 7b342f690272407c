#pragma once
// Store-and-forward for one telemetry sink: a new item becomes a row at once, is sent directly
// when the device is online, and is stored when it is offline or the send fails; a periodic pass
// sends the stored rows, oldest first, in steps of SendBatchSize.
//
// A row's life:
//
//   built ──(TrackEvent, caller's thread)──> direct send (I/O pool, one row at a time, held in direct_)
//     │ offline or closing                       │ sent: gone, never stored
//     v                                          │ failed
//   pending (memory) <───────────────────────────┘ (also: still sending when the application closes)
//     │ DrainPending (holds the insert lock, one transaction for all pending rows)
//     v
//   stored (table row, Id rising, StoredAt = when tracked) ──(pass: sink took it)──> deleted
//     ├─(pass: text not readable, or refused by the receiver)──> moved to TelemetrySetAside
//     └─(EnforceStoreLimits: beyond MaxStoredRows or older than MaxRowAge)──> deleted, counted
//
// Invariants:
//   1. A stored row is deleted only by (a) the pass, after the sink answered that this very row
//      of the step was sent (ids the sink names that are not in the step are ignored), (b) the
//      move to the set-aside table, in one transaction with its copy there, or (c) the store
//      limits, which drop the oldest rows and report how many. Nothing else deletes rows.
//   2. Every row is written once: a row goes to the store only after its direct send failed, was
//      skipped, or was still running when the application closed. Delivery is at least once: a
//      process killed or closed between a send and its delete sends those rows again later.
//   3. Passes of one table never overlap (passMutex_; an overlapping start is skipped).
//   4. No transaction is held across a request: the pass reads a few steps at once (on a
//      connection of its own), its poster sends them one by one with no lock held, and its
//      deleter deletes each step's sent rows in one statement while the next steps are out (at
//      most kStepsAhead steps sent and not yet deleted: a kill sends those rows again, once).
//   5. Inserts are serialised by the one-slot insert lock (semaphore). A writer that cannot take
//      it within InsertLockTimeoutMs drops the rows it was to write and reports how many.
//   6. The store's own failures are reported with trackException=false: a failing store never
//      tracks exception telemetry into itself.
//   7. Pool work of the table holds an InFlightWork token; the destructor waits for the tokens.
//   8. A whole step refused by the receiver is sent again row by row, once, so only the rows
//      the receiver refuses are set aside.
//   9. After Close nothing is sent directly: new rows, pending rows and rows whose direct send
//      is still running are stored on the closing thread.
//  10. A step is sent only after the answer to the step before it took or refused every one of
//      its rows: the receiver gets the rows in their order, and a pass ends at a step that was
//      not taken whole.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/db/ASQLiteTable.h"
#include "content/db/SQLiteConnection.h"
#include "engine/core/Async.h"
#include "engine/core/AsyncSemaphore.h"
#include "engine/core/Log.h"
#include "engine/core/Task.h"
#include "engine/core/ThreadPool.h"
#include "telemetry/BaseTelemetry.h"
#include "telemetry/SQLiteTelemetry.h"
#include "telemetry/TelemetryPass.h"
#include "telemetry/TelemetrySink.h"
#include "telemetry/TelemetryStepWorker.h"
#include "telemetry/TelemetryStore.h"
#include "telemetry/TelemetryStoreWriter.h"

namespace telemetry {

template <class T>
class ATelemetryTable : public content::ASQLiteUniqueKeyTable<T> {
  // Pending rows and their writing into the table.
  TelemetryStoreWriter<T> writer_{this->DbManager, [this] { return this->TableName(); },
                                  [this] { EnforceStoreLimits(); }};

 public:
  explicit ATelemetryTable(content::MorvelSqlManager& dbManager)
      : content::ASQLiteUniqueKeyTable<T>(dbManager), sink_(std::make_shared<UnavailableTelemetrySink>()) {}
  ~ATelemetryTable() override { inFlight_.WaitIdle(std::chrono::minutes(2)); }
  ATelemetryTable(const ATelemetryTable&) = delete;
  ATelemetryTable& operator=(const ATelemetryTable&) = delete;

  // The insert lock (the writer's, declared first).
  engine::AsyncSemaphore& semaphore = writer_.semaphore;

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
    return Sink()->SendEventsInBatch(View(rows), shouldUpdateTime);
  }

  // Filter and row builder on the caller's thread (their exceptions go to the caller); the
  // send or store continues on the I/O pool.
  void TrackEvent(const BaseTelemetry& item) {
    if (!ShouldTrackEvent(item)) return;
    auto row = BuildFromEvent(item);
    if (row) SendOrStoreAsync(std::move(*row));
  }

  // Returns at once (while closing: once the row is stored). Offline, the row goes straight to
  // the store without a request.
  void SendOrStoreAsync(T row) {
    row.Id.reset();
    if (!row.StoredAt) row.StoredAt = TelemetryStore::NowUnixMilliseconds();
    if (closing_) {
      writer_.Enqueue(std::move(row));
      writer_.Drain();
      return;
    }
    if (MaxSendAttemptsBeforeStore() <= 0 || !TelemetryStore::IsOnline()) {
      if (writer_.Enqueue(std::move(row))) SubmitDrain();
      return;
    }
    if (HoldDirect(std::move(row))) {
      auto token = inFlight_.Enter();
      engine::ThreadPool::SharedIo().Submit([this, token] { SendDirectInOrder(); });
    }
  }

  // One pass on the I/O pool; the task completes on the main thread. Never faults.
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
      res.dropped = EnforceStoreLimits();
    } catch (const std::exception& e) {
      engine::Log::Warning("Telemetry pass of {} could not start: {}", this->TableName(), e.what());
      res.failed = true;
      return res;
    }
    if (!TelemetryStore::IsOnline()) return res;
    const std::int64_t refusedBefore = refusedRows_.load(), unreadableBefore = unreadableRows_.load();
    try {
      SendSteps(res);
    } catch (const std::exception& e) {
      engine::Log::Warning("Telemetry pass of {} ended early: {}", this->TableName(), e.what());
      res.failed = true;
    } catch (...) {
      res.failed = true;
    }
    const int unreadable = static_cast<int>(unreadableRows_.load() - unreadableBefore);
    const int refused = static_cast<int>(refusedRows_.load() - refusedBefore);
    res.setAside = unreadable + refused;
    // One report per pass, whatever the number of rows or steps.
    if (unreadable > 0)
      TelemetryStore::ReportProblem(std::to_string(unreadable) + " unreadable telemetry rows of " + this->TableName() +
                                    " were moved to " + SetAsideTableName);
    if (refused > 0)
      TelemetryStore::ReportProblem(std::to_string(refused) + " telemetry rows of " + this->TableName() +
                                    " were refused by their receiver and set aside in " + SetAsideTableName +
                                    " (a row that was refused by its receiver and set aside is not sent again)");
    try {
      AfterPass();
    } catch (const std::exception& e) {
      engine::Log::Warning("Telemetry pass of {}: {}", this->TableName(), e.what());
    }
    return res;
  }

  // The application closes: from now on nothing is sent directly. Rows whose direct send is
  // still running at the deadline, and every pending row, are stored here (the caller's thread).
  // Returns how many rows were stored here.
  std::int64_t Close(std::chrono::steady_clock::time_point deadline) {
    closing_ = true;
    {
      std::unique_lock lock(directMutex_);
      directIdle_.wait_until(lock, deadline, [&] { return direct_.empty(); });
    }
    std::map<std::uint64_t, T> abandoned;
    {
      std::lock_guard lock(directMutex_);
      abandoned.swap(direct_);
    }
    std::vector<T> rows;
    for (auto& [key, row] : abandoned) rows.push_back(std::move(row));
    const std::int64_t stored = writer_.AddAll(std::move(rows));
    writer_.Drain();
    return stored;
  }
  bool IsClosing() const { return closing_.load(); }
  // A new run after Close (tests).
  void Reopen() { closing_ = false; }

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
  void SetInsertLockTimeout(std::chrono::milliseconds timeout) { writer_.SetLockTimeout(timeout); }

  // Drops the rows beyond the limits, oldest first; returns (and reports) how many.
  std::int64_t EnforceStoreLimits() {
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

  // The base's insert; a row without its time is stamped now.
  void InsertElement(T& element) {
    if (!element.StoredAt) element.StoredAt = TelemetryStore::NowUnixMilliseconds();
    content::ASQLiteUniqueKeyTable<T>::InsertElement(element);
  }

  // Waits until no send, store or pass of this table is running (tests, benchmarks).
  bool WaitForPendingWork(std::chrono::milliseconds timeout) { return inFlight_.WaitIdle(timeout); }
  std::int64_t DroppedRows() const { return droppedRows_.load(); }
  // Rows lost by the store (lock time-out or a failed insert); each loss was reported.
  std::int64_t LostRows() const { return writer_.LostRows(); }
  // Rows the sink refused for good; each was set aside and reported once.
  std::int64_t RefusedRows() const { return refusedRows_.load(); }

  std::int64_t SetAsideCount() { return TelemetrySetAside::Count(*this->DbManager.Connection(), this->TableName()); }

 protected:
  // After each pass that ran (not skipped), on the pass's thread.
  virtual void AfterPass() {}
  // The texts of the rows not in the table yet: sending directly or waiting to be written.
  std::vector<std::string> UnstoredTexts() {
    std::vector<std::string> out;
    {
      std::lock_guard lock(directMutex_);
      for (const auto& [key, row] : direct_) out.push_back(row.SerializedEvent);
    }
    for (auto& text : writer_.PendingTexts()) out.push_back(std::move(text));
    return out;
  }

 private:
  static std::vector<const SQLiteTelemetry*> View(const std::vector<T>& rows) {
    std::vector<const SQLiteTelemetry*> view;
    view.reserve(rows.size());
    for (const auto& r : rows) view.push_back(&r);
    return view;
  }

  static engine::Task<void> PassTask(ATelemetryTable* self, std::shared_ptr<void> token) {
    auto work = engine::RunOnIoPool([self, token = std::move(token)] { self->SendRemainingElements(); });
    co_await work;
  }

  // True when the caller must start the sender (none is running).
  bool HoldDirect(T row) {
    std::lock_guard lock(directMutex_);
    direct_.emplace(++nextDirectKey_, std::move(row));
    if (directSending_) return false;
    directSending_ = true;
    return true;
  }
  // false when Close took the row meanwhile (it is stored there).
  bool ReleaseDirect(std::uint64_t key) {
    std::lock_guard lock(directMutex_);
    const bool held = direct_.erase(key) > 0;
    if (direct_.empty()) directIdle_.notify_all();
    return held;
  }

  // The one sender of new rows: one at a time, oldest first, so a receiver gets them in the
  // order they happened.
  void SendDirectInOrder() {
    for (;;) {
      std::uint64_t key = 0;
      std::optional<T> row;
      {
        std::lock_guard lock(directMutex_);
        if (direct_.empty()) {
          directSending_ = false;
          directIdle_.notify_all();
          return;
        }
        key = direct_.begin()->first;
        row = direct_.begin()->second;
      }
      // Also while closing: Close waits for these sends until its deadline.
      const SendOutcome outcome = TrySendDirect(*row);
      if (outcome == SendOutcome::Failed) {
        if (MoveDirectToPending(key)) writer_.Drain();
        continue;
      }
      if (!ReleaseDirect(key)) continue;  // Close stored it meanwhile
      if (outcome == SendOutcome::Refused) SetAsideRefused(*row);
    }
  }

  // A failed direct send joins the pending rows in one step, so Close never sees it in neither
  // place. True when the caller must drain.
  bool MoveDirectToPending(std::uint64_t key) {
    std::lock_guard direct(directMutex_);
    auto it = direct_.find(key);
    if (it == direct_.end()) return false;  // Close took it
    const bool drain = writer_.Enqueue(std::move(it->second));
    direct_.erase(it);
    if (direct_.empty()) directIdle_.notify_all();
    return drain;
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
      TelemetrySetAside::Move(*this->DbManager.Connection(), this->TableName(), {{-1, row.SerializedEvent}});
    } catch (...) {
      writer_.CountLost(1);
    }
    refusedRows_ += 1;
    TelemetryStore::ReportProblem("A telemetry row of " + this->TableName() + " was refused by its receiver and set aside in " +
                                  SetAsideTableName);
  }

  // What the answer to one step decided; the database is changed by Apply.
  struct StepOutcome {
    std::vector<std::string> sentIds;    // taken by the receiver: deleted
    std::vector<T> refused;              // refused for good: set aside
    std::vector<T> unreadable;           // not readable as an event: set aside
    std::optional<std::string> failure;  // some rows were not taken: the pass ends after Apply
  };

  // One step on its way: its rows (the prepared request points at them) and what was decided.
  struct Step {
    std::vector<T> rows;     // readable
    std::vector<T> unreadable;
    std::shared_ptr<ITelemetrySink> sink;
    PreparedBatch prepared;  // tables that send by batch
  };

  // The steps of one pass, oldest rows first, on three threads: this one reads the rows and
  // builds each step's request, the poster sends the steps one after the other, the deleter
  // writes what each answer decided. A step is sent only once the answer to the one before it
  // took every row (or refused some for good), so a receiver gets the rows in order.
  void SendSteps(TelemetryPassResult& res) {
    TelemetryStepWorker deleter(kStepsAhead);
    TelemetryStepWorker poster(kStepsAhead);
    std::exception_ptr error;
    try {
      const auto reader = OpenReader();
      std::int64_t after = -1;  // the highest id this pass has read
      std::vector<T> window;    // rows read ahead, a few steps at once
      size_t next = 0;
      bool settled = false;  // every step posted so far was answered before the last read
      while (TelemetryStore::IsOnline() && !closing_ && !poster.Failed() && !deleter.Failed()) {
        if (next >= window.size()) {
          window = ReadAfter(*reader, after, SendBatchSize() * kStepsRead);
          next = 0;
          if (window.empty()) {
            // Rows stored while the last steps were out belong to this pass too.
            if (settled) break;
            poster.WaitIdle();
            settled = true;
            continue;
          }
          settled = false;
          after = window.back().Id.value_or(after);
        }
        const size_t end = std::min(window.size(), next + static_cast<size_t>(std::max(1, SendBatchSize())));
        auto step = std::make_shared<Step>();
        for (; next < end; ++next)
          (TelemetryStore::IsReadableEvent(window[next].SerializedEvent) ? step->rows : step->unreadable)
              .push_back(std::move(window[next]));
        ++res.steps;
        step->sink = Sink();
        // Each step's request is built here, ahead of its turn, so that the poster only sends.
        if (!step->rows.empty() && SendByBatch()) step->prepared = step->sink->PrepareBatch(View(step->rows), true);
        else if (!step->rows.empty())
          if (auto together = step->sink->PrepareStepTogether(View(step->rows))) step->prepared = std::move(*together);
        if (!poster.Push([this, step, &deleter] { return Post(*step, deleter); })) break;
      }
    } catch (...) {
      error = std::current_exception();
    }
    const auto posted = poster.Finish();
    const auto written = deleter.Finish();
    res.sent += written.sent;
    if (written.error) {
      res.failed = true;
      try {
        std::rethrow_exception(written.error);
      } catch (const std::exception& e) {
        engine::Log::Warning("Telemetry pass of {} could not write what a step sent: {}", this->TableName(), e.what());
      } catch (...) {
      }
    }
    if (!error) error = posted.error;
    if (error) std::rethrow_exception(error);
  }

  // The poster's part of a step: its requests, then its writing handed to the deleter. Throws
  // when the step was not taken whole, which ends the pass (no later step is sent).
  int Post(Step& step, TelemetryStepWorker& deleter) {
    if (deleter.Failed()) throw std::runtime_error("what an earlier step sent could not be written");
    StepOutcome out;
    if (!step.rows.empty()) {
      if (step.prepared) out = Decide(step.rows, step.prepared());
      else if (auto together = step.sink->SendStepTogether(View(step.rows))) out = Decide(step.rows, *together);
      else out = SendStepRowByRow(step.rows);
    }
    out.unreadable = std::move(step.unreadable);
    const auto failure = out.failure;
    auto shared = std::make_shared<StepOutcome>(std::move(out));
    if (!deleter.Push([this, shared] { return Apply(*shared); }))
      throw std::runtime_error("what an earlier step sent could not be written");
    if (failure) throw std::runtime_error(*failure);
    return 0;
  }

  // Steps sent and not yet written: the pass runs this far ahead of its deletes.
  static constexpr size_t kStepsAhead = 16;
  // Steps read at once.
  static constexpr int kStepsRead = 20;

  // A connection of the pass's own for its reads, so that they never wait for the worker's
  // deletes on the table's connection; the table's connection when it cannot be opened.
  std::shared_ptr<content::SQLiteConnection> OpenReader() {
    auto own = this->DbManager.Connection();
    try {
      return std::make_shared<content::SQLiteConnection>(own->path());
    } catch (const std::exception& e) {
      engine::Log::Warning("Telemetry pass of {} reads on the table's connection: {}", this->TableName(), e.what());
      return own;
    }
  }

  // The oldest rows after the given id, at most limit of them.
  std::vector<T> ReadAfter(content::SQLiteConnection& conn, std::int64_t after, int limit) {
    return conn.template Query<T>(
        "SELECT * FROM \"" + this->TableName() + "\" WHERE \"Id\" > ? ORDER BY \"Id\" LIMIT ?",
        {after, static_cast<std::int64_t>(std::max(0, limit))});
  }

  StepOutcome Decide(const std::vector<T>& rows, const BatchSendResult& result) {
    // One row the receiver cannot take refuses the whole request: each row once on its own.
    if (result.refusedWhole) return SendStepRowByRow(rows);
    StepOutcome out;
    std::set<std::int64_t> inStep;  // ids the answer names that are not in the step are ignored
    for (const auto& r : rows)
      if (r.Id) inStep.insert(*r.Id);
    if (!result.refused.empty()) {
      std::set<std::int64_t> refused(result.refused.begin(), result.refused.end());
      for (const auto& r : rows)
        if (r.Id && refused.count(*r.Id) && inStep.erase(*r.Id)) out.refused.push_back(r);
    }
    if (!result.successes) {
      out.failure = "the batch request failed";
    } else {
      for (auto id : *result.successes)
        if (inStep.erase(id)) out.sentIds.push_back(std::to_string(id));
      if (!result.failures.empty())
        out.failure = std::to_string(result.failures.size()) + " rows of the batch were not taken";
    }
    return out;
  }

  // Stops at the first row not taken; the rows before it count as sent.
  StepOutcome SendStepRowByRow(const std::vector<T>& rows) {
    StepOutcome out;
    for (const auto& r : rows) {
      const SendOutcome outcome = SendSingleOutcome(r, true);
      if (outcome == SendOutcome::Failed) {
        out.failure = "a row was not taken";
        break;
      }
      if (outcome == SendOutcome::Refused) out.refused.push_back(r);
      else out.sentIds.push_back(std::to_string(r.Id.value_or(-1)));
    }
    return out;
  }

  // The step's deletes (one statement) and set-asides; how many rows were deleted as sent.
  int Apply(const StepOutcome& out) {
    if (!out.unreadable.empty()) {
      SetAside(out.unreadable);
      unreadableRows_ += static_cast<std::int64_t>(out.unreadable.size());
    }
    if (!out.refused.empty()) {
      SetAside(out.refused);
      refusedRows_ += static_cast<std::int64_t>(out.refused.size());
    }
    this->DeleteElements(out.sentIds);
    return static_cast<int>(out.sentIds.size());
  }

  void SubmitDrain() {
    auto token = inFlight_.Enter();
    engine::ThreadPool::SharedIo().Submit([this, token] { writer_.Drain(); });
  }

  int SetAside(const std::vector<T>& rows) {
    std::vector<TelemetrySetAside::Row> aside;
    aside.reserve(rows.size());
    for (const auto& r : rows) aside.push_back({r.Id.value_or(-1), r.SerializedEvent});
    TelemetrySetAside::Move(*this->DbManager.Connection(), this->TableName(), aside);
    return static_cast<int>(rows.size());
  }

  mutable std::mutex configMutex_;
  std::shared_ptr<ITelemetrySink> sink_;
  TelemetryStoreLimits limits_;
  std::atomic<bool> closing_{false};

  std::mutex directMutex_;
  std::condition_variable directIdle_;
  std::map<std::uint64_t, T> direct_;
  std::uint64_t nextDirectKey_ = 0;
  bool directSending_ = false;


  std::mutex passMutex_;
  std::atomic<std::int64_t> droppedRows_{0};
  std::atomic<std::int64_t> refusedRows_{0};
  std::atomic<std::int64_t> unreadableRows_{0};
  InFlightWork inFlight_;
};

}  // namespace telemetry
