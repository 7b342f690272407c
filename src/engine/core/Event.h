#pragma once
// Ordered multicast event. Handlers run in subscription order; a handler may subscribe or
// unsubscribe (itself or others) while the event runs: a removed handler is not called, an added
// one runs from the next Invoke. Subscriptions may outlive the event.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <mutex>
#include <vector>

namespace engine {

namespace detail {
struct EventCoreBase {
  virtual ~EventCoreBase() = default;
  virtual void Remove(uint64_t id) = 0;
};
}  // namespace detail

// Token of one subscription; Unsubscribe is idempotent.
class Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<detail::EventCoreBase> core, uint64_t id) : core_(std::move(core)), id_(id) {}
  void Unsubscribe() {
    if (auto c = core_.lock()) c->Remove(id_);
    core_.reset();
    id_ = 0;
  }
  bool valid() const { return id_ != 0 && !core_.expired(); }
  uint64_t id() const { return id_; }

 private:
  std::weak_ptr<detail::EventCoreBase> core_;
  uint64_t id_ = 0;
};

// Unsubscribes when destroyed: a component keeps these so its handlers die with it.
class ScopedSubscription {
 public:
  ScopedSubscription() = default;
  ScopedSubscription(Subscription s) : s_(std::move(s)) {}
  ScopedSubscription(ScopedSubscription&& o) noexcept : s_(std::exchange(o.s_, {})) {}
  ScopedSubscription& operator=(ScopedSubscription&& o) noexcept {
    if (this != &o) {
      s_.Unsubscribe();
      s_ = std::exchange(o.s_, {});
    }
    return *this;
  }
  ~ScopedSubscription() { s_.Unsubscribe(); }
  void Unsubscribe() { s_.Unsubscribe(); }

 private:
  Subscription s_;
};

template <typename... Args>
class Event {
  struct Handler {
    uint64_t id;
    std::function<void(Args...)> fn;
    bool once;
    std::atomic<bool> removed{false};
    Handler(uint64_t i, std::function<void(Args...)> f, bool o) : id(i), fn(std::move(f)), once(o) {}
  };
  // Removal marks the handler and leaves a hole; holes are compacted once they outnumber the
  // live handlers, so subscribing, unsubscribing and invoking all stay linear.
  struct Core : detail::EventCoreBase {
    std::mutex m;
    uint64_t nextId = 1;
    std::vector<std::shared_ptr<Handler>> slots;
    std::unordered_map<uint64_t, Handler*> live;
    void Remove(uint64_t id) override {
      std::lock_guard lock(m);
      RemoveLocked(id);
    }
    void RemoveLocked(uint64_t id) {
      auto it = live.find(id);
      if (it == live.end()) return;
      it->second->removed = true;
      live.erase(it);
      if (slots.size() > 8 && live.size() * 2 < slots.size())
        std::erase_if(slots, [](const std::shared_ptr<Handler>& h) { return h->removed.load(); });
    }
  };

 public:
  Event() : core_(std::make_shared<Core>()) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  Subscription Subscribe(std::function<void(Args...)> fn) { return Add(std::move(fn), false); }
  // Runs once, at the next Invoke, then unsubscribes itself.
  Subscription SubscribeOnce(std::function<void(Args...)> fn) { return Add(std::move(fn), true); }
  void Unsubscribe(Subscription& s) { s.Unsubscribe(); }
  void Clear() {
    std::lock_guard lock(core_->m);
    for (auto& h : core_->slots) h->removed = true;
    core_->slots.clear();
    core_->live.clear();
  }
  size_t Count() const {
    std::lock_guard lock(core_->m);
    return core_->live.size();
  }

  void Invoke(Args... args) {
    std::vector<std::shared_ptr<Handler>> snapshot;
    {
      std::lock_guard lock(core_->m);
      snapshot.reserve(core_->live.size());
      for (auto& h : core_->slots)
        if (!h->removed) snapshot.push_back(h);
      for (auto& h : snapshot)
        if (h->once) core_->RemoveLocked(h->id);
    }
    auto keep = core_;  // the event may be destroyed by a handler
    for (auto& h : snapshot) {
      // One-shot handlers of this call run even though they are already unsubscribed.
      if (!h->once && h->removed) continue;
      h->fn(args...);
    }
  }
  void operator()(Args... args) { Invoke(args...); }

 private:
  Subscription Add(std::function<void(Args...)> fn, bool once) {
    std::lock_guard lock(core_->m);
    uint64_t id = core_->nextId++;
    auto h = std::make_shared<Handler>(id, std::move(fn), once);
    core_->live.emplace(id, h.get());
    core_->slots.push_back(std::move(h));
    return Subscription(core_, id);
  }
  std::shared_ptr<Core> core_;
};

}  // namespace engine
