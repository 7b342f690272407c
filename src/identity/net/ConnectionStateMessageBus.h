#pragma once
// The one source of truth for whether the server is reachable, shared by the main component,
// the GUI canvas, the network icons and the device identity. A check raises OnConnectionCheck,
// probes the server's health path, then sets IsConnectionUp and raises OnConnectionUp or
// OnConnectionDown. Events are raised after every check, changed or not.
//
// Several checks may run at once (an icon click during a periodic check): the most recently
// started one decides. An older check that finishes later is dropped without an event, so a slow
// stale probe never overrides a newer answer. A direct report (ConnectionIsUp / ConnectionIsDown)
// counts as the newest answer too.
//
// Main thread only, except IsConnectionUp, which any thread may read.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/Event.h"
#include "engine/core/Task.h"

namespace app {

class ConnectionStateMessageBus : public std::enable_shared_from_this<ConnectionStateMessageBus> {
 public:
  // Resolves to whether the server answered; a throw counts as unreachable.
  using Probe = std::function<engine::Task<bool>()>;

  // The default probe is the server's health request (5 s time-out, no identity).
  static std::shared_ptr<ConnectionStateMessageBus> Create(Probe probe = {});

  bool IsConnectionUp() const { return isConnectionUp_.load(); }
  // Whether any check has answered yet (before that, IsConnectionUp says nothing).
  bool HasAnswered() const { return answered_.load(); }

  engine::Event<> OnConnectionUp;
  engine::Event<> OnConnectionDown;
  engine::Event<> OnConnectionCheck;

  // Begins a check; callers do not wait for it.
  void RequireConnectionStateUpdate();
  // Reports without probing.
  void ConnectionIsUp();
  void ConnectionIsDown();

 private:
  explicit ConnectionStateMessageBus(Probe probe);
  static engine::Task<void> CheckAsync(std::shared_ptr<ConnectionStateMessageBus> self, uint64_t check);
  void Publish(bool up);

  Probe probe_;
  std::atomic<bool> isConnectionUp_{false};
  std::atomic<bool> answered_{false};
  uint64_t latestCheck_ = 0;
};

}  // namespace app
