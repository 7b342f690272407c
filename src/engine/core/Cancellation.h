#pragma once
// Cooperative cancellation. Cancel may be called from any thread; callbacks registered on a token
// run on the cancelling thread (callers that touch main-thread state post from them).
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <mutex>
#include <stdexcept>

namespace engine {

class OperationCanceledException : public std::runtime_error {
 public:
  OperationCanceledException() : std::runtime_error("The operation was canceled.") {}
  explicit OperationCanceledException(const std::string& m) : std::runtime_error(m) {}
};

class TimeoutException : public std::runtime_error {
 public:
  explicit TimeoutException(const std::string& m = "The operation has timed out.")
      : std::runtime_error(m) {}
};

namespace detail {
struct CancelState {
  std::atomic<bool> cancelled{false};
  std::mutex m;
  uint64_t nextId = 1;
  std::map<uint64_t, std::function<void()>> callbacks;
};
}  // namespace detail

// Unregisters its callback when destroyed or reset.
class CancellationRegistration {
 public:
  CancellationRegistration() = default;
  CancellationRegistration(std::weak_ptr<detail::CancelState> s, uint64_t id)
      : state_(std::move(s)), id_(id) {}
  CancellationRegistration(CancellationRegistration&& o) noexcept
      : state_(std::move(o.state_)), id_(std::exchange(o.id_, 0)) {}
  CancellationRegistration& operator=(CancellationRegistration&& o) noexcept {
    if (this != &o) {
      Dispose();
      state_ = std::move(o.state_);
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  ~CancellationRegistration() { Dispose(); }
  void Dispose();

 private:
  std::weak_ptr<detail::CancelState> state_;
  uint64_t id_ = 0;
};

class CancellationToken {
 public:
  CancellationToken() = default;  // never cancelled
  explicit CancellationToken(std::shared_ptr<detail::CancelState> s) : state_(std::move(s)) {}
  static CancellationToken None() { return {}; }

  bool IsCancellationRequested() const { return state_ && state_->cancelled.load(); }
  bool CanBeCanceled() const { return static_cast<bool>(state_); }
  void ThrowIfCancellationRequested() const {
    if (IsCancellationRequested()) throw OperationCanceledException();
  }
  // Runs fn at once if already cancelled.
  [[nodiscard]] CancellationRegistration Register(std::function<void()> fn) const;

 private:
  std::shared_ptr<detail::CancelState> state_;
};

class CancellationTokenSource {
 public:
  CancellationTokenSource() : state_(std::make_shared<detail::CancelState>()) {}
  ~CancellationTokenSource();
  CancellationTokenSource(const CancellationTokenSource&) = delete;
  CancellationTokenSource& operator=(const CancellationTokenSource&) = delete;

  CancellationToken Token() const { return CancellationToken(state_); }
  bool IsCancellationRequested() const { return state_->cancelled.load(); }
  void Cancel();
  // Cancels after the delay in unscaled engine time (needs a running engine).
  void CancelAfter(int milliseconds);
  // A source cancelled when any of the given tokens is.
  static std::unique_ptr<CancellationTokenSource> CreateLinkedTokenSource(
      const CancellationToken& a, const CancellationToken& b = {});

 private:
  std::shared_ptr<detail::CancelState> state_;
  CancellationRegistration links_[2];
  uint64_t timerId_ = 0;
};

}  // namespace engine
