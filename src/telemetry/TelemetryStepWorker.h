#pragma once
// A thread of a send pass that runs its jobs in order: the poster (each step's requests) and the
// deleter (what each answer decided: deleting the rows sent, setting aside the rows refused), so
// that a pass costs about one request per step rather than a request, a commit and the reading
// and building of the step.
//
// Jobs run one at a time in the order they were given. Push waits while `depth` jobs are waiting
// or running, so the rows sent and not yet deleted stay within a few steps. After a job fails
// the later ones are dropped (their rows stay stored and are sent again). The thread starts with
// the first job; the destructor waits for what was pushed.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace telemetry {

class TelemetryStepWorker {
 public:
  explicit TelemetryStepWorker(std::size_t depth) : depth_(depth < 1 ? 1 : depth) {}
  ~TelemetryStepWorker();
  TelemetryStepWorker(const TelemetryStepWorker&) = delete;
  TelemetryStepWorker& operator=(const TelemetryStepWorker&) = delete;

  // job answers how many rows it deleted as sent. False (job dropped) once a job has failed.
  bool Push(std::function<int()> job);
  // Whether a job failed (the pass sends no more steps).
  bool Failed();
  // Waits until every job pushed so far has run.
  void WaitIdle();
  // Waits for every job: the rows they deleted as sent, and the first failure (none when all
  // went well).
  struct Result {
    int sent = 0;
    std::exception_ptr error;
  };
  Result Finish();

 private:
  void Run();

  const std::size_t depth_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<int()>> jobs_;
  bool busy_ = false;  // a job is running
  bool stopping_ = false;
  int count_ = 0;
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace telemetry
