/*
 * Runs the application's shell: one shared state value decides which page stands on the GUI
 * canvas. Update starts FrameRoutine every frame; it acts on a pending state change through
 * ChangeState, runs the launch steps once, and handles the back button and world switching.
 * Buttons, identity events and exit requests mostly just set a state and leave the page to a later
 * frame, while a few methods place their page at once and write the state directly. Launching
 * hands the experience to the current player component, and leaving it restores the shell's
 * objects before the next page is chosen.
 */
#include "app/MainScript.h"

#include <chrono>
#include <exception>
#include <utility>

#include "app/GUICanvas.h"
#include "app/LaunchServices.h"
#include "app/MainScriptShell.h"
#include "app/MobileBackButton.h"
#include "app/PopUpManager.h"
#include "app/pages/Home.h"
#include "app/pages/Loading.h"
#include "app/pages/MyWorkspacesPageScript.h"
#include "common/Config.h"
#include "common/Shell.h"
#include "common/Strings.h"
#include "content/db/Databases.h"
#include "content/db/ExperienceLanguageTable.h"
#include "content/db/Queries.h"
#include "content/db/Statics.h"
#include "content/download/ExperienceSamples.h"
#include "content/storage/ObfuscationHelper.h"
#include "content/storage/SPrefs.h"
#include "devices/CameraScript.h"
#include "devices/DeviceSettings.h"
#include "devices/GazeStatusHandler.h"
#include "devices/PicoTooltipsHelper.h"
#include "engine/platform/ShownPage.h"
#include "engine/core/Async.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/localization/Localization.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/xr/XR.h"
#include "identity/AuthenticationHelper.h"
#include "identity/CodeFormScript.h"
#include "identity/DeviceManager.h"
#include "identity/DeviceRegisterScript.h"
#include "identity/Identity.h"
#include "identity/IdentityEvents.h"
#include "identity/IdentityHelper.h"
#include "identity/PushDeviceInformationScheduler.h"
#include "identity/RefreshAccessTokenScheduler.h"
#include "identity/UserTokenRefreshScript.h"
#include "identity/net/ConnectionStateMessageBus.h"
#include "model/ExperienceEssentials.h"
#include "player/ExperienceControlMessageBus.h"
#include "player/ExperienceScript.h"
#include "player/objects/GrabHandler.h"
#include "player/tags/RecordingTimer.h"
#include "telemetry/ErrorManager.h"
#include "telemetry/InsightsManager.h"
#include "telemetry/TelemetryClient.h"

namespace app {

namespace {

// The scene tags of the pages; RemoveGUI takes down exactly these.
const char* const kPageTags[] = {"Login Page",   "Group Selection Page", "Home Page",
                                 "Downloading Page", "Settings Page",    "Loading Page",
                                 "Landing Page", "DeviceRegistration",   "Code Page"};

// Compares whole tags. A new page template needs its root tag in kPageTags, or RemoveGUI leaves
// the old page standing beneath the next one.
bool IsPageTag(const std::string& tag) {
  for (const char* t : kPageTags)
    if (tag == t) return true;
  return false;
}

bool IsMobileProfile(devices::DeviceSettings& profile) {
  return profile.IsMobile();
}

// A device that can show VR: the Windows desktop, a phone, or a present XR device.
bool VRDeviceConnected() {
  // Tests the platform only; no headset is asked. Whether a device really loads shows in
  // EnterVRRoutine, which compares the loaded name with the wanted one.
  auto& profile = devices::DeviceSettings::Current();
  return profile.IsWindows() || profile.IsMobile();
}

// Frame routines started from Update live on in the engine's task list; dropping the handle here
// is intended: a failure is reported when the task ends.
void Detach(engine::Task<void> task) { (void)task; }

}  // namespace

// These are references to AppState's own storage. Writing through appState changes the shared
// state at once without going through AppState::Set, which the page methods below use when their
// page is already in place.
ApplicationState& MainScript::appState = AppState::state;
bool& MainScript::ShouldChangeState = AppState::shouldChange;
std::optional<std::string>& MainScript::AppVersion = AppState::appVersion;

void MainScript::set_State(ApplicationState state) { AppState::Set(state); }

bool MainScript::InExperience() { return Config::InExperience(); }

void MainScript::ResetStatics() { AppState::Reset(); }

// A null argument is replaced by a default LaunchServices, so the code below can call services_
// without testing it. The shell gets its reference while this object is still being constructed.
MainScript::MainScript(std::shared_ptr<LaunchServices> services)
    : ScheduleTaskManager(this),
      services_(services ? std::move(services) : std::make_shared<LaunchServices>()),
      shell_(std::make_unique<MainScriptShell>(*this)) {}

// Defined here because MainScriptShell is a complete type in this file, which deleting shell_
// requires.
MainScript::~MainScript() = default;

// --- Properties -------------------------------------------------------------------------------

engine::SceneObject* MainScript::Camera() const {
  // The profile chooses among the three rigs. MainScene::Build fills in only the OVR one, so the
  // other two handles can be empty.
  return devices::DeviceSettings::Current().ChooseCameraRig(OVRCamera.get(), PicoCamera.get(), WaveCamera.get());
}

engine::SceneObject* MainScript::CenterCamera() const {
  return devices::DeviceSettings::Current().ChooseCameraRig(OVRCenterCamera.get(), PicoCenterCamera.get(),
                                                            WaveCenterCamera.get());
}

// Finds the parent for pages by name: canvas, then "Content", then "PageContent". The names must
// match those given in MainScene::Build; if a step finds nothing the result is null.
engine::Transform* MainScript::GUICanvasContent() const {
  engine::SceneObject* canvas = GUICanvas.get();
  if (!canvas) return nullptr;
  for (engine::Transform* content : canvas->transform().children()) {
    if (content->sceneObject()->name != "Content") continue;
    for (engine::Transform* page : content->children())
      if (page->sceneObject()->name == "PageContent") return page;
  }
  return nullptr;
}

// The event system's own flag is the answer where there is one; the stored copy only serves while
// no event system exists.
bool MainScript::IsUIEnabled() const {
  if (engine::SceneObject* object = EventSystem.get())
    if (auto* events = object->GetComponent<engine::EventSystem>()) return events->enabled();
  return uiEnabled_;
}

void MainScript::set_IsUIEnabled(bool enabled) {
  // Kept even when no event system can take the value, so that IsUIEnabled still reports the last
  // request.
  uiEnabled_ = enabled;
  if (engine::SceneObject* object = EventSystem.get())
    if (auto* events = object->GetComponent<engine::EventSystem>()) events->set_enabled(enabled);
}

// Without a connection bus the application counts as offline.
bool MainScript::IsOnline() const { return ConnectionStateMessageBus && ConnectionStateMessageBus->IsConnectionUp(); }

app::GUICanvas* MainScript::Canvas() const {
  engine::SceneObject* canvas = GUICanvas.get();
  return canvas ? canvas->GetComponent<app::GUICanvas>() : nullptr;
}

// --- Creation and start -------------------------------------------------------------------------

void MainScript::Awake() {
  // Pool tasks read the device profile; it is detected here, on the main thread, first.
  devices::DeviceSettings::Prepare();
  LoadSettings();
  SubscribeToIdentity();
}

void MainScript::LoadSettings() {
  // The stored settings, or the defaults (a file that does not parse is set aside); an empty
  // host becomes the production one and scene switching is off.
  Config::set_settings(services_->LoadSettings());

  // The stored interface language, once the localization service is ready.
  if (!engine::Localization::IsInitialized()) engine::Localization::Initialize();
  // A stored code that matches none of the available locales changes nothing: the locale selected
  // so far stays.
  if (auto settings = Config::settings(); settings && settings->LocaleCode) {
    for (const auto& locale : engine::Localization::AvailableLocales())
      if (locale.code == *settings->LocaleCode) {
        engine::Localization::SetSelectedLocale(locale.code);
        break;
      }
  }
}

void MainScript::Start() {
  // 1. The databases. Without them the catalogue is empty, but the pages still work.
  try {
    // The handle is set only after the initialisation succeeded. While it is null, ShowHome shows
    // an empty list and ShowSamples skips its list.
    services_->InitializeDatabases();
    Databases = content::Databases::Current();
  } catch (...) {
    telemetry::ErrorManager::Report(std::current_exception(), std::string("Could not open the databases"));
  }
  // 2.
  Config::mainScript = this;
  // One shell object fills all three roles, so it must live until OnDestroy has called
  // Shell::Uninstall.
  Shell::Install(*this, shell_.get(), shell_.get(), shell_.get());
  services_->ConnectSubsystems();
  // The lambda holds its own copy of the bus rather than this component, and answers offline when
  // there is none.
  telemetry::ErrorManager::SetOnlineCheck([bus = ConnectionStateMessageBus] { return bus && bus->IsConnectionUp(); });
  // Back online (the first check of a run included): what telemetry stored goes now, not at the
  // next 30 s pass.
  if (ConnectionStateMessageBus)
    connectionUp_ = ConnectionStateMessageBus->OnConnectionUp.Subscribe([this] {
      // The event may fire again while the connection is already up; only the step from offline to
      // online sends the stored telemetry.
      if (wasOnline_) return;
      wasOnline_ = true;
      telemetry::TelemetryClient::SendStoredNow();
    });
  if (ConnectionStateMessageBus)
    connectionDown_ = ConnectionStateMessageBus->OnConnectionDown.Subscribe([this] { wasOnline_ = false; });
  // 3. The click-to-grab handler of 3D models.
  if (!sceneObject()->GetComponent<player::GrabHandler>()) sceneObject()->AddComponent<player::GrabHandler>();
  // Must come before the first page is shown: it sets LoadingPrefab, which ChangeState needs for
  // the Loading state set below.
  InitializeCameraAndGui();
  // 4. The system's proxy gets no credentials of this process: a proxy only ever receives the
  // credentials configured for it (see the HTTP helpers).
  // 5. The initial state is Group, so the first frame shows the loading page.
  set_State(ApplicationState::Loading);
  // 6.
  ScheduleTaskManager.RegisterScheduler<identity::PushDeviceInformationScheduler>();
  // 7. An exit request starts the exit and returns at once.
  if (ExperienceControlMessageBus)
    exitRequest_ = ExperienceControlMessageBus->OnExitExperience.Subscribe([this] { Detach(ExitExperienceFromRequest()); });
  // 8.
  {
    // The device manager tells the shell what its device did; it never calls into this component.
    engine::Handle<MainScript> self(this);
    // The callbacks are given by position, so their order must match the fields of the Shell
    // struct: show the main state, start the device reports, stop them. The handle turns each into
    // a no-op once this component is gone.
    identity::DeviceManager::Shell shell{
        [self](std::optional<std::string> m) { if (self) self->ShowMainState(std::move(m)); },
        [self] { if (self) self->ScheduleTaskManager.RegisterOrReplaceScheduler<identity::PushDeviceInformationScheduler>(); },
        [self] { if (self) self->ScheduleTaskManager.DestroyScheduler<identity::PushDeviceInformationScheduler>(); }};
    // Until this line has run DeviceManager is null, and identity events can arrive before it,
    // since Awake already subscribed to them. Code that uses the manager therefore tests it or
    // passes the null on.
    DeviceManager = std::make_unique<identity::DeviceManager>(RefreshAccessTokenScheduler.get(), std::move(shell));
  }
}

void MainScript::InitializeCameraAndGui() {
  auto& profile = devices::DeviceSettings::Current();
  // The default event system is destroyed before the profile's own takes over its handle, so two
  // of them do not handle the same input, and IsUIEnabled then works on the new one.
  if (profile.UsesOwnEventSystem() && PicoEventSystem) {
    if (EventSystem) engine::Destroy(EventSystem.get());
    EventSystem = PicoEventSystem;
  }
  if (auto* e = engine::Engine::Current()) e->targetFrameRate = 60;
  // In VR the GUI canvas is a world-space panel at the profile's depth in front of the user
  // (1320 x 735 units at 0.0075 m each).
  if (profile.IsVR() && GUICanvas) {
    // With the scale below, 1320 by 735 units come to 9.9 by about 5.5 metres.
    if (auto* rect = dynamic_cast<engine::RectTransform*>(&GUICanvas->transform())) rect->set_sizeDelta({1320, 735});
    GUICanvas->transform().set_localScale({0.0075f, 0.0075f, 0.0075f});
    // The offset runs along the world's z axis from where the eye is now. The eye's rotation plays
    // no part, and this method places the panel only once.
    if (engine::SceneObject* eye = CenterCamera())
      GUICanvas->transform().set_position(eye->transform().position() + engine::Vector3(0, 0, profile.UiZOffset()));
    if (auto* canvas = GUICanvas->GetComponent<engine::Canvas>()) {
      canvas->renderMode = engine::RenderMode::WorldSpace;
      canvas->dynamicPixelsPerUnit = 0.95f;
      if (engine::SceneObject* eye = CenterCamera()) canvas->worldCamera = eye->GetComponent<engine::Camera>();
    }
  }
  if (IsMobileProfile(profile)) {
    // On phones the desktop's button goes and the mobile one takes over the handle. That one may
    // be unset, which is why the code below tests VRButton before each use.
    if (VRButton) engine::Destroy(VRButton.get());
    VRButton = MobileVRButton;
  }
  if (!Timer) Timer = player::RecordingTimer::Create(CenterCamera());
  LoadingPrefab = "Gui/Prefabs/Loading";
  LoadErrorPrefab = "Gui/Prefabs/LoadError";
  PermissionErrorPrefab = "Gui/Prefabs/PermissionError";
  SettingsPrefab = "Gui/Prefabs/Settings";
  // A missing template is only logged here. Showing that page later makes DisplayGUIPrefab return
  // null.
  for (const std::string* path : {&LoadingPrefab, &LoadErrorPrefab, &PermissionErrorPrefab, &SettingsPrefab})
    if (!engine::Resources::HasTemplate(*path)) engine::Log::Error("Page template missing: {}", *path);
}

void MainScript::OnApplicationQuit() {
  auto* player = Config::experienceScript.get();
  // There is no player until the launch steps have set Config::experienceScript, so quitting
  // earlier has nothing to close.
  if (!player) return;
  // Coroutines stop first, so none of them goes on with the session whose closing event is sent
  // next.
  player->StopAllCoroutines();
  player->SendCloseSessionEventIfNeeded();
  // Closed once: the teardown that follows sends nothing more for this launch.
  player->CurrentLaunchId.reset();
}

// Undoes what Awake and Start set up. The three subscriptions released first have handlers that
// capture a bare this pointer, so they must not outlive the component.
void MainScript::OnDestroy() {
  exitRequest_.Unsubscribe();
  connectionUp_.Unsubscribe();
  connectionDown_.Unsubscribe();
  UnsubscribeFromIdentity();
  // A failure here is reported and swallowed, so that the global pointers below are still cleared.
  try {
    services_->UnregisterDeepLinks();
  } catch (...) {
    engine::ReportUnhandled(std::current_exception(), "deep-link unregistration");
  }
  // Cleared only while it still names this component; a newer main component that has registered
  // itself keeps its place.
  if (Config::mainScript.get() == this) Config::mainScript.reset();
  Shell::Uninstall(*this);
  telemetry::ErrorManager::SetOnlineCheck({});
}

// --- The frame loop ---------------------------------------------------------------------------

void MainScript::Update() {
  // DisplayVRError only flips the flag; the label follows here, and SetActive is called only when
  // the two differ.
  if (engine::SceneObject* label = VRErrorLabel.get())
    if (label->activeSelf() != displayVrError) label->SetActive(displayVrError);
  // A new routine starts every frame even if an earlier one is still waiting. FrameRoutine
  // therefore updates its flags before each wait, so that overlapping routines do not repeat the
  // same work.
  Detach(FrameRoutine());
  // Scripted input waits on the page by this name; a state not yet acted on is not shown yet.
  if (!ShouldChangeState) engine::ShownPage::Publish(ToString(State()));
}

engine::Task<void> MainScript::FrameRoutine() {
  // Taken before the first wait, because this may be destroyed while the routine is suspended.
  // After each co_await the record tells whether members may still be touched; any new wait in
  // this class needs the same check.
  const auto life = this->life();
  if (LogState) {
    engine::Log::Info("Application state: {}", ToString(State()));
    LogState = false;
  }
  // Cleared before the page is shown: a change made meanwhile is shown by a later frame.
  if (ShouldChangeState) {
    ShouldChangeState = false;
    // The rest of this routine waits until the page is up, so the launch steps begin after the
    // loading page has been handled.
    co_await ChangeState();
    if (!life->alive) co_return;
  }
  if (!AppLoaded && !appLoading) {
    // Set before the wait: AppLoaded turns true only at the end of the launch, and without this
    // flag each frame until then would start the launch steps again.
    appLoading = true;
    co_await AppAndConfigInitialization();
    if (!life->alive) co_return;
  }
  auto& profile = devices::DeviceSettings::Current();
  if (profile.UsesPicoTooltips())
    devices::PicoTooltipsHelper::UpdatePicoControllerTooltips(State());
  // The pop-up test keeps a press meant for a pop-up from also leaving the page beneath it, and a
  // locked interface blocks back navigation as well.
  if (profile.Controls().GetBackButtonDown(true) && !PopUpManager::IsAPopUpActive() && IsUIEnabled()) {
    co_await GoBack();
    if (!life->alive) co_return;
  }
  auto settings = Config::settings();
  // Scene switching acts inside a running experience only (the player then changes to the
  // world NextReachableWorldIndex gives).
  if (settings && settings->CanSwitchScenes && MainScript::InExperience() && profile.ShouldSwitchScene())
    if (auto* player = Config::experienceScript.get()) player->SwitchToNextWorld();
}

int MainScript::NextReachableWorldIndex(const std::vector<std::string>& worldIds, const std::string& currentWorld,
                                        const std::function<bool(const std::string&)>& isReachable) {
  return player::ExperienceScript::NextReachableWorldIndex(worldIds, currentWorld, isReachable);
}

// --- First-frame initialisation -------------------------------------------------------------

void MainScript::ReportInitFailure(const char* step, std::exception_ptr error) {
  telemetry::ErrorManager::Report(error, std::string("Launch step failed: ") + step);
}

// Turns an exception of any type into a report under the step's name, so one failed step does not
// stop the launch. It suits synchronous steps only; those that wait have their own try blocks,
// since a plain function cannot co_await.
bool MainScript::RunInitStep(const char* step, const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (...) {
    ReportInitFailure(step, std::current_exception());
    return false;
  }
}

// Runs the launch steps once, in a fixed order: quick synchronous setup, the XR device, data
// migration and unpacking, the first connection answer, the stored device, the sign-in, and
// telemetry. A failed step is reported and the next still runs, but the routine ends as soon as
// the component is gone.
engine::Task<void> MainScript::AppAndConfigInitialization() {
  const auto life = this->life();
  auto& profile = devices::DeviceSettings::Current();
  const bool mobile = IsMobileProfile(profile);

  RunInitStep("eye texture", [&] { services_->SetEyeTextureResolutionScale(2.0f); });
  RunInitStep("launch event", [&] { services_->SendUIEvent(telemetry::InsightsManager::UIEventType::AppLaunch); });
  if (profile.ShouldAskPermissions() && !NeededPermissions.empty()) {
    // The permission service's failures are ignored.
    try {
      services_->RequestPermissions(NeededPermissions);
    } catch (const std::exception& e) {
      engine::Log::Warning("Permission request failed: {}", e.what());
    }
  }
  // From here on the player can be reached through Config. Earlier calls that need it, such as
  // LaunchExperience, return without doing anything.
  RunInitStep("experience component", [&] { Config::experienceScript = PlayExperienceScript; });
  RunInitStep("deep links", [&] { services_->RegisterDeepLinks(); });
  if (mobile) RunInitStep("screen orientation", [&] { services_->SetPortraitWithAutoRotation(); });
  RunInitStep("storage folders", [&] { services_->CreateStorageFolders(); });
  // The first check is made at once, because OnlineStatusPolling waits 30 seconds before its own
  // first one. The wait for an answer further down relies on it.
  RunInitStep("online status", [&] {
    UpdateOnlineStatus();
    StartCoroutine(OnlineStatusPolling());
  });
  RunInitStep("sound service", [&] { services_->InitSoundService(); });
  RunInitStep("run in background", [&] { services_->SetRunInBackground(true); });
  if (mobile) RunInitStep("touch input", [&] { services_->SetSimulateMouseWithTouches(false); });
  RunInitStep("connection limit", [&] { services_->SetConnectionLimit(30); });
  // Both belong to a running play. LaunchExperience or ExitVRRoutine brings the button back.
  if (VRButton) VRButton->SetActive(false);
  if (bottomGO) bottomGO->SetActive(false);
  RunInitStep("XR", [&] { services_->EnableXR(profile.IsVR()); });

  // Only a standalone headset loads its device during the launch; on the desktop and on phones
  // EnterVRRoutine does it on request.
  if (profile.IsVR() && profile.IsStandalone()) {
    const std::string wanted = profile.XRDeviceName().value_or("");
    try {
      // If the wanted device is loaded already, the load and its delay are skipped. Otherwise the
      // name is read again after the delay: a match switches XR on, anything else shows the notice
      // for 15 seconds.
      if (services_->LoadedXRDeviceName() != wanted) {
        services_->LoadXRDevice(wanted);
        co_await engine::Delay(500);
        if (!life->alive) co_return;
        if (services_->LoadedXRDeviceName() == wanted) services_->EnableXR(true);
        else StartCoroutine(DisplayVRError(15.0f));
      }
    } catch (...) {
      ReportInitFailure("XR device", std::current_exception());
    }
    // The catch block leads here too, past the check inside the try, so the component's life is
    // tested once more.
    if (!life->alive) co_return;
  }

  try {
    // Comes before the stored device and the sign-in are read, so those steps run after the
    // migration attempt has ended.
    co_await services_->MigrateDataIfNeededAsync();
  } catch (...) {
    ReportInitFailure("data migration", std::current_exception());
  }
  if (!life->alive) co_return;
  try {
    co_await services_->DecompressAssetsIfNeededAsync();
  } catch (...) {
    ReportInitFailure("packaged experiences", std::current_exception());
  }
  if (!life->alive) co_return;
  // The device load and the automatic sign-in act on the online state: the first check answers
  // first (within its own time-out; the bound covers a check that was never started).
  {
    // Each pass of the loop gives up one frame, so the application keeps running meanwhile. An
    // answer after 2 seconds ends the wait in the next frame; without an answer the launch goes on
    // after 10 seconds. The steady clock is not affected by changes of the system time.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ConnectionStateMessageBus && !ConnectionStateMessageBus->HasAnswered() &&
           std::chrono::steady_clock::now() < giveUp) {
      engine::NextFrame next;
      co_await next;
      if (!life->alive) co_return;
    }
  }
  try {
    // The device comes before the sign-in, because the choice of page looks at the access of both
    // the user and the device.
    if (DeviceManager) co_await services_->TryLoadStoredDevice(*DeviceManager);
  } catch (...) {
    ReportInitFailure("stored device", std::current_exception());
  }
  if (!life->alive) co_return;
  bool signInFailed = false;
  try {
    // The returned value is not used here. Only an exception counts as a failure that leaves the
    // page undecided.
    co_await services_->TryAutoLoginAsync(true, false, false);
  } catch (...) {
    signInFailed = true;
    ReportInitFailure("automatic sign-in", std::current_exception());
  }
  if (!life->alive) co_return;
  RunInitStep("telemetry synchronisation", [&] { services_->StartDataSynchronization(); });
  // appLoading stays true, so the launch steps never run twice for one component, even when some
  // of them failed.
  AppLoaded = true;
  // The sign-in decides the page after the loading page; when it failed, nothing did.
  if (signInFailed && State() == ApplicationState::Loading) ShowMainState(std::nullopt);
}

engine::Routine MainScript::OnlineStatusPolling() {
  // The loop has no exit of its own; it runs for as long as its coroutine does.
  for (;;) {
    co_await engine::WaitForSeconds(30.0f);
    UpdateOnlineStatus();
  }
}

engine::Routine MainScript::DisplayVRError(float seconds) {
  displayVrError = true;
  engine::Log::Warning("No VR device found");
  co_await engine::WaitForSeconds(seconds);
  displayVrError = false;
}

// --- VR switch ---------------------------------------------------------------------------------

void MainScript::EnterVR() { StartCoroutine(EnterVRRoutine()); }

// Loads the device, waits a frame and compares names before anything visible changes. Only then
// are the profile, the VR button, XR and the camera switched. The state comes last, so
// ExperienceVR is set only after the whole switch has run.
engine::Routine MainScript::EnterVRRoutine() {
  auto& profile = devices::DeviceSettings::Current();
  const std::string wanted = profile.XRDeviceName().value_or("");
  // A profile without a device name fails here at once, without a load being tried.
  bool ok = VRDeviceConnected() && !wanted.empty();
  if (ok) {
    // The rig faces the way the learner does once the headset drives the eye.
    if (engine::SceneObject* rig = Camera(); rig && !IsMobileProfile(profile))
      rig->transform().set_localRotation(engine::Quaternion::identity());
    services_->LoadXRDevice(wanted);
    co_await engine::NextFrame();
    // Read one frame after the load, since the request alone does not show whether a device came
    // up. An empty or different name counts as failure.
    const std::string loaded = services_->LoadedXRDeviceName();
    ok = !loaded.empty() && loaded == wanted;
  }
  if (!ok) {
    // The failure path takes back what was begun and leaves the application state alone, so the
    // play goes on in the flat view with the notice over it for 2 seconds.
    if (profile.IsWindows()) profile.set_IsVR(false);
    services_->LoadXRDevice("");
    StartCoroutine(DisplayVRError(2.0f));
    co_return;
  }
  telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::EnterVR);
  // Only the desktop's profile is switched to VR here, a second after the device loaded. On phones
  // the camera script makes the switch further down.
  if (profile.IsWindows()) {
    co_await engine::WaitForSeconds(1.0f);
    profile.set_IsVR(true);
  }
  co_await engine::NextFrame();
  if (VRButton) VRButton->SetActive(false);
  if (profile.DisplayBackButton() && MobileBackButton) MobileBackButton->sceneObject()->SetActive(false);
  services_->EnableXR(true);
  if (IsMobileProfile(profile))
    if (engine::SceneObject* eye = CenterCamera())
      if (auto* camera = eye->GetComponent<devices::CameraScript>()) camera->EnterMobileVR();
  // Left in the meantime (the experience ended while the headset came up): the flat view stays.
  if (State() != ApplicationState::Experience) {
    // ExitVRRoutine takes back XR, the desktop profile and the phone camera in one go, so a step
    // added above needs its counterpart there.
    StartCoroutine(ExitVRRoutine());
    co_return;
  }
  // GoBack depends on this state: from ExperienceVR a press returns to the flat view, from
  // Experience it leaves the play.
  set_State(ApplicationState::ExperienceVR);
  engine::Log::Info("Entered VR");
}

// Serves three callers: a back press in VR, the end of an experience, and an entry into VR that
// came too late. It must therefore cope with any current state.
engine::Routine MainScript::ExitVRRoutine() {
  auto& profile = devices::DeviceSettings::Current();
  // Asked before XR is switched off below, since afterwards the answer would always be no. Leaving
  // without XR running sends no event.
  if (engine::XR::enabled()) telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::ExitVR);
  services_->EnableXR(false);
  if (profile.IsWindows()) profile.set_IsVR(false);
  if (IsMobileProfile(profile))
    if (engine::SceneObject* eye = CenterCamera())
      if (auto* camera = eye->GetComponent<devices::CameraScript>()) camera->ExitMobileVR();
  services_->LoadXRDevice("");
  co_await engine::NextFrame();
  // The state is read after the frame's wait. A back press has set Experience by then, so the
  // button returns; when the whole experience was left, the state is a different one and the
  // button stays hidden.
  if (VRButton) VRButton->SetActive(State() == ApplicationState::Experience && VRDeviceConnected());
  if (profile.IsWindows()) profile.set_IsVR(false);
  engine::Log::Info("Left VR: the flat view");
}

void MainScript::UpdateOnlineStatus() {
  // The canvas component starts the check where there is one; otherwise the bus is asked directly,
  // so the status is still refreshed without a canvas.
  if (app::GUICanvas* canvas = Canvas()) canvas->UpdateOnlineStatus();
  else if (ConnectionStateMessageBus) ConnectionStateMessageBus->RequireConnectionStateUpdate();
}

// --- Page placement -------------------------------------------------------------------------

engine::SceneObject* MainScript::FindPage(const std::string& tag) const {
  // Searches the whole scene by tag, not just the page content. Without a running engine there is
  // no page.
  auto* e = engine::Engine::Current();
  return e ? e->scene().FindWithTag(tag) : nullptr;
}

engine::SceneObject* MainScript::DisplayGUIPrefab(const std::string& templatePath) {
  // The old page goes before the new one is made, so at most one page stands at a time. If the
  // template is missing, the canvas is left empty and the result is null; callers that use the
  // page must test for that.
  RemoveGUI();
  engine::Transform* content = DisplayGUI();
  engine::SceneObject* page = engine::Instantiate(templatePath, content);
  if (!page) {
    engine::Log::Error("Page template missing: {}", templatePath);
    return nullptr;
  }
  engine::Log::Info("Page shown: {}", page->tag);
  return page;
}

engine::Transform* MainScript::DisplayGUI() {
  // GUIOn mirrors whether the canvas is active. MainScene::Build hides the canvas, and the first
  // page shown switches it on here.
  if (!GUIOn) {
    GUIOn = true;
    if (GUICanvas) GUICanvas->SetActive(true);
  }
  return GUICanvasContent();
}

void MainScript::RemoveGUI() {
  if (!GUIOn) return;
  if (engine::Transform* content = GUICanvasContent()) {
    // The children are copied first, because destroying pages may change the list being walked.
    // Children without a page tag stay and are merely hidden with the canvas.
    const std::vector<engine::Transform*> children = content->children();
    for (engine::Transform* child : children)
      if (IsPageTag(child->sceneObject()->tag)) engine::Destroy(child->sceneObject());
  }
  if (GUICanvas) GUICanvas->SetActive(false);
  GUIOn = false;
}

Loading* MainScript::GetLoadingComponent() {
  // This replaces the current page by a fresh loading page but leaves the application state as it
  // is.
  engine::SceneObject* page = DisplayGUIPrefab(LoadingPrefab);
  return page ? page->GetComponent<Loading>() : nullptr;
}

void MainScript::PermError() { DisplayGUIPrefab(PermissionErrorPrefab); }

void MainScript::DisplayError(const std::string& message, const std::string& moreInformation) {
  // ChangeState does nothing for LaunchError, so the change set here cannot replace the page that
  // is placed next.
  set_State(ApplicationState::LaunchError);
  engine::SceneObject* page = DisplayGUIPrefab(LoadErrorPrefab);
  if (!page) return;
  // The texts are matched by the names of the page's direct children, "Error" and "Detail". A
  // template that nests or renames them stays blank.
  for (engine::Transform* child : page->transform().children()) {
    auto* text = child->sceneObject()->GetComponent<engine::Text>();
    if (!text) continue;
    if (child->sceneObject()->name == "Error") text->set_text(message);
    else if (child->sceneObject()->name == "Detail") text->set_text(moreInformation);
  }
}

engine::SceneObject* MainScript::InstantiateHome() { return DisplayGUIPrefab(MyExperiencePagePrefab); }

// --- State changes --------------------------------------------------------------------------

engine::Task<void> MainScript::ChangeState() {
  // Read once, because the handlers below may set another state while they run; a later frame then
  // acts on that one.
  const ApplicationState state = State();
  auto& profile = devices::DeviceSettings::Current();
  if (IsMobileProfile(profile)) services_->ApplyScreenOrientation(state);
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when a state is added.
  switch (state) {
    case ApplicationState::Group: ShowGroup(); break;
    case ApplicationState::Home: ShowHome(); break;
    case ApplicationState::Login: ShowLogin(); break;
    case ApplicationState::Samples: co_await ShowSamples(); break;
    case ApplicationState::Settings: ShowSettings(); break;
    case ApplicationState::Loading: DisplayGUIPrefab(LoadingPrefab); break;
    // Landing is checked again rather than shown directly: with access by user or device,
    // ShowMainState goes on to the groups instead.
    case ApplicationState::Landing: ShowMainState(std::nullopt); break;
    case ApplicationState::DeviceRegister: ShowDeviceRegister(); break;
    // The player draws the experience; the error page is already shown; the download queue
    // has no page of its own.
    case ApplicationState::Experience:
    case ApplicationState::ExperienceVR:
    case ApplicationState::DownloadQueue:
    case ApplicationState::LaunchError:
      break;
  }
}

// Has three outcomes: without access the main state is worked out again, a stored workspace leads
// straight to the home page, and only otherwise does the selection page appear.
void MainScript::ShowGroup() {
  sampleLaunched = false;
  if (!identity::IdentityHelper::HasAnyAccess(CurrentUser.get(), DeviceManager.get())) {
    // ShowMainStateAsync calls ShowGroup only when there is access, so this path ends at the
    // landing page and does not go round in circles.
    ShowMainState(std::nullopt);
    return;
  }
  UpdateOnlineStatus();
  // GoBack and BackToGroups call InitSelectedWorkspace before they set Group, because a selection
  // found here sends the user straight back to the home page.
  if (auto selected = identity::SPrefs::GetSelectedWorkspace()) {
    ApplyGroupSelection(selected->WorkspaceId, selected->IdentityType);
    return;
  }
  set_State(ApplicationState::Group);
  engine::SceneObject* page = FindPage("Group Selection Page");
  if (!page) page = DisplayGUIPrefab(MyWorkspacesPagePrefab);
  if (!page) return;
  if (auto* list = page->GetComponent<MyWorkspacesPageScript>()) {
    // Both lists are filled again even when the page was already there. A missing user or device
    // manager is passed on as an empty optional.
    list->DisplayUserWorkspace(CurrentUser ? std::optional(CurrentUser->WorkspaceNames) : std::nullopt);
    list->DisplayDeviceWorkspace(DeviceManager ? DeviceManager->GetWorkspaceNames() : std::nullopt);
  }
}

void MainScript::ApplyGroupSelection(const std::optional<std::string>& groupKey,
                                     std::optional<identity::IdentityType> identityType) {
  // Without a key nothing is stored, yet the state still becomes Home; ShowHome then uses the
  // earlier selection or falls back to ShowGroup. A missing identity type counts as User.
  if (groupKey) {
    identity::SPrefs::SetSelectedWorkspace(*groupKey, identityType.value_or(identity::IdentityType::User));
    telemetry::InsightsManager::UIEvent(telemetry::InsightsManager::UIEventType::GroupChosen);
  }
  // Both values are written directly, so a later frame runs ShowHome even if the state was Home
  // already.
  appState = ApplicationState::Home;
  ShouldChangeState = true;
}

void MainScript::ShowHome() {
  set_State(ApplicationState::Home);
  sampleLaunched = false;
  if (engine::SceneObject* existing = FindPage("Home Page")) {
    // A home page that already stands is kept with its content; its list is not filled again here.
    homeElement = existing;
    return;
  }
  // Stays null when no workspace is stored, when the stored one is no longer accessible, or when
  // the template is missing. Each of these ends in ShowGroup below.
  engine::SceneObject* shown = nullptr;
  if (auto selected = identity::SPrefs::GetSelectedWorkspace()) {
    const auto names = identity::IdentityHelper::GetAllWorkspaceNames(CurrentUser.get(), DeviceManager.get());
    auto it = names.find(selected->WorkspaceId);
    if (it != names.end()) {
      shown = DisplayGUIPrefab(MyExperiencePagePrefab);
      homeElement = shown;
      if (Home* home = shown ? shown->GetComponent<Home>() : nullptr) {
        // A workspace without a name is titled by its id: id "w1" with an empty name gives the
        // title "w1".
        home->set_Title(it->second.empty() ? selected->WorkspaceId : it->second);
        std::vector<content::ExperienceMetadataLanguages> experiences;
        if (Databases) experiences = Statics::Queries().GetExpMetadataLangByWorkspace(selected->WorkspaceId, !IsOnline());
        home->DisplayExperiences(selected->WorkspaceId, experiences, selected->IdentityType);
        home->InitDisplay();
      }
    } else {
      // The stale selection must go before ShowGroup runs. Otherwise ShowGroup would find it and
      // set Home again, and the two would keep sending each other back.
      identity::SPrefs::DeleteKey("SelectedWorkspace");
    }
  }
  if (!shown) ShowGroup();
}

// The first visit takes two passes. With no samples loaded, the first pass switches to the loading
// page, waits for the list and sets Samples; ChangeState then calls this again, and the second
// pass fills the page.
engine::Task<void> MainScript::ShowSamples() {
  const auto life = this->life();
  engine::SceneObject* page = FindPage("Home Page");
  if (!page) page = InstantiateHome();
  if (Home* home = page ? page->GetComponent<Home>() : nullptr) home->set_Title(Strings::Samples);
  using content::ExperienceSamples;
  if (Databases) {
    if (ExperienceSamples::HasLoadedSamples) {
      auto get = ExperienceSamples::GetSampleExperiencesAsync();
      std::vector<content::ExperienceMetadataLanguages> samples = co_await get;
      if (!life->alive) co_return;
      // The page may have gone while the list came.
      engine::SceneObject* shown = FindPage("Home Page");
      if (Home* home = shown ? shown->GetComponent<Home>() : nullptr) {
        home->DisplayExperiences(ExperienceSamples::SamplesWorkspaceName, samples, std::nullopt);
        home->InitDisplay();
      }
    } else {
      // The loading page stands in until the first list is there; the state change below then
      // shows the samples.
      set_State(ApplicationState::Loading);
      auto get = ExperienceSamples::GetSampleExperiencesAsync();
      // The list itself is dropped; this wait only loads it, so that the second pass can show it.
      co_await get;
      if (!life->alive) co_return;
    }
  }
  // Remembered for the way out: while it is set, ExitExperienceAsync returns to the samples, and
  // BackToGroups leaves the stored workspace alone.
  sampleLaunched = true;
  set_State(ApplicationState::Samples);
}

void MainScript::ShowLanding() {
  UpdateOnlineStatus();
  if (!FindPage("Landing Page")) DisplayGUIPrefab(LandingPrefab);
  // Written directly because the page is already up. A pending change to Landing would make
  // ChangeState call ShowMainState, which leads back here.
  appState = ApplicationState::Landing;
}

void MainScript::ShowMainState(std::optional<std::string> errorMessage) {
  Detach(ShowMainStateAsync(std::move(errorMessage)));
}

engine::Task<void> MainScript::ShowMainStateAsync(std::optional<std::string> errorMessage) {
  const auto life = this->life();
  SelectedWorkspaceOwner.reset();
  // Must finish first: it can replace or sign out the user, and the access check below depends on
  // who is signed in.
  co_await AutoLogBackAfterCodeAsync();
  if (!life->alive) co_return;
  if (identity::IdentityHelper::HasAnyAccess(CurrentUser.get(), DeviceManager.get())) {
    ShowGroup();
  } else {
    // Set before the landing page is shown, and with an empty optional when there is no message. A
    // user who still has access never sees the message.
    if (app::GUICanvas* canvas = Canvas()) canvas->set_ErrorMessage(std::move(errorMessage));
    ShowLanding();
  }
}

void MainScript::ShowLogin() {
  // A login page already shown is left alone, so repeated sign-in requests do not wipe what was
  // typed.
  if (FindPage("Login Page")) return;
  DisplayGUIPrefab(LoginPrefab);
  appState = ApplicationState::Login;
}

identity::CodeFormScript* MainScript::ShowCode() {
  engine::SceneObject* page = FindPage("Code Page");
  if (!page) {
    page = DisplayGUIPrefab(CodePrefab);
    // The code page has no state of its own. As Login, a back press takes it to ShowMainState.
    appState = ApplicationState::Login;
    // Shown now, it overtakes a page change still pending (the start's sign-in choosing the
    // home page before a code link), which would otherwise replace it by the sign-in form.
    ShouldChangeState = false;
  }
  return page ? page->GetComponentInChildren<identity::CodeFormScript>(true) : nullptr;
}

void MainScript::ShowSettings() {
  if (!FindPage("Settings Page")) DisplayGUIPrefab(SettingsPrefab);
  set_State(ApplicationState::Settings);
}

void MainScript::ShowDeviceRegister() {
  // The page is made anew each time, even if one is standing, so registration starts on a fresh
  // form.
  engine::SceneObject* page = DisplayGUIPrefab(DevicePrefab);
  if (auto* registration = page ? page->GetComponentInChildren<identity::DeviceRegisterScript>(true) : nullptr)
    registration->StartDeviceRegistration();
}

void MainScript::BackToGroups() {
  // The samples are not a stored workspace, so leaving them does not call InitSelectedWorkspace;
  // the main state is worked out instead.
  if (!sampleLaunched) {
    identity::SPrefs::InitSelectedWorkspace();
    set_State(ApplicationState::Group);
  } else {
    ShowMainState(std::nullopt);
    sampleLaunched = false;
  }
}

// --- Back navigation ---------------------------------------------------------------------------

engine::Task<void> MainScript::GoBack() {
  switch (State()) {
    case ApplicationState::Group:
    case ApplicationState::Login:
    case ApplicationState::Settings:
      ShowMainState(std::nullopt);
      break;
    case ApplicationState::Home:
      identity::SPrefs::InitSelectedWorkspace();
      set_State(ApplicationState::Group);
      break;
    case ApplicationState::Experience:
      // A press of low confidence needs a second one to leave. If the first comes at 0 s, another
      // at 1.5 s exits, while one at 3 s only shows the notice again. Other presses leave at once.
      if (!TryExit && devices::DeviceSettings::Current().Controls().GetBackButtonConfidence() ==
                          devices::BackPressConfidence::Low) {
        StartCoroutine(TwoStepExitRoutine());
      } else {
        // Cleared before the wait, so the next experience does not start with its exit half
        // confirmed.
        TryExit = false;
        co_await ExitExperienceAsync();
      }
      break;
    case ApplicationState::ExperienceVR:
      // Back to the flat view of the experience; the switch runs over the next frames.
      set_State(ApplicationState::Experience);
      // The state was set to Experience just before; ExitVRRoutine reads it a frame later to
      // decide whether the VR button returns.
      StartCoroutine(ExitVRRoutine());
      break;
    case ApplicationState::Samples:
      sampleLaunched = false;
      ShowMainState(std::nullopt);
      break;
    case ApplicationState::LaunchError:
      // A failed launch goes through the full exit too, so the player is reset and the right
      // component is current again before the next page.
      co_await ExitExperienceAsync();
      break;
    case ApplicationState::DeviceRegister:
      // Back is ignored while the device is being initialised, so the registration page stays
      // until that has ended.
      if (!DeviceManager || !DeviceManager->isInitializingDevice) ShowMainState(std::nullopt);
      break;
    case ApplicationState::DownloadQueue:
    case ApplicationState::Loading:
    case ApplicationState::Landing:
      break;
  }
}

engine::Routine MainScript::TwoStepExitRoutine() {
  TryExit = true;
  engine::Log::Info("Press back again to leave the experience");
  if (auto* player = Config::experienceScript.get()) player->DisplayExitConfirmation();
  co_await engine::WaitForSeconds(2.0f);
  // The player is looked up again because it may have been replaced or removed during the 2
  // seconds.
  if (auto* player = Config::experienceScript.get()) player->RemoveExitConfirmation();
  if (TryExit) TryExit = false;
}

// --- Leaving experiences ---------------------------------------------------------------------

engine::Task<void> MainScript::ExitExperienceFromRequest() { co_await ExitExperienceAsync(); }

// Only fills in the current player and sets the state; no page is placed here, as ChangeState
// leaves Experience to the player. Since it writes to whatever Config::experienceScript names,
// EditExperience can launch the editor's component the same way.
void MainScript::LaunchExperience(const std::string& id, const std::string& lang, bool cardboardModeActivated) {
  auto* player = Config::experienceScript.get();
  if (!player) return;
  player->language = lang;
  player->CurrentExperienceId = id;
  player->LoadedWorlds.clear();
  player->ShouldStartInCarboardMode = cardboardModeActivated;
  // The catalogue remembers the language launched last; a catalogue that cannot say so does not
  // stop the launch.
  try {
    if (auto databases = Statics::Databases()) databases->ExperienceLanguageTable().SetLastLanguage(id, lang);
  } catch (const std::exception& e) {
    engine::Log::Warning("Last language of {} not recorded: {}", id, e.what());
  }
  player->LaunchType = player::ExperienceScript::LaunchTypeEnum::Menu;
  set_State(ApplicationState::Experience);
  // The way into VR, where the profile offers one; not while the headset already shows the play.
  auto& profile = devices::DeviceSettings::Current();
  if (profile.DisplayEnterVRButton() && VRButton && !profile.IsVR())
    VRButton->SetActive(profile.IsWindows() || VRDeviceConnected());
}

void MainScript::LaunchExperience(std::shared_ptr<model::ExperienceEssentials> expData, const std::string& lang) {
  // The code launch's type goes with this document only, launched or not.
  const int launchType = std::exchange(pendingLaunchType_, 0);
  auto* player = Config::experienceScript.get();
  // The launch needs a document with an id; without one it is dropped silently.
  if (!player || !expData || !expData->Experience || !expData->Experience->Id) return;
  player->SyncedExperienceEssentials = expData;
  // This call sets LaunchType to Menu, so the code launch's own type has to be written after it. A
  // pending type of 2 ends up as 2, while 0 leaves Menu in place.
  LaunchExperience(*expData->Experience->Id, lang, false);
  // A document in hand comes from a code launch: its own type (the referrer of its telemetry).
  if (launchType != 0) player->LaunchType = static_cast<player::ExperienceScript::LaunchTypeEnum>(launchType);
}

void MainScript::EditExperience(const std::string& id, const std::string& lang) {
  // Checked before anything is switched, so a refused edit leaves the player enabled and current.
  if (!EditExperienceScript || !PlayExperienceScript) return;
  if (!CurrentUser) {
    engine::Log::Warning("Editing needs a signed-in user");
    return;
  }
  PlayExperienceScript->set_enabled(false);
  EditExperienceScript->set_enabled(true);
  // LaunchExperience writes to this component, so the switch must come before the call.
  // ExitExperienceAsync makes the player current again.
  Config::experienceScript = EditExperienceScript;
  LaunchExperience(id, lang, false);
}

void MainScript::DestroyExperience() {
  auto* player = Config::experienceScript.get();
  if (!player) return;
  // Stopped first, so that no routine of the play goes on working while the player is reset.
  player->StopAllCoroutines();
  // ExperienceStarted is read before Reset. It tells leaving a running experience from giving up
  // while it was still loading.
  services_->SendUIEvent(player->ExperienceStarted ? telemetry::InsightsManager::UIEventType::BackExperience
                                                   : telemetry::InsightsManager::UIEventType::BackLoading);
  player->Reset(false);
}

void MainScript::ShowBackground() {
  if (SkyPic) SkyPic->SetActive(true);
}

engine::Task<void> MainScript::ExitExperienceAsync() {
  const auto life = this->life();
  // A play taken into the headset from the flat view goes back to it with the pages, which were
  // laid out for the flat view.
  if (State() == ApplicationState::ExperienceVR) StartCoroutine(ExitVRRoutine());
  // Acts on the component that is current now, which may be the editor's, so the switch back to
  // the player has to wait until the end.
  DestroyExperience();
  ShowBackground();
  // DestroyExperience has taken the player's launch down; the shell restores its own objects
  // and picks the next page.
  if (VRButton) VRButton->SetActive(false);
  if (bottomGO) bottomGO->SetActive(false);
  if (LaunchedWithExperienceCode) {
    // The choice of page below depends on CurrentUser, so the stored sign-in is restored first.
    co_await AutoLogBackAfterCodeAsync();
    if (!life->alive) co_return;
  }
  // The order matters: samples win even with a user signed in, and the stored workspace counts
  // only for a signed-in user. Without a user MainApplicationState decides.
  if (sampleLaunched) set_State(ApplicationState::Samples);
  else if (!CurrentUser) set_State(MainApplicationState);
  else if (identity::SPrefs::GetSelectedWorkspace()) set_State(ApplicationState::Home);
  else set_State(ApplicationState::Group);
  // The player is current again, the editor's component idle until the next edit.
  if (EditExperienceScript) EditExperienceScript->set_enabled(false);
  if (PlayExperienceScript) PlayExperienceScript->set_enabled(true);
  Config::experienceScript = PlayExperienceScript;
}

engine::Task<void> MainScript::AutoLogBackAfterCodeAsync() {
  if (!LaunchedWithExperienceCode) co_return;
  // Cleared before the wait, because both leaving an experience and ShowMainState come through
  // here; the second caller returns at once instead of signing in again.
  LaunchedWithExperienceCode = false;
  const auto life = this->life();
  const bool ok = co_await services_->TryAutoLoginAsync(false, true, true);
  if (!life->alive) co_return;
  // When the earlier sign-in cannot be restored, the code's temporary user must not stay signed
  // in.
  if (!ok) identity::AuthenticationHelper::Logout(true, std::nullopt);
}

// --- Identity events ---------------------------------------------------------------------------

void MainScript::SubscribeToIdentity() {
  using identity::IdentityEvents;
  // The handlers hold a handle instead of this, so an event that arrives after the component is
  // gone does nothing.
  engine::Handle<MainScript> self(this);
  // Gives the identity code read access to the shell. The device manager is null until Start has
  // created it.
  IdentityEvents::SetShellView({
      [self] { return self ? self->CurrentUser : nullptr; },
      [self] { return self && self->IsOnline(); },
      [] { return MainScript::State(); },
      [self]() -> const identity::DeviceManager* { return self ? self->DeviceManager.get() : nullptr; },
  });
  identitySubscriptions_.emplace_back(IdentityEvents::UserChanged().Subscribe([self](std::shared_ptr<identity::UserIdentity> user) {
    if (self) self->CurrentUser = std::move(user);
  }));
  identitySubscriptions_.emplace_back(IdentityEvents::LoggedOut().Subscribe([self](std::optional<std::string> message) {
    if (!self) return;
    // The user is dropped before the main state is worked out, so only the device's access can
    // still lead to the groups.
    self->CurrentUser.reset();
    self->ShowMainState(std::move(message));
  }));
  identitySubscriptions_.emplace_back(IdentityEvents::SignInRequired().Subscribe([self] {
    if (self) self->ShowLogin();
  }));
  identitySubscriptions_.emplace_back(
      IdentityEvents::NavigationRequested().Subscribe([self](std::optional<ApplicationState> state) {
        if (!self) return;
        // A named state is shown by a later frame; an empty request lets the shell choose from the
        // access there is.
        if (state) set_State(*state);
        else self->ShowMainState(std::nullopt);
      }));
  identitySubscriptions_.emplace_back(IdentityEvents::OnlineStatusCheckRequested().Subscribe([self] {
    if (self) self->UpdateOnlineStatus();
  }));
  identitySubscriptions_.emplace_back(IdentityEvents::CodeLaunchRequested().Subscribe([self](const identity::CodeLaunchRequest& r) {
    if (!self) return;
    // The exit signs the code's temporary user out and restores the stored sign-in.
    self->LaunchedWithExperienceCode = true;
    engine::Log::Info("Experience opened by code (launch type {}), language {}", r.launchType, r.language);
    // The launch's own type travels with it (the referrer of its telemetry). The player reads
    // the stored copy or downloads the media of the fetched document, as for a tile.
    self->pendingLaunchType_ = r.launchType == 2 ? 2 : 1;
    // The pending type is now 2 for a request of type 2 and 1 for any other value, so it is never
    // the 0 that LaunchExperience reads as no code launch.
    self->LaunchExperience(r.document, r.language);
  }));
  identitySubscriptions_.emplace_back(IdentityEvents::InterfaceLockRequested().Subscribe([self](bool locked) {
    if (self) self->set_IsUIEnabled(!locked);
  }));
  // Media get the head padding only for a user holding the right.
  identitySubscriptions_.emplace_back(identity::IdentityHelper::InstallPaddingRightCheck());
  sceneObject()->AddComponent<identity::UserTokenRefreshScript>();
}

void MainScript::UnsubscribeFromIdentity() {
  // The subscriptions go first; then an empty view replaces the callbacks that led to this
  // component.
  identitySubscriptions_.clear();
  identity::IdentityEvents::SetShellView({});
  content::ObfuscationHelper::SetFeatureFlagCheck(nullptr);
}

}  // namespace app
