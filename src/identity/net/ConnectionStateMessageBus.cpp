/*
 * Runs reachability checks and turns each answer that still counts into stored flags and an event.
 * Every check and every direct report takes a new number from latestCheck_; CheckAsync compares
 * its own number with the counter once the probe has finished, and only a match reaches Publish.
 */
#include "identity/net/ConnectionStateMessageBus.h"

#include <exception>

#include "engine/core/Log.h"
#include "identity/net/HttpClientHelpers.h"

namespace app {

std::shared_ptr<ConnectionStateMessageBus> ConnectionStateMessageBus::Create(Probe probe) {
  if (!probe) probe = [] { return identity::HttpClientHelpers::IsConnected(); };
  return std::shared_ptr<ConnectionStateMessageBus>(new ConnectionStateMessageBus(std::move(probe)));
}

ConnectionStateMessageBus::ConnectionStateMessageBus(Probe probe) : probe_(std::move(probe)) {}

void ConnectionStateMessageBus::RequireConnectionStateUpdate() {
  const uint64_t check = ++latestCheck_;
  OnConnectionCheck.Invoke();
  // The task handle is dropped below, so the coroutine takes a shared pointer by value, which
  // keeps the bus alive while the probe is pending.
  auto task = CheckAsync(shared_from_this(), check);
  (void)task;
}

engine::Task<void> ConnectionStateMessageBus::CheckAsync(std::shared_ptr<ConnectionStateMessageBus> self,
                                                         uint64_t check) {
  bool up = false;
  try {
    up = co_await self->probe_();
  } catch (const std::exception& e) {
    engine::Log::Warning("Connection check failed: {}", e.what());
    up = false;
  } catch (...) {
    up = false;
  }
  // A newer check (or a direct report) has been made since: its answer is the one that counts.
  if (check != self->latestCheck_) co_return;
  self->Publish(up);
}

void ConnectionStateMessageBus::ConnectionIsUp() {
  ++latestCheck_;
  Publish(true);
}

void ConnectionStateMessageBus::ConnectionIsDown() {
  ++latestCheck_;
  Publish(false);
}

void ConnectionStateMessageBus::Publish(bool up) {
  // Both flags are stored before the event, so a handler that reads them sees the new answer.
  isConnectionUp_.store(up);
  answered_.store(true);
  if (up) OnConnectionUp.Invoke();
  else OnConnectionDown.Invoke();
}

}  // namespace app
