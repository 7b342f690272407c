#pragma once
// The one place where actions become named telemetry events: a family prefix and a kind name,
// the default properties, the context of the experience being played and the kind's own
// properties. Every public builder runs inside TelemetrySafetyHelper::SafeExecute: nothing
// raises into the caller, and a failure becomes exception telemetry.
//
// Where the builders read from: an identity source (any thread: ids, versions, gaze and the
// selected workspace) and a player source (main thread: the player component's state, none
// before the first frame). The application installs both.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/BaseTelemetry.h"

namespace model {
class Topic;
class TopicWorld;
}  // namespace model
namespace content {
struct ExperienceMetadataLanguages;
}

namespace telemetry {

// Who and what device, read for every item (also on pool threads for exception telemetry).
struct InsightsIdentity {
  std::string appVersion;
  std::string deviceModel;
  std::string deviceId;  // the device's unique identifier
  std::optional<std::string> userId;
  std::optional<std::string> parentOrganizationId;
  std::optional<std::string> authenticatedDeviceId;
  std::optional<std::string> authenticatedDeviceParentOrganizationId;
  bool gazeModeAvailable = false;
  bool gazeEnabled = false;  // false when there is no gaze handler
  std::optional<std::string> selectedWorkspaceId;
};

// The player component's state, when there is a player.
struct InsightsPlayerContext {
  bool hasDocument = false;  // the current experience document
  std::optional<std::string> groupName;
  std::optional<std::string> title;
  std::optional<std::string> programName;
  std::optional<std::string> registrationMode;  // member name of the document's RegistrationMode
  std::optional<std::string> CurrentExperienceId;
  std::optional<std::string> CurrentLaunchId;
  std::optional<std::string> language;
  std::optional<std::string> CurrentWorld;
  std::optional<std::string> LastWorld;
  int WorldStep = 0;
  std::string launchType = "Menu";  // Menu, Code or xAPICode
  // What the xAPI result needs of the document and the launch.
  int starableCount = 0;
  int starSuccessThreshold = 0;
  bool finalSceneRequired = false;
  std::optional<std::chrono::system_clock::time_point> startDate;
};

class InsightsManager {
 public:
  // Playback events, "Launch_".
  enum class DataType {
    WinStar = 0,
    TryRestartClick = 1,
    RestartClick = 2,
    referral = 3,
    EnterVR = 4,
    ExitVR = 5,
    StartExperience = 6,
    TopicClick = 7,
    QcmAnswerClick = 8,
    ChangeWorld = 9,
    Success = 10,
    Failure = 11,
    CloseSession = 12,
    HeatMap = 13,
    DropFail = 14,
    DropSuccess = 15,
    StartPushingAudio = 16,
    DurationUpdate = 17,
    RegisterV2 = 18,
  };

  // Interface events, "UnityUI_".
  enum class UIEventType {
    AppLaunch = 0,
    TryLogin = 1,
    TrySSOLogin = 2,
    Login = 3,
    LoginCode = 4,
    LoginFailed = 5,
    Logout = 6,
    OpenSampleHome = 7,
    OpenDownloadPage = 8,
    LaunchSample = 9,
    RefreshSample = 10,
    LaunchExperience = 11,
    DeleteExperience = 12,
    GroupChosen = 13,
    SettingsOpen = 14,
    SettingsValidate = 15,
    RefreshList = 16,
    BackExperience = 17,
    BackLoading = 18,
    EnableGazeMode = 19,
    DisableGazeMode = 20,
  };

  // Download events, "Download_".
  enum class DownloadEventType {
    Success = 0,
    Failure = 1,
    Cancellation = 2,
    Delete = 3,
    Start = 4,
    AlreadyDownloaded = 5,
    NoSpaceLeft = 6,
    LaunchingOfflineError = 7,
    FileRetrySuccess = 8,
    FileRetryFailure = 9,
    IncorrectFileSize = 10,
  };

  // Editor events, "Medium_".
  enum class EditorEventType {
    OpenEditor = 0,
    Push = 1,
    Update = 2,
    UpdateMedia = 3,
    Select = 4,
    AddPic360World = 5,
    AddVideo360World = 6,
    AddVoidWorld = 7,
    DeleteWorldAttempt = 8,
    AddAudioTopic = 9,
    AddDoorTopic = 10,
    AddInfoTopic = 11,
    AddMarkerTopic = 12,
    AddMicTopic = 13,
    Add3DObjectTopic = 14,
    AddPicTopic = 15,
    AddQuizTopic = 16,
    AddSlideTopic = 17,
    AddSpecialTopic = 18,
    AddTextTopic = 19,
    AddVideoTopic = 20,
    MoveTagPosition = 21,
    MoveTagRotation = 22,
    MoveTagScale = 23,
    DeleteTopicAttempt = 24,
  };

  // What the downloader passes; zero or none where the kind does not use it.
  struct DownloadEventArgs {
    std::optional<std::string> workspaceId;
    std::optional<std::string> downloadSessionId;
    std::int64_t downloadedSizeInBytes = 0;
    std::int32_t mediaCount = 0;
    std::int64_t alreadyDownloadedSizeInBytes = 0;
    std::int32_t alreadyDownloadedMediaCount = 0;
    std::int64_t expectedDownloadSizeInBytes = 0;
    double downloadTimeInSec = 0;
    std::int32_t expectedMediaCount = 0;
    std::optional<std::string> errorMessage;
    std::optional<std::string> filePath;
    std::int32_t numberRetry = 0;
    std::optional<std::string> fileId;
    std::int64_t expectedFileSizeInKb = 0;
    std::int64_t fileSizeInKb = 0;
    std::optional<std::string> experienceId;
    std::optional<std::string> resourceType;
  };

  // One cell of a gaze heat map, written into the event as a JSON array.
  struct GridHeatCoord {
    int x = 0;
    int y = 0;
    int value = 0;
  };
  static constexpr int HeatMapSampling = 15;

  // The prefix and member name; a value outside its enumeration gives its decimal digits.
  static std::string GetEventName(DataType type);
  static std::string GetEventName(UIEventType type);
  static std::string GetEventName(DownloadEventType type);
  static std::string GetEventName(EditorEventType type);
  // The member name alone (UIEventType, as before).
  static const char* Name(UIEventType type);

  static void LaunchEvent(DataType type, const model::Topic* topic = nullptr, std::optional<int> answerIndex = std::nullopt,
                          const std::optional<std::string>& group = std::nullopt,
                          const std::optional<std::string>& experienceName = std::nullopt,
                          const std::optional<std::string>& experienceId = std::nullopt,
                          const std::optional<std::string>& lang = std::nullopt,
                          const std::optional<std::string>& launchId = std::nullopt,
                          const std::optional<std::string>& data = std::nullopt,
                          const std::optional<std::string>& registrationData = std::nullopt) noexcept;
  static void UIEvent(UIEventType type, const std::optional<std::string>& loginText = std::nullopt) noexcept;
  // Makes UIEvent the sink of the common entry point (app::UsageReport) through which the
  // identity services count sign-in steps. Start-up (main.cpp) and the test main call it.
  static void InstallAsUsageSink() noexcept;
  static void DownloadEvent(DownloadEventType type, const DownloadEventArgs& args) noexcept;
  static void SendDownloadDeleteEvent(const content::ExperienceMetadataLanguages& experience) noexcept;
  static void SendHeatMap(const std::vector<GridHeatCoord>& cells, const std::optional<std::string>& group,
                          const std::optional<std::string>& experienceName, const std::optional<std::string>& experienceId,
                          const std::optional<std::string>& launchId, const std::optional<std::string>& worldId) noexcept;
  static void EditorEvent(EditorEventType type, const model::TopicWorld* world = nullptr,
                          const model::Topic* topic = nullptr) noexcept;

  // The item's ids and the default properties; nothing tracked.
  static EventTelemetry NewEvent(const std::string& name);
  static ExceptionTelemetry NewExceptionTelemetry(const std::exception& e);

  // Where the context comes from. The identity source may be called from any thread.
  static void SetIdentitySource(std::function<InsightsIdentity()> source);
  static void SetPlayerSource(std::function<std::optional<InsightsPlayerContext>()> source);
  // The installed player source's answer; none without a source or a player.
  static std::optional<InsightsPlayerContext> CurrentPlayer();
  static void Reset();

  // The builders without the safety wrapper and without tracking (tests read what they build).
  static EventTelemetry BuildLaunchEvent(DataType type, const model::Topic* topic, std::optional<int> answerIndex,
                                         const std::optional<std::string>& group,
                                         const std::optional<std::string>& experienceName,
                                         const std::optional<std::string>& experienceId,
                                         const std::optional<std::string>& lang,
                                         const std::optional<std::string>& launchId,
                                         const std::optional<std::string>& data,
                                         const std::optional<std::string>& registrationData);
  static EventTelemetry BuildUIEvent(UIEventType type, const std::optional<std::string>& loginText);
  static EventTelemetry BuildDownloadEvent(DownloadEventType type, const DownloadEventArgs& args);
  static EventTelemetry BuildHeatMap(const std::vector<GridHeatCoord>& cells, const std::optional<std::string>& group,
                                     const std::optional<std::string>& experienceName,
                                     const std::optional<std::string>& experienceId,
                                     const std::optional<std::string>& launchId,
                                     const std::optional<std::string>& worldId);
  static EventTelemetry BuildEditorEvent(EditorEventType type, const model::TopicWorld* world, const model::Topic* topic);
};

}  // namespace telemetry
