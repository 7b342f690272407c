#pragma once
// The writer of one telemetry table's store: rows waiting to be written (pending) and the one
// writer at a time that puts them in the table, each round in one transaction. The insert lock
// (semaphore) is the table's; a writer that cannot take it within the lock time-out drops what
// is pending and reports how many rows were lost. Any thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/db/MorvelSqlManager.h"
#include "content/db/SQLiteConnection.h"
#include "engine/core/AsyncSemaphore.h"
#include "engine/core/Log.h"
#include "telemetry/TelemetryStore.h"

namespace telemetry {

template <class T>
class TelemetryStoreWriter {
 public:
  TelemetryStoreWriter(content::MorvelSqlManager& db, std::function<std::string()> tableName,
                       std::function<void()> enforceLimits)
      : db_(db), tableName_(std::move(tableName)), enforceLimits_(std::move(enforceLimits)) {}

  // The insert lock.
  engine::AsyncSemaphore semaphore{1, 1};

  // True when the caller must run (or schedule) the drain.
  bool Enqueue(T row) {
    std::lock_guard lock(pendingMutex_);
    pending_.push_back(std::move(row));
    if (drainScheduled_) return false;
    drainScheduled_ = true;
    return true;
  }

  // Writes everything pending, one transaction per round. Several writers may call it: the
  // insert lock lets one write at a time, and each takes what is pending when it gets the lock.
  void Drain() {
    for (;;) {
      if (!semaphore.Wait(insertLockTimeoutMs_)) {
        std::vector<T> lost;
        {
          std::lock_guard lock(pendingMutex_);
          lost.swap(pending_);
          drainScheduled_ = false;
        }
        if (lost.empty()) return;
        lostRows_ += static_cast<std::int64_t>(lost.size());
        TelemetryStore::ReportFailure(
            std::make_exception_ptr(std::runtime_error("The insert lock of " + tableName_() + " was not free within " +
                                                       std::to_string(insertLockTimeoutMs_) + " ms")),
            "Could not store " + std::to_string(lost.size()) + " events in " + tableName_() + " table!");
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

  std::vector<std::string> PendingTexts() {
    std::lock_guard lock(pendingMutex_);
    std::vector<std::string> out;
    for (const auto& row : pending_) out.push_back(row.SerializedEvent);
    return out;
  }
  // Adds rows to be written by the next Drain; returns how many are pending now.
  std::int64_t AddAll(std::vector<T> rows) {
    std::lock_guard lock(pendingMutex_);
    for (auto& r : rows) pending_.push_back(std::move(r));
    return static_cast<std::int64_t>(pending_.size());
  }
  void SetLockTimeout(std::chrono::milliseconds timeout) { insertLockTimeoutMs_ = static_cast<int>(timeout.count()); }
  std::int64_t LostRows() const { return lostRows_.load(); }
  void CountLost(std::int64_t n) { lostRows_ += n; }

 private:
  void WriteRows(std::vector<T>& batch) {
    const std::int64_t now = TelemetryStore::NowUnixMilliseconds();
    for (auto& r : batch)
      if (!r.StoredAt) r.StoredAt = now;
    std::shared_ptr<content::SQLiteConnection> conn;
    try {
      conn = db_.Connection();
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
          if (!conn) conn = db_.Connection();
          conn->Insert(r);
        } catch (...) {
          ++lost;
        }
      }
      if (lost > 0) {
        lostRows_ += lost;
        // A full disk fails every write until space is back: it is reported once, not once per
        // event (each report is a log line and a request).
        const bool full = TelemetryStore::IsDiskFull(first);
        if (!full || !fullDiskReported_)
          TelemetryStore::ReportFailure(first, "Could not store event in " + tableName_() + " table!" +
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
        enforceLimits_();
      } catch (const std::exception& e) {
        engine::Log::Warning("Telemetry store limits of {} not applied: {}", tableName_(), e.what());
      }
    }
  }


  static constexpr std::int64_t kLimitsCheckEvery = 1000;

  content::MorvelSqlManager& db_;
  std::function<std::string()> tableName_;
  std::function<void()> enforceLimits_;
  std::atomic<int> insertLockTimeoutMs_{5000};
  std::mutex pendingMutex_;
  std::vector<T> pending_;
  bool drainScheduled_ = false;
  std::int64_t storedSinceLimits_ = 0;  // under the insert lock
  bool fullDiskReported_ = false;        // under the insert lock
  std::atomic<std::int64_t> lostRows_{0};
};

}  // namespace telemetry
