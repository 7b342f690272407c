#pragma once
// Where a telemetry table sends its rows. The tables call a sink on pool threads only, and the
// calls block until the sink has its answer; a sink catches its own request errors (an exception
// that still escapes counts as a failed send).
//
// The real senders are AppInsightsSink, RealTimeTelemetrySink and xApiTelemetrySink, installed by
// the application; a table starts with UnavailableTelemetrySink, which keeps everything stored.
// RecordingTelemetrySink records what it is given (tests and benchmarks).
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "telemetry/SQLiteTelemetry.h"

namespace telemetry {

struct BatchSendResult {
  // Ids of the rows the server took; none when the request itself failed (nothing was taken).
  std::optional<std::vector<std::int64_t>> successes;
  std::vector<std::int64_t> failures;
  // Ids of rows that can never be sent as they stand (the table sets them aside, reported once).
  std::vector<std::int64_t> refused;
  // The receiver refused the request as a whole (one bad row spoils it): the table sends each
  // row of the step once on its own, so that only the bad ones are set aside.
  bool refusedWhole = false;
};

// A step's batch request built ahead of its turn: calling it sends the request (blocking) and
// answers for the rows it was built from.
using PreparedBatch = std::function<BatchSendResult()>;

// What became of one row: sent, not sent this time, or refused for good (the table sets it aside
// and reports it once instead of sending it again at every pass).
enum class SendOutcome { Sent, Failed, Refused };

class ITelemetrySink {
 public:
  virtual ~ITelemetrySink() = default;
  // true when the row counts as sent.
  virtual bool SendSingleEvent(const SQLiteTelemetry& row, bool shouldUpdateTime) = 0;
  virtual SendOutcome SendSingle(const SQLiteTelemetry& row, bool shouldUpdateTime) {
    return SendSingleEvent(row, shouldUpdateTime) ? SendOutcome::Sent : SendOutcome::Failed;
  }
  virtual BatchSendResult SendEventsInBatch(const std::vector<const SQLiteTelemetry*>& rows, bool shouldUpdateTime) = 0;
  // Builds a step's batch request without sending it, so that a pass builds the next step while
  // one is out. The rows must outlive the call of the answer; by default all the work is done
  // when it is called.
  virtual PreparedBatch PrepareBatch(const std::vector<const SQLiteTelemetry*>& rows, bool shouldUpdateTime) {
    return [this, rows, shouldUpdateTime] { return SendEventsInBatch(rows, shouldUpdateTime); };
  }
  // A table that sends row by row offers its step here first: a sink whose receiver takes
  // several rows in one request answers for all of them; none means one request per row.
  virtual std::optional<BatchSendResult> SendStepTogether(const std::vector<const SQLiteTelemetry*>&) {
    return std::nullopt;
  }
  // The same step read and joined ahead of its turn (as PrepareBatch); calling it sends. None:
  // the step goes to SendStepTogether at its turn.
  virtual std::optional<PreparedBatch> PrepareStepTogether(const std::vector<const SQLiteTelemetry*>&) {
    return std::nullopt;
  }
};

// Sends nothing: every row stays stored for a sink that can send it.
class UnavailableTelemetrySink : public ITelemetrySink {
 public:
  bool SendSingleEvent(const SQLiteTelemetry&, bool) override { return false; }
  BatchSendResult SendEventsInBatch(const std::vector<const SQLiteTelemetry*>&, bool) override { return {}; }
};

// Records every row it is given; answers success unless told otherwise. Thread-safe.
class RecordingTelemetrySink : public ITelemetrySink {
 public:
  struct Call {
    bool batch = false;
    bool shouldUpdateTime = false;
    std::vector<std::optional<std::int64_t>> ids;
    std::vector<std::string> events;
  };

  bool SendSingleEvent(const SQLiteTelemetry& row, bool shouldUpdateTime) override;
  BatchSendResult SendEventsInBatch(const std::vector<const SQLiteTelemetry*>& rows, bool shouldUpdateTime) override;

  // Every call fails (a single send answers false, a batch request fails whole).
  void SetFailing(bool failing);
  // Single sends fail (batches still answer as set).
  void SetFailingSingles(bool failing);
  // Rows whose id is in the set fail one by one (the others of a batch succeed).
  void SetFailingIds(std::set<std::int64_t> ids);
  // Each call throws instead of answering.
  void SetThrowing(bool throwing);
  // Each call first waits this long.
  void SetDelay(std::chrono::microseconds delay);
  // Called (outside the sink's lock) at the start of each call.
  void SetOnCall(std::function<void()> fn);

  std::vector<Call> Calls() const;
  // Every event text successfully sent, in order.
  std::vector<std::string> SentEvents() const;
  size_t SentCount() const;
  size_t CallCount() const;
  void Clear();

 private:
  void BeforeCall();
  mutable std::mutex m_;
  std::vector<Call> calls_;
  std::vector<std::string> sent_;
  size_t sentCount_ = 0;
  bool failing_ = false;
  bool failingSingles_ = false;
  bool throwing_ = false;
  bool keepTexts_ = true;
  std::set<std::int64_t> failingIds_;
  std::chrono::microseconds delay_{0};
  std::function<void()> onCall_;

 public:
  // Benchmarks count without keeping every text.
  void SetKeepTexts(bool keep) {
    std::lock_guard lock(m_);
    keepTexts_ = keep;
  }
};

}  // namespace telemetry
