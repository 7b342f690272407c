#pragma once
// The main component: the launch sequence, the per-frame loop, the application state with its
// pages and back navigation, the online status, and the signed-in user and device manager.
//
// Launch: at creation the settings are loaded; at start the databases are opened, the component
// registers itself, the cameras and GUI canvas are prepared, the state becomes Loading (shown by
// the first frame), the device-information push is registered, the exit request of the control
// bus is listened to and the device manager is created. The first frame begins the one-time
// initialisation (AppAndConfigInitialization), which ends with AppLoaded set.
//
// Each frame a new frame routine runs: a pending state change shows its page, the first frame
// begins the initialisation, the back input runs the back navigation, and the scene-switch input
// moves to the next reachable world. A routine that waits (for the initialisation, a page or the
// back navigation) does not hold up later frames, whose routines run their own steps.
//
// A step of the initialisation that fails is reported and the next steps still run, so the
// application always ends the initialisation with AppLoaded set and a page shown.
//
// Main thread only, except IsOnline (any thread).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ScheduleTaskManager.h"
#include "common/ApplicationState.h"
#include "common/IdentityType.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Task.h"

namespace engine {
class SceneObject;
class Transform;
}  // namespace engine
namespace devices {
class GazeStatusHandler;
}
namespace identity {
class DeviceManager;
class RefreshAccessTokenScheduler;
class UserIdentity;
class CodeFormScript;
}  // namespace identity
namespace player {
class ExperienceControlMessageBus;
class ExperienceScript;
class RecordingTimer;
}  // namespace player
namespace content {
class Databases;
}
namespace model {
class ExperienceEssentials;
}

namespace app {

class ConnectionStateMessageBus;
class GUICanvas;
class LaunchServices;
class Loading;
class MainScriptShell;
class MobileBackButton;

class MainScript : public engine::Component {
 public:
  // services: the launch's calls of the other subsystems (the real ones when null).
  explicit MainScript(std::shared_ptr<LaunchServices> services = nullptr);
  ~MainScript() override;

  // --- The application state (one per process) --------------------------------------------
  // The process's state lives in common/ApplicationState.h (AppState), where the layers below
  // ask for a state; these are the same values.
  static ApplicationState State() { return AppState::state; }
  // A different value marks a change that the next frame shows; the same value does nothing.
  static void set_State(ApplicationState state);
  static ApplicationState& appState;
  static bool& ShouldChangeState;
  static std::optional<std::string>& AppVersion;
  // The state is Experience or ExperienceVR and the experience component reports its start.
  static bool InExperience();
  // Back to Group with no pending change (tests).
  static void ResetStatics();

  // --- Set up with the scene -----------------------------------------------------------------
  ApplicationState MainApplicationState = ApplicationState::Landing;
  std::vector<std::string> NeededPermissions;
  bool LogState = false;
  std::shared_ptr<player::ExperienceControlMessageBus> ExperienceControlMessageBus;
  std::shared_ptr<app::ConnectionStateMessageBus> ConnectionStateMessageBus;
  std::shared_ptr<devices::GazeStatusHandler> GazeStatusHandler;
  engine::Handle<identity::RefreshAccessTokenScheduler> RefreshAccessTokenScheduler;
  engine::Handle<player::ExperienceScript> PlayExperienceScript;
  // The in-headset editor's experience component (derived from the player's); none when the
  // editor is not part of the build. The shell makes it Config::experienceScript while editing.
  engine::Handle<player::ExperienceScript> EditExperienceScript;
  engine::Handle<engine::SceneObject> OVRCamera, OVRCenterCamera, WaveCamera, WaveCenterCamera, PicoCamera,
      PicoCenterCamera;
  engine::Handle<engine::SceneObject> GUICanvas;
  engine::Handle<engine::SceneObject> EventSystem, PicoEventSystem;
  std::string LoginPrefab = "Gui/Prefabs/Login";
  std::string CodePrefab = "Gui/Prefabs/Code";
  std::string MyWorkspacesPagePrefab = "Gui/Prefabs/MyWorkspaces";
  std::string LandingPrefab = "Gui/Prefabs/Landing";
  std::string DevicePrefab = "Gui/Prefabs/DeviceRegister";
  std::string MyExperiencePagePrefab = "Gui/Prefabs/Home";
  engine::Handle<engine::SceneObject> VRButton, MobileVRButton;
  engine::Handle<app::MobileBackButton> MobileBackButton;
  engine::Handle<engine::SceneObject> bottomGO, SkyPic;
  // The "No VR device found" label, shown while displayVrError.
  engine::Handle<engine::SceneObject> VRErrorLabel;
  // The recording display of microphone tags, under the centre camera (made at start when the
  // scene has none).
  engine::Handle<player::RecordingTimer> Timer;

  // --- Set by the code ---------------------------------------------------------------------
  std::shared_ptr<identity::UserIdentity> CurrentUser;
  std::unique_ptr<identity::DeviceManager> DeviceManager;
  app::ScheduleTaskManager ScheduleTaskManager;
  std::shared_ptr<content::Databases> Databases;
  bool LaunchedWithExperienceCode = false;

 private:
  // The type of the code launch whose document comes next (LaunchExperience with a document
  // takes it and resets it; a launch by id is a menu launch).
  // (the player's LaunchTypeEnum value: 0 Menu, 1 Code, 2 xAPICode).
  int pendingLaunchType_ = 0;

 public:
  bool sampleLaunched = false;
  std::string LoadingPrefab, LoadErrorPrefab, PermissionErrorPrefab, SettingsPrefab;
  bool GUIOn = false;
  bool AppLoaded = false;
  bool appLoading = false;
  engine::Handle<engine::SceneObject> homeElement;
  bool displayVrError = false;
  bool TryExit = false;
  std::optional<identity::IdentityType> SelectedWorkspaceOwner;
  engine::Handle<engine::SceneObject> WaveController, PicoMainController;

  // --- Read-only properties -----------------------------------------------------------------
  engine::SceneObject* Camera() const;
  engine::SceneObject* CenterCamera() const;
  // Where pages go: the child "PageContent" of the child "Content" of the GUI canvas.
  engine::Transform* GUICanvasContent() const;
  // Whether the UI event system takes input; the back input is ignored while it is off.
  bool IsUIEnabled() const;
  void set_IsUIEnabled(bool enabled);
  bool IsOnline() const;

  // --- Engine callbacks ----------------------------------------------------------------------
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  // The window closes: an experience being played closes its session (its close event, the
  // xAPI completed statement and the heat map of the current world are tracked now).
  void OnApplicationQuit();

  // --- Pages (see ApplicationState for which state shows which) --------------------------------
  engine::SceneObject* DisplayGUIPrefab(const std::string& templatePath);
  engine::Transform* DisplayGUI();
  void RemoveGUI();
  // Shows a new loading page and returns its component.
  Loading* GetLoadingComponent();
  void PermError();
  // The launch-error page: the state becomes LaunchError and the page shows the error's message
  // and, when there is one, its detail; its back button leaves the experience.
  void DisplayError(const std::string& message, const std::string& moreInformation);
  engine::SceneObject* InstantiateHome();

  engine::Task<void> ChangeState();
  void ShowGroup();
  void ApplyGroupSelection(const std::optional<std::string>& groupKey,
                           std::optional<identity::IdentityType> identityType);
  void ShowHome();
  engine::Task<void> ShowSamples();
  void ShowLanding();
  // Runs on its own: callers do not wait for it.
  void ShowMainState(std::optional<std::string> errorMessage);
  void ShowLogin();
  identity::CodeFormScript* ShowCode();
  void ShowSettings();
  void ShowDeviceRegister();
  void BackToGroups();

  // --- Back navigation ---------------------------------------------------------------------
  engine::Task<void> GoBack();

  // --- Experiences -------------------------------------------------------------------------
  // Hands the experience to the player component and switches to the Experience state.
  void LaunchExperience(const std::string& id, const std::string& lang, bool cardboardModeActivated);
  // A document fetched already (access-code launch).
  void LaunchExperience(std::shared_ptr<model::ExperienceEssentials> expData, const std::string& lang);
  // Edits an experience: the editor's component takes the player's place and launches it through
  // the normal launch path, without the cardboard mode. Needs a signed-in user.
  void EditExperience(const std::string& id, const std::string& lang);
  // Takes the running experience down without choosing the next state.
  void DestroyExperience();
  void ShowBackground();
  engine::Task<void> ExitExperienceAsync();
  engine::Task<void> AutoLogBackAfterCodeAsync();

  // --- Online status -----------------------------------------------------------------------
  void UpdateOnlineStatus();

  // The "No VR device found" label for the given time.
  engine::Routine DisplayVRError(float seconds);

  // --- VR switch -----------------------------------------------------------------------------
  // Begins the switch into VR (the VR button's action); the state becomes ExperienceVR once the
  // headset runs, or stays and shows "No VR device found" for 2 s.
  void EnterVR();
  engine::Routine EnterVRRoutine();
  // Back to the flat view of the experience (the back input in ExperienceVR).
  engine::Routine ExitVRRoutine();

  // Scene switching: the index of the world after currentWorld (wrapping, each visited once)
  // that isReachable accepts, or -1. A current world not in the list starts the search at 0.
  static int NextReachableWorldIndex(const std::vector<std::string>& worldIds, const std::string& currentWorld,
                                     const std::function<bool(const std::string&)>& isReachable);

  // The one-time initialisation of the first frame.
  engine::Task<void> AppAndConfigInitialization();

 private:
  engine::Task<void> FrameRoutine();
  engine::Task<void> ExitExperienceFromRequest();
  engine::Task<void> ShowMainStateAsync(std::optional<std::string> errorMessage);
  engine::Routine TwoStepExitRoutine();
  engine::Routine OnlineStatusPolling();
  void LoadSettings();
  void InitializeCameraAndGui();
  engine::SceneObject* FindPage(const std::string& tag) const;
  app::GUICanvas* Canvas() const;
  // Runs one step of the initialisation; a failure is reported and the launch goes on.
  bool RunInitStep(const char* step, const std::function<void()>& fn);
  void ReportInitFailure(const char* step, std::exception_ptr error);

  std::shared_ptr<LaunchServices> services_;
  // What the layers below see of this component; installed at start (common/Shell.h).
  std::unique_ptr<MainScriptShell> shell_;
  engine::ScopedSubscription exitRequest_;
  engine::ScopedSubscription connectionUp_, connectionDown_;
  bool wasOnline_ = false;
  // What the identity services tell the shell (signed-in user, sign-out, pages).
  void SubscribeToIdentity();
  void UnsubscribeFromIdentity();
  std::vector<engine::ScopedSubscription> identitySubscriptions_;
  bool uiEnabled_ = true;
};

}  // namespace app
