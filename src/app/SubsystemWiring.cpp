#include "app/SubsystemWiring.h"

#include <mutex>

#include "app/MainScript.h"
#include "common/Config.h"
#include "content/db/Databases.h"
#include "content/download/DownloadManager.h"
#include "engine/core/MainThread.h"
#include "identity/IdentityEvents.h"
#include "identity/Identity.h"
#include "identity/IdentityHelper.h"
#include "identity/net/HttpClientHelpers.h"
#include "player/ExperienceScript.h"
#include "telemetry/TelemetryTables.h"

namespace app {

// Telemetry asks for the identity on any thread, but the identity layer lives on the main
// thread: the main thread reads it live and keeps a copy for the others.
struct SubsystemWiring::Shared {
  std::mutex m;
  telemetry::InsightsIdentity last;
  std::optional<telemetry::InsightsPlayerContext> lastPlayer;

  std::optional<telemetry::InsightsPlayerContext> ReadPlayer() {
    if (engine::MainThread::IsMainThread()) {
      auto now = CurrentPlayer();
      std::lock_guard lock(m);
      lastPlayer = now;
      return now;
    }
    std::lock_guard lock(m);
    return lastPlayer;
  }

  telemetry::InsightsIdentity Read() {
    if (engine::MainThread::IsMainThread()) return Keep(CurrentIdentity());
    std::lock_guard lock(m);
    return last;
  }
  telemetry::InsightsIdentity Keep(telemetry::InsightsIdentity now) {
    std::lock_guard lock(m);
    last = now;
    return now;
  }
};

namespace {
void TrackDownloadEvent(const content::DownloadEvent& event) {
  telemetry::InsightsManager::DownloadEvent(SubsystemWiring::InsightsType(event.type), SubsystemWiring::InsightsArgs(event));
}
}  // namespace

SubsystemWiring::SubsystemWiring() : shared_(std::make_shared<Shared>()) {
  shared_->Read();
  shared_->ReadPlayer();
  telemetry::InsightsManager::SetPlayerSource([shared = shared_] { return shared->ReadPlayer(); });
  // A new user or none: the copy the other threads read follows at once.
  userChanged_ = identity::IdentityEvents::UserChanged().Subscribe(
      [shared = shared_](std::shared_ptr<identity::UserIdentity> user) { shared->Keep(IdentityWith(user)); });
  loggedOut_ = identity::IdentityEvents::LoggedOut().Subscribe(
      [shared = shared_](const std::optional<std::string>&) { shared->Keep(IdentityWith(nullptr)); });
  telemetry::InsightsManager::SetIdentitySource([shared = shared_] { return shared->Read(); });

  // The learner's record store is the signed-in user's.
  telemetry::LMSReportingTable::SetxAPIContextSource([] { return CurrentxAPIContext(); });
  // The player's playback events become telemetry (the play and the edit component alike).
  if (Config::mainScript) {
    for (auto* component : {Config::mainScript->PlayExperienceScript.get(), Config::mainScript->EditExperienceScript.get()})
      if (component && !component->Telemetry) {
        component->Telemetry = &playback_;
        players_.emplace_back(component);
      }
  }

  // The token is asked for when a request is built; the identity is the one in use then.
  content::DownloadManager::SetIdentitySource(
      [] { return identity::TokenSourceOf(identity::IdentityHelper::GetInUseIdentity()); });

  // Events are built on the main thread, where the player's state may be read.
  content::DownloadEvents::SetSink([](const content::DownloadEvent& event) {
    if (engine::MainThread::IsMainThread()) TrackDownloadEvent(event);
    else engine::MainThread::Post([event] { TrackDownloadEvent(event); });
  });
}

SubsystemWiring::~SubsystemWiring() {
  for (auto& h : players_)
    if (auto* component = h.get(); component && component->Telemetry == &playback_) component->Telemetry = nullptr;
  telemetry::LMSReportingTable::SetxAPIContextSource({});
  content::DownloadEvents::SetSink({});
  content::DownloadManager::SetIdentitySource({});
  telemetry::InsightsManager::SetIdentitySource({});
  telemetry::InsightsManager::SetPlayerSource({});
}

}  // namespace app
