/*
 * Describes usage as named events with text properties and hands them to TelemetryClient. For each
 * event family a Build method reads the identity, and where needed the player, fills the default
 * properties and adds those of the event type; the matching noexcept method runs it inside
 * TelemetrySafetyHelper::SafeExecute, then tracks and logs the result. Identity and player come
 * from two callbacks under one mutex, to be installed before events are sent. A builder that lacks
 * a required player or topic throws, so no such event reaches Track.
 */
#include "telemetry/InsightsManager.h"

#include <charconv>
#include <mutex>
#include <stdexcept>

#include "common/UsageReport.h"
#include "content/db/ExperienceMetadataLanguages.h"
#include "engine/core/Log.h"
#include "model/Topic.h"
#include "model/TopicWorld.h"
#include "telemetry/TelemetryClient.h"
#include "telemetry/TelemetrySafetyHelper.h"

namespace telemetry {

namespace {

std::mutex g_m;
std::function<InsightsIdentity()> g_identity;
std::function<std::optional<InsightsPlayerContext>()> g_player;

using Text = std::optional<std::string>;

// Copies the callback under the lock and calls it after release, so it may call back into this
// class and a concurrent Reset cannot destroy it mid-call. With no callback the identity is a
// default one.
InsightsIdentity Identity() {
  std::function<InsightsIdentity()> source;
  {
    std::lock_guard lock(g_m);
    source = g_identity;
  }
  return source ? source() : InsightsIdentity{};
}

// Empty both when no source is installed and when the source reports no player; callers cannot
// tell the two apart.
std::optional<InsightsPlayerContext> Player() {
  std::function<std::optional<InsightsPlayerContext>()> source;
  {
    std::lock_guard lock(g_m);
    source = g_player;
  }
  return source ? source() : std::nullopt;
}

// The playback, download and editor builders need the player component.
InsightsPlayerContext RequirePlayer() {
  auto p = Player();
  if (!p) throw std::logic_error("No experience player to describe the event");
  return *p;
}

// kind only words the error message: "WinStar" gives "A WinStar event needs its tag".
const model::Topic& RequireTopic(const model::Topic* topic, const char* kind) {
  if (!topic) throw std::invalid_argument(std::string("A ") + kind + " event needs its tag");
  return *topic;
}

const char* TopicTypeName(model::Topic::TopicTypeEnum t) {
  using T = model::Topic::TopicTypeEnum;
  // There is no default label, so compilers can warn when a new enumerator lacks a case. A value
  // outside the list falls through to nullptr, and NameOr then writes its number.
  switch (t) {
    case T::Door: return "Door";
    case T::Info: return "Info";
    case T::Image2D: return "Image2D";
    case T::Video2D: return "Video2D";
    case T::Slides2D: return "Slides2D";
    case T::Object3D: return "Object3D";
    case T::QCM: return "QCM";
    case T::Mic: return "Mic";
    case T::Audio: return "Audio";
    case T::Text: return "Text";
    case T::Marker: return "Marker";
    case T::Special: return "Special";
  }
  return nullptr;
}

const char* WorldTypeName(model::TopicWorld::WorldTypeEnum t) {
  using W = model::TopicWorld::WorldTypeEnum;
  switch (t) {
    case W::Void: return "Void";
    case W::Pic360: return "Pic360";
    case W::Video360: return "Video360";
  }
  return nullptr;
}

// An enumeration value's member name, else its decimal digits.
template <class E>
std::string NameOr(const char* name, E value) {
  // An unnamed value 42 becomes "42". The cast gives to_string a plain integer whatever the
  // enumeration type.
  return name ? std::string(name) : std::to_string(static_cast<long long>(value));
}

std::string Digits(std::int64_t v) { return std::to_string(v); }

// The shortest text that reads back as the same double ("12.5", "3").
std::string DoubleText(double v) {
  char buf[64];
  // to_chars ignores the locale, so the decimal mark is a point, and it writes no terminating
  // zero, hence the string built from the two pointers. to_string is the fallback should the
  // buffer be too small.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, p) : std::to_string(v);
}

void Track(const EventTelemetry& item, const char* logPrefix) {
  TelemetryClient::TrackEvent(item);
  engine::Log::Info("{}{}", logPrefix, item.Name);
}

// These strings end up in event names, so changing one renames the event for whoever queries it;
// referral is lower case and gives Launch_referral.
const char* DataTypeName(InsightsManager::DataType t) {
  using D = InsightsManager::DataType;
  switch (t) {
    case D::WinStar: return "WinStar";
    case D::TryRestartClick: return "TryRestartClick";
    case D::RestartClick: return "RestartClick";
    case D::referral: return "referral";
    case D::EnterVR: return "EnterVR";
    case D::ExitVR: return "ExitVR";
    case D::StartExperience: return "StartExperience";
    case D::TopicClick: return "TopicClick";
    case D::QcmAnswerClick: return "QcmAnswerClick";
    case D::ChangeWorld: return "ChangeWorld";
    case D::Success: return "Success";
    case D::Failure: return "Failure";
    case D::CloseSession: return "CloseSession";
    case D::HeatMap: return "HeatMap";
    case D::DropFail: return "DropFail";
    case D::DropSuccess: return "DropSuccess";
    case D::StartPushingAudio: return "StartPushingAudio";
    case D::DurationUpdate: return "DurationUpdate";
    case D::RegisterV2: return "RegisterV2";
  }
  return nullptr;
}

// Serves both GetEventName, which replaces a null result with the number, and Name, which replaces
// it with Unknown.
const char* UIName(InsightsManager::UIEventType type) {
  using U = InsightsManager::UIEventType;
  switch (type) {
    case U::AppLaunch: return "AppLaunch";
    case U::TryLogin: return "TryLogin";
    case U::TrySSOLogin: return "TrySSOLogin";
    case U::Login: return "Login";
    case U::LoginCode: return "LoginCode";
    case U::LoginFailed: return "LoginFailed";
    case U::Logout: return "Logout";
    case U::OpenSampleHome: return "OpenSampleHome";
    case U::OpenDownloadPage: return "OpenDownloadPage";
    case U::LaunchSample: return "LaunchSample";
    case U::RefreshSample: return "RefreshSample";
    case U::LaunchExperience: return "LaunchExperience";
    case U::DeleteExperience: return "DeleteExperience";
    case U::GroupChosen: return "GroupChosen";
    case U::SettingsOpen: return "SettingsOpen";
    case U::SettingsValidate: return "SettingsValidate";
    case U::RefreshList: return "RefreshList";
    case U::BackExperience: return "BackExperience";
    case U::BackLoading: return "BackLoading";
    case U::EnableGazeMode: return "EnableGazeMode";
    case U::DisableGazeMode: return "DisableGazeMode";
  }
  return nullptr;
}

const char* DownloadName(InsightsManager::DownloadEventType type) {
  using D = InsightsManager::DownloadEventType;
  switch (type) {
    case D::Success: return "Success";
    case D::Failure: return "Failure";
    case D::Cancellation: return "Cancellation";
    case D::Delete: return "Delete";
    case D::Start: return "Start";
    case D::AlreadyDownloaded: return "AlreadyDownloaded";
    case D::NoSpaceLeft: return "NoSpaceLeft";
    case D::LaunchingOfflineError: return "LaunchingOfflineError";
    case D::FileRetrySuccess: return "FileRetrySuccess";
    case D::FileRetryFailure: return "FileRetryFailure";
    case D::IncorrectFileSize: return "IncorrectFileSize";
  }
  return nullptr;
}

const char* EditorName(InsightsManager::EditorEventType type) {
  using E = InsightsManager::EditorEventType;
  switch (type) {
    case E::OpenEditor: return "OpenEditor";
    case E::Push: return "Push";
    case E::Update: return "Update";
    case E::UpdateMedia: return "UpdateMedia";
    case E::Select: return "Select";
    case E::AddPic360World: return "AddPic360World";
    case E::AddVideo360World: return "AddVideo360World";
    case E::AddVoidWorld: return "AddVoidWorld";
    case E::DeleteWorldAttempt: return "DeleteWorldAttempt";
    case E::AddAudioTopic: return "AddAudioTopic";
    case E::AddDoorTopic: return "AddDoorTopic";
    case E::AddInfoTopic: return "AddInfoTopic";
    case E::AddMarkerTopic: return "AddMarkerTopic";
    case E::AddMicTopic: return "AddMicTopic";
    case E::Add3DObjectTopic: return "Add3DObjectTopic";
    case E::AddPicTopic: return "AddPicTopic";
    case E::AddQuizTopic: return "AddQuizTopic";
    case E::AddSlideTopic: return "AddSlideTopic";
    case E::AddSpecialTopic: return "AddSpecialTopic";
    case E::AddTextTopic: return "AddTextTopic";
    case E::AddVideoTopic: return "AddVideoTopic";
    case E::MoveTagPosition: return "MoveTagPosition";
    case E::MoveTagRotation: return "MoveTagRotation";
    case E::MoveTagScale: return "MoveTagScale";
    case E::DeleteTopicAttempt: return "DeleteTopicAttempt";
  }
  return nullptr;
}

// Adds the properties shared by events and exception items. The first four keys are written
// whatever their value, while the organization and authenticated device keys are left out when
// absent or empty, so a query must allow for missing keys.
void FillDefaultProperties(BaseTelemetry& item, const InsightsIdentity& id) {
  auto& p = item.Properties;
  p.Set("unity", "1");
  p.Set("appVersion", id.appVersion);
  p.Set("deviceModel", id.deviceModel);
  p.Set("deviceId", id.deviceId);
  // The user's organization is written only together with a user id; an organization without a
  // user is left out.
  if (id.userId && id.parentOrganizationId && !id.parentOrganizationId->empty())
    p.Set("parentOrganizationId", id.parentOrganizationId);
  if (id.authenticatedDeviceId && !id.authenticatedDeviceId->empty()) p.Set("authenticatedDeviceId", id.authenticatedDeviceId);
  if (id.authenticatedDeviceParentOrganizationId && !id.authenticatedDeviceParentOrganizationId->empty())
    p.Set("authenticatedDeviceParentOrganizationId", id.authenticatedDeviceParentOrganizationId);
}

// Takes the identity as an argument so that a builder can use one reading for the ids, the
// defaults and its own properties, even if the user changes meanwhile.
EventTelemetry NewEventWith(const std::string& name, const InsightsIdentity& id) {
  EventTelemetry e(name, id.userId, id.authenticatedDeviceId, id.deviceId);
  FillDefaultProperties(e, id);
  return e;
}

// Only an absent argument falls back. An empty string counts as given and is kept.
Text Or(const Text& argument, const Text& fallback) { return argument ? argument : fallback; }

}  // namespace

// DataType::EnterVR gives Launch_EnterVR; a value 99 without a name gives Launch_99.
std::string InsightsManager::GetEventName(DataType type) { return "Launch_" + NameOr(DataTypeName(type), type); }
std::string InsightsManager::GetEventName(UIEventType type) { return "UnityUI_" + NameOr(UIName(type), type); }
std::string InsightsManager::GetEventName(DownloadEventType type) { return "Download_" + NameOr(DownloadName(type), type); }
std::string InsightsManager::GetEventName(EditorEventType type) { return "Medium_" + NameOr(EditorName(type), type); }

const char* InsightsManager::Name(UIEventType type) {
  const char* n = UIName(type);
  return n ? n : "Unknown";
}

std::optional<InsightsPlayerContext> InsightsManager::CurrentPlayer() { return Player(); }

EventTelemetry InsightsManager::NewEvent(const std::string& name) { return NewEventWith(name, Identity()); }

// Needs no player, so an exception can be described before any experience is open.
ExceptionTelemetry InsightsManager::NewExceptionTelemetry(const std::exception& e) {
  auto id = Identity();
  ExceptionTelemetry item(id.userId, id.authenticatedDeviceId, id.deviceId, e);
  FillDefaultProperties(item, id);
  return item;
}

// Sets the properties common to launch events, then lets the switch add those of the type.
// Properties go out in the order they are first set, so moving a line changes the order of the
// JSON.
EventTelemetry InsightsManager::BuildLaunchEvent(DataType type, const model::Topic* topic, std::optional<int> answerIndex,
                                                 const Text& group, const Text& experienceName, const Text& experienceId,
                                                 const Text& lang, const Text& launchId, const Text& data,
                                                 const Text& registrationData) {
  const auto id = Identity();
  const auto player = RequirePlayer();
  auto e = NewEventWith(GetEventName(type), id);
  auto& p = e.Properties;
  p.Set("timeCalled", TelemetryTimeNow());
  // From here the caller's values win and the player fills the gaps: with group absent and
  // groupName "A" the event says "A". A value missing on both sides is written as null.
  p.Set("groupId", Or(group, player.groupName));
  p.Set("experienceName", Or(experienceName, player.title));
  p.Set("experienceId", Or(experienceId, player.CurrentExperienceId));
  p.Set("lang", Or(lang, player.language));
  p.Set("launchId", Or(launchId, player.CurrentLaunchId));
  // The key is present only where gaze mode is available, so a missing isGaze differs from False.
  if (id.gazeModeAvailable) p.Set("isGaze", id.gazeEnabled ? "True" : "False");
  p.Set("programName", player.programName);
  switch (type) {
    case DataType::WinStar:
      p.Set("topicId", RequireTopic(topic, "WinStar").Id);
      break;
    case DataType::referral:
      p.Set("referrer", player.launchType);
      break;
    case DataType::TopicClick:
    case DataType::StartPushingAudio: {
      const auto& t = RequireTopic(topic, "tag");
      p.Set("worldId", player.CurrentWorld);
      p.Set("topicId", t.Id);
      p.Set("topicType", NameOr(TopicTypeName(t.Type), t.Type));
      // Without data the key is left out here, whereas the drop events below write it as null.
      if (data) p.Set("data", data);
      break;
    }
    case DataType::QcmAnswerClick:
      p.Set("topicId", RequireTopic(topic, "QcmAnswerClick").Id);
      // Index 0 is a real answer and is sent as "0"; only a missing index gives null. The Text
      // conversion lets both branches share one type.
      p.Set("data", answerIndex ? Text(Digits(*answerIndex)) : std::nullopt);
      break;
    case DataType::ChangeWorld:
      p.Set("worldId", player.CurrentWorld);
      // The first world has no predecessor, so an absent or empty LastWorld is reported as
      // Start_Experience.
      p.Set("fromWorld", player.LastWorld && !player.LastWorld->empty() ? *player.LastWorld : "Start_Experience");
      p.Set("step", Digits(player.WorldStep));
      break;
    case DataType::Success:
    case DataType::Failure:
      p.Set("worldId", player.CurrentWorld);
      break;
    case DataType::DropFail:
    case DataType::DropSuccess: {
      const auto& t = RequireTopic(topic, "drop");
      p.Set("worldId", player.CurrentWorld);
      p.Set("topicId", t.Id);
      p.Set("topicType", NameOr(TopicTypeName(t.Type), t.Type));
      p.Set("data", data);
      break;
    }
    case DataType::RegisterV2:
      if (!player.hasDocument) throw std::logic_error("A registration event needs the current experience");
      p.Set("registrationData", registrationData);
      p.Set("registrationType", player.registrationMode);
      break;
    // Other types, such as EnterVR or CloseSession, carry only the common properties; topic,
    // answerIndex, data and registrationData are ignored for them.
    default:
      break;
  }
  return e;
}

void InsightsManager::LaunchEvent(DataType type, const model::Topic* topic, std::optional<int> answerIndex,
                                  const Text& group, const Text& experienceName, const Text& experienceId, const Text& lang,
                                  const Text& launchId, const Text& data, const Text& registrationData) noexcept {
  // The lambda refers to the arguments rather than copying them, so it must run before this method
  // returns. The builder is called inside it because it can throw, and an exception leaving a
  // noexcept method ends the process.
  TelemetrySafetyHelper::SafeExecute([&] {
    auto e = BuildLaunchEvent(type, topic, answerIndex, group, experienceName, experienceId, lang, launchId, data,
                              registrationData);
    Track(e, "Telemetry event: ");
  });
}

// Only the experience-related types ask for the player, so login and settings events work when no
// experience is open.
EventTelemetry InsightsManager::BuildUIEvent(UIEventType type, const Text& loginText) {
  const auto id = Identity();
  auto e = NewEventWith(GetEventName(type), id);
  auto& p = e.Properties;
  switch (type) {
    case UIEventType::LaunchSample:
    case UIEventType::RefreshSample:
    case UIEventType::LaunchExperience:
    case UIEventType::DeleteExperience:
    case UIEventType::BackExperience:
    case UIEventType::BackLoading: {
      const auto player = RequirePlayer();
      // The group is the selected workspace of the identity, not the player's group as in launch
      // events, and the key is left out when none is selected.
      if (id.selectedWorkspaceId) p.Set("groupId", id.selectedWorkspaceId);
      p.Set("experienceName", player.title);
      p.Set("experienceId", player.CurrentExperienceId);
      break;
    }
    case UIEventType::TryLogin:
    case UIEventType::Login:
    case UIEventType::LoginFailed:
    case UIEventType::Logout:
      p.Set("login", loginText);
      break;
    case UIEventType::GroupChosen:
      if (id.selectedWorkspaceId) p.Set("groupId", id.selectedWorkspaceId);
      break;
    // TrySSOLogin and LoginCode land here, so a loginText passed with them is not sent.
    default:
      break;
  }
  return e;
}

void InsightsManager::UIEvent(UIEventType type, const Text& loginText) noexcept {
  TelemetrySafetyHelper::SafeExecute([&] {
    auto e = BuildUIEvent(type, loginText);
    Track(e, "UI app insights telemetry: ");
  });
}

// Every download type needs a player, even Delete, because experienceName is read from it. Which
// members of the arguments are used depends on the type; the rest are ignored without notice.
EventTelemetry InsightsManager::BuildDownloadEvent(DownloadEventType type, const DownloadEventArgs& a) {
  const auto id = Identity();
  const auto player = RequirePlayer();
  auto e = NewEventWith(GetEventName(type), id);
  auto& p = e.Properties;
  p.Set("timeCalled", TelemetryTimeNow());
  p.Set("experienceName", player.title);
  p.Set("experienceId", Or(a.experienceId, player.CurrentExperienceId));
  p.Set("groupId", Or(a.workspaceId, player.groupName));
  p.Set("operationId", a.downloadSessionId);
  switch (type) {
    case DownloadEventType::Success:
    case DownloadEventType::Cancellation:
      p.Set("downloadedSizeInBytes", Digits(a.downloadedSizeInBytes));
      p.Set("mediaCount", Digits(a.mediaCount));
      p.Set("downloadTimeInSec", DoubleText(a.downloadTimeInSec));
      break;
    case DownloadEventType::Failure:
      p.Set("downloadedSizeInBytes", Digits(a.downloadedSizeInBytes));
      p.Set("mediaCount", Digits(a.mediaCount));
      p.Set("errorMessage", a.errorMessage);
      p.Set("downloadTimeInSec", DoubleText(a.downloadTimeInSec));
      break;
    case DownloadEventType::Delete:
      p.Set("alreadyDownloadedSizeInBytes", Digits(a.alreadyDownloadedSizeInBytes));
      break;
    case DownloadEventType::Start:
      p.Set("alreadyDownloadedSizeInBytes", Digits(a.alreadyDownloadedSizeInBytes));
      p.Set("AlreadyDownloadedMediaCount", Digits(a.alreadyDownloadedMediaCount));
      p.Set("expectedDownloadSizeInBytes", Digits(a.expectedDownloadSizeInBytes));
      p.Set("expectedMediaCount", Digits(a.expectedMediaCount));
      break;
    case DownloadEventType::FileRetrySuccess:
      p.Set("filePath", a.filePath);
      p.Set("numberRetry", Digits(a.numberRetry));
      break;
    case DownloadEventType::FileRetryFailure:
      p.Set("filePath", a.filePath);
      break;
    case DownloadEventType::IncorrectFileSize:
      p.Set("fileId", a.fileId);
      p.Set("expectedFileSizeInKb", Digits(a.expectedFileSizeInKb));
      p.Set("fileSizeInKb", Digits(a.fileSizeInKb));
      p.Set("resourceType", a.resourceType);
      break;
    default:
      break;
  }
  return e;
}

void InsightsManager::DownloadEvent(DownloadEventType type, const DownloadEventArgs& args) noexcept {
  TelemetrySafetyHelper::SafeExecute([&] {
    auto e = BuildDownloadEvent(type, args);
    Track(e, "Telemetry event: ");
  });
}

void InsightsManager::SendDownloadDeleteEvent(const content::ExperienceMetadataLanguages& experience) noexcept {
  TelemetrySafetyHelper::SafeExecute([&] {
    DownloadEventArgs a;
    // Workspace and experience id come from the given experience and so override the player's in
    // BuildDownloadEvent, which still throws when there is no player.
    a.workspaceId = experience.Metadata.GroupName;
    a.downloadSessionId = std::string();
    a.alreadyDownloadedSizeInBytes = experience.GetTotalLocalSize();
    a.experienceId = experience.Metadata.ExperienceId;
    auto e = BuildDownloadEvent(DownloadEventType::Delete, a);
    Track(e, "Telemetry event: ");
  });
}

// Unlike launch events it asks for no player and has no fallback: what the caller leaves out is
// written as null. The caller can therefore send the map of a world that the player has already
// left.
EventTelemetry InsightsManager::BuildHeatMap(const std::vector<GridHeatCoord>& cells, const Text& group,
                                             const Text& experienceName, const Text& experienceId, const Text& launchId,
                                             const Text& worldId) {
  auto e = NewEventWith(GetEventName(DataType::HeatMap), Identity());
  auto& p = e.Properties;
  p.Set("timeCalled", TelemetryTimeNow());
  p.Set("groupId", group);
  p.Set("experienceName", experienceName);
  p.Set("experienceId", experienceId);
  p.Set("launchId", launchId);
  p.Set("worldId", worldId);
  auto list = nlohmann::ordered_json::array();
  // Each cell becomes an object: column 3, row 7 with 12 samples gives {"x":3,"y":7,"value":12}.
  // Properties hold text, so the array is stored as a JSON string; no cells give "[]".
  for (const auto& c : cells) list.push_back({{"x", c.x}, {"y", c.y}, {"value", c.value}});
  p.Set("heatmap", list.dump());
  // Sent so that a reader can rebuild the grid: sampling 15 means 30 columns by 15 rows.
  p.Set("sampling", Digits(HeatMapSampling));
  return e;
}

void InsightsManager::SendHeatMap(const std::vector<GridHeatCoord>& cells, const Text& group, const Text& experienceName,
                                  const Text& experienceId, const Text& launchId, const Text& worldId) noexcept {
  TelemetrySafetyHelper::SafeExecute([&] {
    auto e = BuildHeatMap(cells, group, experienceName, experienceId, launchId, worldId);
    Track(e, "Telemetry event: ");
  });
}

EventTelemetry InsightsManager::BuildEditorEvent(EditorEventType type, const model::TopicWorld* world,
                                                 const model::Topic* topic) {
  const auto id = Identity();
  const auto player = RequirePlayer();
  auto e = NewEventWith(GetEventName(type), id);
  auto& p = e.Properties;
  p.Set("timeCalled", TelemetryTimeNow());
  p.Set("groupId", player.groupName);
  p.Set("experienceName", player.title);
  p.Set("experienceId", player.CurrentExperienceId);
  p.Set("lang", player.language);
  p.Set("launchId", player.CurrentLaunchId);
  const int k = static_cast<int>(type);
  // The creation types are found by numeric range, so this depends on the order of
  // EditorEventType: a member inserted between the bounds is treated as a creation, and one moved
  // outside is not.
  const bool creation = (k >= static_cast<int>(EditorEventType::AddPic360World) && k <= static_cast<int>(EditorEventType::AddVoidWorld)) ||
                        (k >= static_cast<int>(EditorEventType::AddAudioTopic) && k <= static_cast<int>(EditorEventType::AddVideoTopic));
  // A type in neither group sends only the common properties, and a world or topic passed with it
  // is ignored.
  const bool change = type == EditorEventType::Update || type == EditorEventType::UpdateMedia ||
                      type == EditorEventType::Select || type == EditorEventType::MoveTagPosition ||
                      type == EditorEventType::MoveTagRotation || type == EditorEventType::MoveTagScale ||
                      type == EditorEventType::DeleteTopicAttempt;
  if (creation) {
    if (world) p.Set("worldId", world->Id);
    if (topic) p.Set("topicId", topic->Id);
  } else if (change) {
    if (world) {
      p.Set("worldId", world->Id);
      // Only change events carry the world and topic types; creation events send the ids alone.
      p.Set("worldType", NameOr(WorldTypeName(world->Type), world->Type));
    }
    if (topic) {
      p.Set("topicId", topic->Id);
      p.Set("topicType", NameOr(TopicTypeName(topic->Type), topic->Type));
    }
  }
  return e;
}

void InsightsManager::EditorEvent(EditorEventType type, const model::TopicWorld* world, const model::Topic* topic) noexcept {
  TelemetrySafetyHelper::SafeExecute([&] {
    auto e = BuildEditorEvent(type, world, topic);
    Track(e, "Telemetry event: ");
  });
}

// Takes effect from the next event; one being built keeps the identity or callback copy it already
// has. The source runs on whichever thread builds an event, so it must be fit for that thread.
void InsightsManager::SetIdentitySource(std::function<InsightsIdentity()> source) {
  std::lock_guard lock(g_m);
  g_identity = std::move(source);
}

void InsightsManager::SetPlayerSource(std::function<std::optional<InsightsPlayerContext>()> source) {
  std::lock_guard lock(g_m);
  g_player = std::move(source);
}

// Afterwards events get the default identity, and builders that need a player throw until a source
// is installed again.
void InsightsManager::Reset() {
  std::lock_guard lock(g_m);
  g_identity = {};
  g_player = {};
}

void InsightsManager::InstallAsUsageSink() noexcept {
  app::UsageReport::Install([](app::SignInActivity activity, const std::optional<std::string>& text) noexcept {
    // Login and LoginCode map to their own types and any other activity is reported as Logout, so
    // a new SignInActivity needs a branch here.
    const UIEventType type = activity == app::SignInActivity::Login       ? UIEventType::Login
                             : activity == app::SignInActivity::LoginCode ? UIEventType::LoginCode
                                                                          : UIEventType::Logout;
    UIEvent(type, text);
  });
}

}  // namespace telemetry
