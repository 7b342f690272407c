/*
 * Runs queued jobs on one thread, started on demand. One mutex guards the queue, the running flag,
 * the count and the first error, and one condition variable wakes both the worker and its callers.
 */
#include "telemetry/TelemetryStepWorker.h"

namespace telemetry {

TelemetryStepWorker::~TelemetryStepWorker() {
  {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return jobs_.empty() && !busy_; });
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool TelemetryStepWorker::Push(std::function<int()> job) {
  {
    std::unique_lock lock(m_);
    // The running job counts too: at depth 2, one running and one waiting hold back a third. An
    // error also ends the wait.
    cv_.wait(lock, [&] { return error_ || jobs_.size() + (busy_ ? 1 : 0) < depth_; });
    if (error_) return false;
    jobs_.push_back(std::move(job));
  }
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  cv_.notify_all();
  return true;
}

bool TelemetryStepWorker::Failed() {
  std::lock_guard lock(m_);
  return error_ != nullptr;
}

void TelemetryStepWorker::WaitIdle() {
  std::unique_lock lock(m_);
  cv_.wait(lock, [&] { return jobs_.empty() && !busy_; });
}

TelemetryStepWorker::Result TelemetryStepWorker::Finish() {
  std::unique_lock lock(m_);
  cv_.wait(lock, [&] { return jobs_.empty() && !busy_; });
  Result result{count_, error_};
  // The count starts again from zero, but error_ stays, so later pushes are still turned away.
  count_ = 0;
  return result;
}

void TelemetryStepWorker::Run() {
  std::unique_lock lock(m_);
  for (;;) {
    cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    // Callers can push while the job runs; busy_ tells them an empty queue is not yet idle.
    lock.unlock();
    int count = 0;
    std::exception_ptr error;
    try {
      count = job();
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    busy_ = false;
    count_ += count;
    if (error && !error_) {
      error_ = error;
      jobs_.clear();  // nothing more is changed after a failure
    }
    cv_.notify_all();
  }
}

}  // namespace telemetry
