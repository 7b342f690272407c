#pragma once
// Ordered multicast event. Handlers run in subscription order; a handler may subscribe or
// unsubscribe (itself or others) while the event runs: a removed handler is not called, an added
// one runs from the next Invoke. Subscriptions may outlive the event.
#include <cstdint>
#include <functional>
#include <memory>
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
  struct Slot {
    uint64_t id;
    std::shared_ptr<std::function<void(Args...)>> fn;
    bool once;
  };
  struct Core : detail::EventCoreBase {
    std::mutex m;
    uint64_t nextId = 1;
    std::vector<Slot> slots;
    void Remove(uint64_t id) override {
      std::lock_guard lock(m);
      for (auto it = slots.begin(); it != slots.end(); ++it)
        if (it->id == id) {
          slots.erase(it);
          return;
        }
    }
    bool Has(uint64_t id) {
      std::lock_guard lock(m);
      for (auto& s : slots)
        if (s.id == id) return true;
      return false;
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
    core_->slots.clear();
  }
  size_t Count() const {
    std::lock_guard lock(core_->m);
    return core_->slots.size();
  }

  void Invoke(Args... args) {
    std::vector<Slot> snapshot;
    {
      std::lock_guard lock(core_->m);
      snapshot = core_->slots;
      std::erase_if(core_->slots, [](const Slot& s) { return s.once; });
    }
    auto keep = core_;  // the event may be destroyed by a handler
    for (auto& s : snapshot) {
      if (!s.once && !keep->Has(s.id)) continue;
      (*s.fn)(args...);
    }
  }
  void operator()(Args... args) { Invoke(args...); }

 private:
  Subscription Add(std::function<void(Args...)> fn, bool once) {
    std::lock_guard lock(core_->m);
    uint64_t id = core_->nextId++;
    core_->slots.push_back({id, std::make_shared<std::function<void(Args...)>>(std::move(fn)), once});
    return Subscription(core_, id);
  }
  std::shared_ptr<Core> core_;
};

}  // namespace engine
