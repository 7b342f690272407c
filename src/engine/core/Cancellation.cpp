#include "engine/core/Cancellation.h"

#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/MainThread.h"

namespace engine {

namespace {
// Callbacks run outside the lock, so they may register or dispose freely.
void CancelShared(detail::CancelState& s) {
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard lock(s.m);
    if (s.cancelled.exchange(true)) return;
    for (auto& [id, fn] : s.callbacks) callbacks.push_back(std::move(fn));
    s.callbacks.clear();
  }
  for (auto& fn : callbacks) fn();
}
}  // namespace

void CancellationRegistration::Dispose() {
  if (auto s = state_.lock()) {
    std::lock_guard lock(s->m);
    s->callbacks.erase(id_);
  }
  state_.reset();
  id_ = 0;
}

CancellationRegistration CancellationToken::Register(std::function<void()> fn) const {
  if (!state_) return {};
  {
    std::lock_guard lock(state_->m);
    if (!state_->cancelled.load()) {
      uint64_t id = state_->nextId++;
      state_->callbacks.emplace(id, std::move(fn));
      return CancellationRegistration(state_, id);
    }
  }
  fn();
  return {};
}

CancellationTokenSource::~CancellationTokenSource() {
  if (timerId_ == 0) return;
  // A source may die on a pool thread; its timer holds only a weak reference, so leave it then.
  if (!MainThread::IsMainThread()) return;
  if (auto* e = Engine::Current()) e->CancelTimer(timerId_);
}

void CancellationTokenSource::Cancel() { CancelShared(*state_); }

void CancellationTokenSource::CancelAfter(int milliseconds) {
  MORVEL_ASSERT_MAIN_THREAD("CancellationTokenSource::CancelAfter");
  auto& e = Engine::Get();
  if (timerId_ != 0) e.CancelTimer(timerId_);
  std::weak_ptr<detail::CancelState> weak = state_;
  // The timer may outlive this source: it cancels through the shared state.
  timerId_ = e.AddTimer(milliseconds / 1000.0, [weak] {
    auto s = weak.lock();
    if (!s) return;
    CancelShared(*s);
  });
}

std::unique_ptr<CancellationTokenSource> CancellationTokenSource::CreateLinkedTokenSource(
    const CancellationToken& a, const CancellationToken& b) {
  auto src = std::make_unique<CancellationTokenSource>();
  std::weak_ptr<detail::CancelState> weak = src->state_;
  auto cancel = [weak] {
    auto s = weak.lock();
    if (!s) return;
    CancelShared(*s);
  };
  src->links_[0] = a.Register(cancel);
  src->links_[1] = b.Register(cancel);
  return src;
}

}  // namespace engine
