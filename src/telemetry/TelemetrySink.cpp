/*
 * Implements a sink that sends nothing and records each call, with switches that make it fail,
 * throw or wait. Both send methods run the hook and the delay first, then take the lock, record
 * the call and only then decide the outcome, so failed and throwing calls are recorded too.
 * Switches, records and counters share one mutex, so a test may change them while other threads
 * send.
 */
#include "telemetry/TelemetrySink.h"

#include <stdexcept>
#include <thread>

namespace telemetry {

// Copies the hook and the delay out of the lock: the hook may then call the sink's own setters,
// and concurrent calls can sleep side by side.
void RecordingTelemetrySink::BeforeCall() {
  std::function<void()> fn;
  std::chrono::microseconds delay;
  {
    std::lock_guard lock(m_);
    fn = onCall_;
    delay = delay_;
  }
  if (fn) fn();
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
}

namespace {
void ThrowIf(bool throwing) {
  if (throwing) throw std::runtime_error("recording sink: request failed");
}
}  // namespace

bool RecordingTelemetrySink::SendSingleEvent(const SQLiteTelemetry& row, bool shouldUpdateTime) {
  BeforeCall();
  std::lock_guard lock(m_);
  Call call;
  call.shouldUpdateTime = shouldUpdateTime;
  call.ids.push_back(row.Id);
  if (keepTexts_) call.events.push_back(row.SerializedEvent);
  calls_.push_back(std::move(call));
  ThrowIf(throwing_);
  // A row without an id cannot match failingIds_, so only the two general switches can fail it.
  if (failing_ || failingSingles_ || (row.Id && failingIds_.count(*row.Id))) return false;
  if (keepTexts_) sent_.push_back(row.SerializedEvent);
  // Counted apart from sent_, which does not grow while texts are not kept.
  ++sentCount_;
  return true;
}

BatchSendResult RecordingTelemetrySink::SendEventsInBatch(const std::vector<const SQLiteTelemetry*>& rows,
                                                          bool shouldUpdateTime) {
  BeforeCall();
  std::lock_guard lock(m_);
  Call call;
  call.batch = true;
  call.shouldUpdateTime = shouldUpdateTime;
  for (const auto* r : rows) {
    call.ids.push_back(r->Id);
    if (keepTexts_) call.events.push_back(r->SerializedEvent);
  }
  calls_.push_back(std::move(call));
  ThrowIf(throwing_);
  BatchSendResult result;
  // successes is still unset here, which marks the request itself as failed; once emplaced below,
  // an empty list means an answer that took no row.
  if (failing_) return result;
  result.successes.emplace();
  for (const auto* r : rows) {
    // With ids 4, 5 and none, and 5 set to fail, successes becomes 4 and -1, and failures 5.
    std::int64_t id = r->Id.value_or(-1);
    if (r->Id && failingIds_.count(*r->Id)) {
      result.failures.push_back(id);
      continue;
    }
    result.successes->push_back(id);
    if (keepTexts_) sent_.push_back(r->SerializedEvent);
    ++sentCount_;
  }
  return result;
}

void RecordingTelemetrySink::SetFailing(bool failing) {
  std::lock_guard lock(m_);
  failing_ = failing;
}
void RecordingTelemetrySink::SetFailingSingles(bool failing) {
  std::lock_guard lock(m_);
  failingSingles_ = failing;
}
void RecordingTelemetrySink::SetFailingIds(std::set<std::int64_t> ids) {
  std::lock_guard lock(m_);
  failingIds_ = std::move(ids);
}
void RecordingTelemetrySink::SetThrowing(bool throwing) {
  std::lock_guard lock(m_);
  throwing_ = throwing;
}
void RecordingTelemetrySink::SetDelay(std::chrono::microseconds delay) {
  std::lock_guard lock(m_);
  delay_ = delay;
}
void RecordingTelemetrySink::SetOnCall(std::function<void()> fn) {
  std::lock_guard lock(m_);
  onCall_ = std::move(fn);
}
std::vector<RecordingTelemetrySink::Call> RecordingTelemetrySink::Calls() const {
  std::lock_guard lock(m_);
  return calls_;
}
std::vector<std::string> RecordingTelemetrySink::SentEvents() const {
  std::lock_guard lock(m_);
  return sent_;
}
size_t RecordingTelemetrySink::SentCount() const {
  std::lock_guard lock(m_);
  return sentCount_;
}
size_t RecordingTelemetrySink::CallCount() const {
  std::lock_guard lock(m_);
  return calls_.size();
}
void RecordingTelemetrySink::Clear() {
  std::lock_guard lock(m_);
  calls_.clear();
  sent_.clear();
  sentCount_ = 0;
}

}  // namespace telemetry
