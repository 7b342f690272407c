#pragma once
// The connections between subsystems built apart: downloads ask the in-use identity for their
// bearer token and send their events as telemetry (DownloadTelemetry.cpp), telemetry reads who,
// what device and which play (TelemetryContext.cpp), the player's events become telemetry
// (PlaybackTelemetry.h) and the tables get their senders (TelemetrySinks.cpp). One object per
// run, made by the launch; its end removes the hooks.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/download/DownloadEvents.h"
#include "engine/core/Event.h"
#include "app/PlaybackTelemetry.h"
#include "engine/core/Object.h"
#include "player/PlayerServices.h"
#include "telemetry/InsightsManager.h"
#include "telemetry/xApi.h"

namespace player {
class ExperienceScript;
}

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
  // The signed-in user's xAPI context; none without a user, a context, or a readable one.
  static std::optional<telemetry::xApiContext> CurrentxAPIContext();
  // The real senders on the three tables of the open databases, where no sink was installed
  // before (none open: nothing). The launch calls it once the databases are open.
  static void InstallSinks();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  PlaybackTelemetry playback_;
  std::vector<engine::Handle<player::ExperienceScript>> players_;
  engine::ScopedSubscription userChanged_;
  engine::ScopedSubscription loggedOut_;
};

}  // namespace app
