#include "app/SubsystemWiring.h"

#include <mutex>

#include "app/Config.h"
#include "app/MainScript.h"
#include "content/download/DownloadManager.h"
#include "devices/DeviceSettings.h"
#include "devices/GazeHelper.h"
#include "devices/GazeStatusHandler.h"
#include "engine/core/MainThread.h"
#include "identity/DeviceManager.h"
#include "identity/DeviceMetadata.h"
#include "identity/Identity.h"
#include "identity/IdentityEvents.h"
#include "identity/IdentityHelper.h"
#include "identity/SPrefs.h"
#include "identity/net/HttpClientHelpers.h"
#include "model/Experience.h"
#include "model/ExperienceEssentials.h"
#include "player/ExperienceScript.h"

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

using Kind = telemetry::InsightsManager::DownloadEventType;

std::optional<std::string> NonEmpty(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}

void TrackDownloadEvent(const content::DownloadEvent& event) {
  telemetry::InsightsManager::DownloadEvent(SubsystemWiring::InsightsType(event.type), SubsystemWiring::InsightsArgs(event));
}

}  // namespace

telemetry::InsightsManager::DownloadEventType SubsystemWiring::InsightsType(content::DownloadEventType type) {
  using T = content::DownloadEventType;
  switch (type) {
    case T::Start: return Kind::Start;
    case T::Success: return Kind::Success;
    case T::Failure: return Kind::Failure;
    case T::Cancellation: return Kind::Cancellation;
    case T::AlreadyDownloaded: return Kind::AlreadyDownloaded;
    case T::LaunchingOfflineError: return Kind::LaunchingOfflineError;
    case T::NoSpaceLeft: return Kind::NoSpaceLeft;
    case T::IncorrectFileSize: return Kind::IncorrectFileSize;
    case T::FileRetrySuccess: return Kind::FileRetrySuccess;
    case T::FileRetryFailure: return Kind::FileRetryFailure;
  }
  return static_cast<Kind>(static_cast<int>(type));
}

telemetry::InsightsManager::DownloadEventArgs SubsystemWiring::InsightsArgs(const content::DownloadEvent& e) {
  telemetry::InsightsManager::DownloadEventArgs a;
  a.workspaceId = NonEmpty(e.workspaceId);
  a.downloadSessionId = e.downloadSessionId;
  a.downloadedSizeInBytes = e.downloadedSizeInBytes;
  a.mediaCount = e.mediaCount;
  a.alreadyDownloadedSizeInBytes = e.alreadyDownloadedSizeInBytes;
  a.alreadyDownloadedMediaCount = e.alreadyDownloadedMediaCount;
  a.expectedDownloadSizeInBytes = e.expectedDownloadSizeInBytes;
  a.downloadTimeInSec = e.downloadTimeInSec;
  a.expectedMediaCount = e.expectedMediaCount;
  a.errorMessage = e.errorMessage;
  a.filePath = e.filePath;
  a.numberRetry = e.numberRetry;
  a.fileId = e.fileId;
  a.expectedFileSizeInKb = e.expectedFileSizeInkb;
  a.fileSizeInKb = e.fileSizeInKb;
  a.resourceType = e.resourceType;
  return a;
}

telemetry::InsightsIdentity SubsystemWiring::CurrentIdentity() { return IdentityWith(identity::IdentityEvents::CurrentUser()); }

telemetry::InsightsIdentity SubsystemWiring::IdentityWith(const std::shared_ptr<identity::UserIdentity>& user) {
  telemetry::InsightsIdentity id;
  id.appVersion = MainScript::AppVersion.value_or(Config::version);
  id.deviceModel = Config::DeviceSettings().DeviceModel();
  id.deviceId = identity::DeviceMetadata::DeviceUniqueId();
  if (user) {
    id.userId = NonEmpty(user->Id);
    if (user->ParentOrganizationId) id.parentOrganizationId = NonEmpty(*user->ParentOrganizationId);
  }
  if (const auto* devices = identity::IdentityEvents::Devices())
    if (auto deviceId = devices->DeviceId()) id.authenticatedDeviceId = NonEmpty(*deviceId);
  id.gazeModeAvailable = devices::GazeHelper::IsGazeModeAvailable();
  const auto* gaze = devices::GazeHelper::Status();
  id.gazeEnabled = gaze && gaze->IsGazeEnabled();
  if (auto selected = identity::SPrefs::GetSelectedWorkspace()) id.selectedWorkspaceId = selected->WorkspaceId;
  return id;
}

std::optional<telemetry::InsightsPlayerContext> SubsystemWiring::CurrentPlayer() {
  player::ExperienceScript* p = Config::experienceScript.get();
  if (!p) return std::nullopt;
  telemetry::InsightsPlayerContext c;
  c.CurrentExperienceId = p->CurrentExperienceId;
  c.CurrentLaunchId = p->CurrentLaunchId;
  c.CurrentWorld = p->CurrentWorld;
  c.LastWorld = p->LastWorld;
  c.WorldStep = p->WorldStep;
  c.language = NonEmpty(p->language);
  if (Config::mainScript && Config::mainScript->LaunchedWithExperienceCode) c.launchType = "Code";
  const auto& data = p->CurrentExperienceData();
  if (data && data->Experience) {
    const model::Experience& e = *data->Experience;
    c.hasDocument = true;
    c.groupName = e.GroupName;
    c.programName = e.ProgramName;
    c.title = e.Title;
    using R = model::Experience::RegistrationModeEnum;
    switch (e.RegistrationMode) {
      case R::None: c.registrationMode = "None"; break;
      case R::Email: c.registrationMode = "Email"; break;
      case R::Name: c.registrationMode = "Name"; break;
      case R::EmailName: c.registrationMode = "EmailName"; break;
      case R::UserList: c.registrationMode = "UserList"; break;
      case R::CompanyName: c.registrationMode = "CompanyName"; break;
    }
  }
  return c;
}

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
  content::DownloadEvents::SetSink({});
  content::DownloadManager::SetIdentitySource({});
  telemetry::InsightsManager::SetIdentitySource({});
  telemetry::InsightsManager::SetPlayerSource({});
}

}  // namespace app
