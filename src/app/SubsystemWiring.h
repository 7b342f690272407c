#pragma once
// The connections between subsystems built apart: downloads ask the in-use identity for their
// bearer token and send their events as telemetry, and telemetry reads who and what device
// from the identity layer. One object per run, made by the launch; its end removes the hooks.
#include <memory>

#include "content/download/DownloadEvents.h"
#include "engine/core/Event.h"
#include "telemetry/InsightsManager.h"

namespace identity {
class UserIdentity;
}

namespace app {

class SubsystemWiring {
 public:
  // Main thread.
  SubsystemWiring();
  ~SubsystemWiring();
  SubsystemWiring(const SubsystemWiring&) = delete;
  SubsystemWiring& operator=(const SubsystemWiring&) = delete;

  // The telemetry kind of a download event.
  static telemetry::InsightsManager::DownloadEventType InsightsType(content::DownloadEventType type);
  static telemetry::InsightsManager::DownloadEventArgs InsightsArgs(const content::DownloadEvent& event);
  // Who and what device, read now (main thread); the second form with this user.
  static telemetry::InsightsIdentity CurrentIdentity();
  static telemetry::InsightsIdentity IdentityWith(const std::shared_ptr<identity::UserIdentity>& user);
  // The running player as telemetry describes it (main thread); none when no player exists.
  static std::optional<telemetry::InsightsPlayerContext> CurrentPlayer();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  engine::ScopedSubscription userChanged_;
  engine::ScopedSubscription loggedOut_;
};

}  // namespace app
