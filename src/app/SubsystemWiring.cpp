#include "app/SubsystemWiring.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "app/MainScript.h"
#include "common/Config.h"
#include "content/db/Databases.h"
#include "content/download/DownloadManager.h"
#include "content/storage/SPrefs.h"
#include "devices/DeviceSettings.h"
#include "devices/GazeHelper.h"
#include "devices/GazeStatusHandler.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "identity/DeviceManager.h"
#include "identity/DeviceMetadata.h"
#include "identity/Identity.h"
#include "identity/IdentityEvents.h"
#include "identity/IdentityHelper.h"
#include "identity/net/HttpClientHelpers.h"
#include "model/Experience.h"
#include "model/ExperienceEssentials.h"
#include "model/Topic.h"
#include "model/TopicWorld.h"
#include "player/ExperienceScript.h"
#include "player/ExperienceState.h"
#include "telemetry/AppInsights.h"
#include "telemetry/HeatMap.h"
#include "telemetry/RealTimeTelemetry.h"
#include "telemetry/TelemetryClient.h"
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

using Kind = telemetry::InsightsManager::DownloadEventType;

std::optional<std::string> NonEmpty(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}

const model::Topic* FindTag(const player::ExperienceScript& p, const std::string& id) {
  const auto& data = p.CurrentExperienceData();
  if (!data || !data->Experience || !data->Experience->Worlds) return nullptr;
  for (const auto& w : *data->Experience->Worlds)
    if (w && w->Topics)
      for (const auto& t : *w->Topics)
        if (t && t->Id == id) return t.get();
  return nullptr;
}

std::optional<std::string> Title(const player::ExperienceScript& p, std::optional<std::string> model::Experience::*member) {
  const auto& data = p.CurrentExperienceData();
  if (!data || !data->Experience) return std::nullopt;
  return (*data->Experience).*member;
}

// The heat map of the world being left, or of the current one at the close of the session.
void SendHeatMap(const player::ExperienceScript& p, const std::optional<std::string>& worldId) {
  if (!worldId || worldId->empty() || *worldId == "Start_Experience") return;
  telemetry::GazeHeatMaps::Current().SendHeatMap(Title(p, &model::Experience::GroupName),
                                                 Title(p, &model::Experience::Title), p.CurrentExperienceId,
                                                 p.CurrentLaunchId, worldId);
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

void PlaybackTelemetry::LaunchEvent(const std::string& type, const std::string& detail) {
  using D = telemetry::InsightsManager::DataType;
  using IM = telemetry::InsightsManager;
  player::ExperienceScript* p = Config::experienceScript.get();
  static const std::map<std::string, D> plain = {
      {"referral", D::referral},       {"StartExperience", D::StartExperience}, {"Success", D::Success},
      {"Failure", D::Failure},         {"RestartClick", D::RestartClick},       {"TryRestartClick", D::TryRestartClick}};
  if (auto it = plain.find(type); it != plain.end()) {
    IM::LaunchEvent(it->second);
    if (type == "StartExperience" && p) {
      p->CancelInvoke(DurationUpdateInvoke);
      p->InvokeRepeating(DurationUpdateInvoke, [] { IM::LaunchEvent(D::DurationUpdate); }, DurationUpdateIntervalSec,
                         DurationUpdateIntervalSec);
    }
    return;
  }
  if (type == "ChangeWorld") {
    if (p) SendHeatMap(*p, p->LastWorld);
    IM::LaunchEvent(D::ChangeWorld);
  } else if (type == "WinStar") {
    const model::Topic* tag = p ? FindTag(*p, detail) : nullptr;
    IM::LaunchEvent(D::WinStar, tag);
  } else if (type == "CloseSession") {
    if (!p) return;
    p->CancelInvoke(DurationUpdateInvoke);
    SendHeatMap(*p, p->CurrentWorld);
    IM::LaunchEvent(D::CloseSession, nullptr, std::nullopt, Title(*p, &model::Experience::GroupName),
                    Title(*p, &model::Experience::Title), p->CurrentExperienceId, NonEmpty(p->language),
                    detail.empty() ? p->CurrentLaunchId : std::optional<std::string>(detail));
  } else if (type == "Exception") {
    telemetry::TelemetryClient::TrackException(std::runtime_error(detail));
  } else {
    // The downloader reports its own failures as download events.
    engine::Log::Info("Playback event {} has no telemetry of its own", type);
  }
}

std::optional<telemetry::xApiContext> SubsystemWiring::CurrentxAPIContext() {
  auto user = identity::IdentityEvents::CurrentUser();
  if (!user || !user->xApiContext || user->xApiContext->is_null()) return std::nullopt;
  try {
    const auto& j = *user->xApiContext;
    // The token may carry the context as JSON text.
    if (j.is_string()) return telemetry::xApiContext::FromJson(engine::json::Json::parse(j.get<std::string>()));
    return telemetry::xApiContext::FromJson(j);
  } catch (const std::exception& e) {
    engine::Log::Warning("The learner's xAPI context cannot be read: {}", e.what());
    return std::nullopt;
  }
}

namespace {
// A sink installed before (a tool's or a test's) is kept.
template <class Table, class Sink>
void InstallIfUnset(Table& table) {
  if (dynamic_cast<telemetry::UnavailableTelemetrySink*>(table.Sink().get())) table.SetSink(std::make_shared<Sink>());
}
}  // namespace

void SubsystemWiring::InstallSinks() {
  auto db = content::Databases::Current();
  if (!db) return;
  InstallIfUnset<telemetry::AppInsightsTelemetryTable, telemetry::AppInsightsSink>(db->AppInsightsTable());
  InstallIfUnset<telemetry::RealTimeTelemetryTable, telemetry::RealTimeTelemetrySink>(db->RealTimeTable());
  InstallIfUnset<telemetry::LMSReportingTable, telemetry::xApiTelemetrySink>(db->LMSReportingTable());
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
    c.starSuccessThreshold = e.StarSuccessThreshold;
    c.finalSceneRequired = e.IsFinalSceneRequiredForSuccess;
    if (e.Worlds)
      for (const auto& w : *e.Worlds)
        if (w && w->Topics)
          for (const auto& t : *w->Topics)
            if (t && t->IsStarable) ++c.starableCount;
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
  if (const auto* state = p->State()) c.startDate = state->StartDate;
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
