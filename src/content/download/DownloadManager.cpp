#include "content/download/DownloadManager.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/core/Task.h"
#include "engine/core/ThreadPool.h"
#include "engine/net/HttpRequestException.h"
#include "engine/net/Url.h"
#include "identity/net/HttpClientWithProgress.h"

namespace content {

namespace {

std::mutex& IdentityMutex() {
  static std::mutex m;
  return m;
}
std::function<identity::TokenSource()>& IdentitySource() {
  static std::function<identity::TokenSource()> source;
  return source;
}

struct Job {
  std::string url;
  std::string localPath;
  engine::HttpClient client;
  DownloadManager::SuccessCallback success;
  DownloadManager::ProgressCallback progress;
  DownloadManager::ErrorCallback error;
};

std::string Describe(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return engine::Url::RedactInText(x.what());
  } catch (...) {
    return "unknown exception";
  }
}

// An answer that another attempt would not change: the file is not there, or not for us.
bool IsPermanent(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const engine::HttpRequestException& x) {
    const int status = x.StatusCode.value_or(0);
    return status == 400 || status == 401 || status == 403 || status == 404 || status == 410;
  } catch (...) {
    return false;
  }
}

bool IsCancellation(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const engine::OperationCanceledException&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

struct DownloadManager::State : std::enable_shared_from_this<DownloadManager::State> {
  engine::CancellationToken ct;
  std::chrono::seconds timeout{100};
  bool useAuthentication = false;

  mutable std::mutex m;
  int free = 0;
  int running = 0;
  bool disposed = false;
  std::deque<Job> waiting;
  engine::CancellationRegistration onCancel;

  std::condition_variable wake;  // a retry's wait ends early when the manager stops
  bool Stopped() const { return disposed || ct.IsCancellationRequested(); }  // under m

  void Enqueue(Job job) {
    bool withSlot = false;
    {
      std::lock_guard lock(m);
      if (!Stopped()) {
        if (free == 0) {
          waiting.push_back(std::move(job));
          return;
        }
        --free;
        ++running;
        withSlot = true;
      }
    }
    Submit(std::move(job), withSlot);
  }

  // Runs the job on the pool: its transfer when it holds a slot, else (cancelled or disposed
  // while waiting) its failure.
  void Submit(Job job, bool withSlot) {
    auto self = shared_from_this();
    // Transfers block on the network: the I/O pool, so decoding never waits behind them.
    engine::ThreadPool::SharedIo().Submit(
        [self, job = std::move(job), withSlot]() mutable { self->Run(std::move(job), withSlot); });
  }

  // The slot holder is done: the slot goes to the next waiting file or back to the count.
  void ReleaseSlot() {
    std::optional<Job> next;
    {
      std::lock_guard lock(m);
      if (!waiting.empty() && !Stopped()) {
        next = std::move(waiting.front());
        waiting.pop_front();
      } else {
        --running;
        ++free;
      }
    }
    if (next) Submit(std::move(*next), true);
  }

  // Cancel or dispose: every waiting file ends through its error callback.
  void FailWaiting() {
    std::deque<Job> jobs;
    {
      std::lock_guard lock(m);
      jobs.swap(waiting);
    }
    wake.notify_all();
    for (auto& j : jobs) Submit(std::move(j), false);
  }

  void Attempt(Job& job, int retry) {
    ct.ThrowIfCancellationRequested();
    {
      std::lock_guard lock(m);
      if (disposed) throw ObjectDisposedException();
    }
    identity::HttpClientHelpers::ThrowIfOffline();
    identity::HttpClientWithProgress transfer(job.client, job.url, job.localPath);
    transfer.set_resumable(true);
    engine::Subscription sub;
    if (job.progress) {
      auto progress = job.progress;
      sub = transfer.ProgressChanged().Subscribe(
          [progress](std::optional<int64_t> total, int64_t received, std::optional<double> pct) {
            progress(total, received, pct);
          });
    }
    transfer.StartDownload(ct);
    ct.ThrowIfCancellationRequested();
    if (job.success) job.success(retry);
  }

  // Waits before the next attempt; false when the manager stopped meanwhile.
  bool WaitBeforeRetry(std::chrono::milliseconds delay) {
    std::unique_lock lock(m);
    return !wake.wait_for(lock, delay, [this] { return Stopped(); });
  }

  void Run(Job job, bool withSlot) {
    std::exception_ptr last;
    for (int retry = 0;; ++retry) {
      try {
        Attempt(job, retry);
        last = nullptr;
        break;
      } catch (...) {
        last = std::current_exception();
      }
      if (retry >= 3 || IsPermanent(last)) break;
      if (!IsCancellation(last)) {
        engine::Log::Warning("--- Exception (DownloadAsync), retry - Retry:{} Exception:{}", retry, Describe(last));
        // A server that restarts or a connection that drops gets a moment: 0.5 s, 1 s, 2 s.
        if (!WaitBeforeRetry(RetryDelay(retry))) continue;  // stopped: the next attempt fails at once
      }
    }
    if (last && job.error) {
      try {
        job.error(last);
      } catch (...) {
        engine::Log::Error("--- Exception (AddToDownloadQueue Func) - {}", Describe(std::current_exception()));
      }
    }
    // The callbacks (and what they hold) go before the slot is handed on.
    job.success = nullptr;
    job.progress = nullptr;
    job.error = nullptr;
    if (withSlot) ReleaseSlot();
  }
};

void DownloadManager::SetIdentitySource(std::function<identity::TokenSource()> source) {
  std::lock_guard lock(IdentityMutex());
  IdentitySource() = std::move(source);
}

identity::TokenSource DownloadManager::InUseIdentity() {
  std::function<identity::TokenSource()> source;
  {
    std::lock_guard lock(IdentityMutex());
    source = IdentitySource();
  }
  return source ? source() : identity::TokenSource();
}

DownloadManager::DownloadManager(int concurrentDownloads, int timeoutInSec, engine::CancellationToken ct,
                                 bool useAccessToken)
    : state_(std::make_shared<State>()) {
  state_->ct = ct;
  state_->timeout = std::chrono::seconds(timeoutInSec);
  state_->useAuthentication = useAccessToken;
  state_->free = concurrentDownloads > 0 ? concurrentDownloads : 1;
  std::weak_ptr<State> weak = state_;
  state_->onCancel = ct.Register([weak] {
    if (auto s = weak.lock()) s->FailWaiting();
  });
}

DownloadManager::~DownloadManager() { Dispose(); }

bool DownloadManager::UseAuthentication() const { return state_->useAuthentication; }
std::chrono::seconds DownloadManager::timeout() const { return state_->timeout; }

int DownloadManager::Running() const {
  std::lock_guard lock(state_->m);
  return state_->running;
}

void DownloadManager::Dispose() {
  {
    std::lock_guard lock(state_->m);
    if (state_->disposed) return;
    state_->disposed = true;
  }
  state_->FailWaiting();
}

namespace {

engine::Task<void> AddAuthenticated(std::shared_ptr<DownloadManager::State> state, Job job) {
  try {
    auto build = identity::HttpClientHelpers::GetIdentityHttpClient(DownloadManager::InUseIdentity(), state->timeout);
    job.client = co_await build;
  } catch (...) {
    // No client: the attempts fail with this error, as a failing transfer would.
    auto error = std::current_exception();
    engine::Log::Error("--- Exception (AddToDownloadQueue Func) - {}", Describe(error));
    if (job.error) job.error(error);
    co_return;
  }
  state->Enqueue(std::move(job));
}

}  // namespace

void DownloadManager::AddToDownloadQueue(std::string url, std::string localPath, SuccessCallback success,
                                         ProgressCallback progress, ErrorCallback error) {
  ErrorCallback onError = error;
  Job job{std::move(url), std::move(localPath), engine::HttpClient(), std::move(success), std::move(progress),
          std::move(error)};
  try {
    if (state_->useAuthentication) {
      auto started = AddAuthenticated(state_, std::move(job));
      (void)started;
      return;
    }
    job.client = identity::HttpClientHelpers::GetHttpClient(state_->timeout);
    state_->Enqueue(std::move(job));
  } catch (...) {
    auto e = std::current_exception();
    engine::Log::Error("--- Exception (AddToDownloadQueue Func) - {}", Describe(e));
    if (onError) onError(e);
  }
}

}  // namespace content
