/*
 * Takes one experience from download to play and runs it until it is left or restarted. Update
 * calls Step, which moves the launch forward stage by stage, guided by flags that the stage
 * coroutines and tasks raise when their work ends. After LaunchStep, control comes from outside
 * through ChangeWorld, the tag callbacks and Restart. Reset tears a launch down and raises
 * generation_, the number that asynchronous work captures and compares after waiting, so that late
 * results do not reach the next launch. The rule state in state_ belongs to one document and is
 * rebuilt when the document is set.
 */
#include "player/ExperienceScript.h"
#include "player/objects/Object3DModels.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "common/ApplicationState.h"
#include "common/Config.h"
#include "common/Shell.h"
#include "common/Strings.h"
#include "content/storage/ObfuscationHelper.h"
#include "content/download/ExperienceDownloader.h"
#include "content/download/ExperienceHelper.h"
#include "content/storage/StorageHelper.h"
#include "content/storage/PathGuard.h"
#include "devices/CameraScript.h"
#include "devices/ColorHelper.h"
#include "devices/DeviceSettings.h"
#include "devices/VRControllerScript.h"
#include "engine/core/Async.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/json/Converters.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture2D.h"
#include "model/ResourceHelper.h"
#include "player/ExperienceControlMessageBus.h"
#include "player/SoundManager.h"
#include "player/Stars.h"
#include "player/WorldScript.h"
#include "player/objects/GrabHandler.h"
#include "player/tags/TopicScript.h"

namespace player {

namespace {

// Sixteen random bytes printed as a version 4 UUID: 32 hexadecimal digits and 4 hyphens make 36
// characters, and out[37] leaves room for the terminating zero. The generator is per thread, so
// calls need no lock.
std::string NewLaunchId() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  // The distribution draws unsigned values because the standard does not allow character types
  // here; the cast below narrows them to bytes.
  std::uniform_int_distribution<unsigned> byte(0, 255);
  unsigned char b[16];
  for (auto& x : b) x = static_cast<unsigned char>(byte(rng));
  // The high half of byte 6 becomes 4, the UUID version: 0xAB & 0x0f gives 0x0B, and | 0x40 gives
  // 0x4B.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  // The two top bits of byte 8 become 10, the UUID variant: 0xFF & 0x3f gives 0x3F, and | 0x80
  // gives 0xBF.
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

// Guards g_context, a copy of the running experience's identity kept outside the component, so
// that RunningContext reads no member of it.
std::mutex g_contextMutex;
ExperienceScript::PlayContext g_context;

}  // namespace

// Returns a copy made under the lock, so the caller can keep it while OnExperienceDataChanged
// replaces the original.
ExperienceScript::PlayContext ExperienceScript::RunningContext() {
  std::lock_guard lock(g_contextMutex);
  return g_context;
}

ExperienceScript::ExperienceScript() {
  // The two strategies are asked for when a download starts, not here, so what they return at that
  // moment is what counts.
  DownloaderFactory = [this](const std::string& id, const std::string& lang,
                             std::shared_ptr<model::ExperienceEssentials> synced)
      -> std::unique_ptr<content::IExperienceDownloader> {
    return std::make_unique<content::ExperienceDownloader>(_metadataDownloadStrategy(), _mediaDownloadStrategy(), id,
                                                           lang, std::move(synced));
  };
  IsPlayingState = [] {
    auto s = app::AppState::Get();
    return s == app::ApplicationState::Experience || s == app::ApplicationState::ExperienceVR;
  };
}

ExperienceScript::~ExperienceScript() = default;

// Set the document through here rather than through currentExperience_, or the rule state and the
// published context would still describe the old one. Null is allowed and leaves no state.
void ExperienceScript::set_CurrentExperienceData(std::shared_ptr<model::ExperienceEssentials> data) {
  currentExperience_ = std::move(data);
  OnExperienceDataChanged();
}

void ExperienceScript::OnExperienceDataChanged() {
  // The same mutex covers UnblockRules and IsRuleBlocked, so neither can look at state_ while it
  // is being swapped. It is taken before g_contextMutex; keep that order wherever both are held.
  std::lock_guard lock(rulesMutex_);
  // The old state may still be on the stack of the tag callback that got here: it lives until the
  // next frame.
  if (state_) retiredStates_.push_back(std::move(state_));
  if (currentExperience_) state_ = CreateState(currentExperience_);
  PlayContext context;
  if (currentExperience_ && currentExperience_->Experience) {
    const auto& e = *currentExperience_->Experience;
    context.experienceId = e.Id;
    context.experienceName = e.Title;
    context.workspace = e.GroupName;
  }
  // The fields are filled in beforehand so that this lock is held for the assignment alone.
  // Without a document the published context becomes empty.
  std::lock_guard contextLock(g_contextMutex);
  g_context = std::move(context);
}

std::unique_ptr<ExperienceState> ExperienceScript::CreateState(std::shared_ptr<model::ExperienceEssentials> document) {
  return std::make_unique<ExperienceState>(std::move(document), this);
}

// Empty until the metadata has arrived, because the list depends on the reachable worlds that
// state_ holds.
std::vector<std::pair<model::ResourceType, std::string>> ExperienceScript::GetResourcesToPrepare() {
  if (!currentExperience_ || !currentExperience_->Experience || !state_) return {};
  const auto medias = content::ExperienceHelper::GetMediasToLoad(
      *currentExperience_->Experience, currentExperience_->ResourceManifest.get(), state_->ReachableWorlds);
  return {medias.begin(), medias.end()};
}

// Raising the flag starts a timeout that lowers it after five seconds, so a load that does not
// report its end cannot keep it up. Setting the value it already has does nothing: a second true
// does not extend the running timeout.
void ExperienceScript::set_InExperienceLoading(bool value) {
  if (value == inExperienceLoading_) return;
  inExperienceLoading_ = value;
  if (value) {
    loadingTimeout_ = StartCoroutine(InExperienceLoadingTimeout());
  } else {
    StopCoroutine(loadingTimeout_);
  }
}

engine::Routine ExperienceScript::InExperienceLoadingTimeout() {
  co_await engine::WaitForSeconds(5.0f);
  // Written to the field directly: the setter would try to stop the very coroutine that executes
  // this line.
  inExperienceLoading_ = false;
}

void ExperienceScript::SendStartExperienceTelemetry() {
  Playback().Referral();
  Playback().StartExperience();
}

// Works from the document at each call and needs no state_, while CreateWorlds tests against the
// set kept in state_.
model::WorldSet ExperienceScript::GetAccessibleWorlds() {
  if (!currentExperience_ || !currentExperience_->Experience) return {};
  return model::Metadata::GetReachableScenes(currentExperience_->Experience.get(), false);
}

// False when the media data is not found, so such a picture is drawn from the template without
// stereo.
bool ExperienceScript::IsMediaStereo(const std::string& mediaId) {
  auto m = GetMediaData(mediaId);
  return m && m->IsStereo;
}

WorldScript* ExperienceScript::AddWorldScript(engine::SceneObject& worldObject, const model::TopicWorld&) {
  return worldObject.AddComponent<WorldScript>();
}

// Each test looks at one template and registers its whole group when that one is absent; a group
// already registered is left as it is.
void ExperienceScript::Awake() {
  if (!engine::Resources::HasTemplate("3DObject/Prefabs/tag")) RegisterTagTemplates();
  if (!engine::Resources::HasTemplate("3DObject/Prefabs/skypic")) RegisterWorldTemplates();
  if (!engine::Resources::HasTemplate("3DObject/prefabs/StarContainer")) RegisterStarTemplates();
}

void ExperienceScript::Start() {
  Object3DContainer = sceneObject()->scene().Find("Object3DContainer");
  if (!Object3DContainer) Object3DContainer = engine::SceneObject::Create("Object3DContainer");
  if (ExperienceControlMessageBus)
    restartRequest_ = ExperienceControlMessageBus->OnRestartExperience.Subscribe([this] { Restart(); });
}

// The handler captures this; left subscribed, the bus would call into a destroyed component.
void ExperienceScript::OnDestroy() { restartRequest_.Unsubscribe(); }

void ExperienceScript::Update() {
  // Done before Step, so a state that Step itself retires stays alive until the next call.
  retiredStates_.clear();
  Step();
}

// --- Loading state machine ---------------------------------------------------------------------

void ExperienceScript::Step() {
  // By default the machine advances in the Experience and ExperienceVR states. An error page sets
  // LaunchError, which stops it here.
  if (!IsPlayingState || !IsPlayingState()) return;
  // Nothing to play (left, or a launch error reset the component).
  if (!CurrentExperienceId) return;
  try {
    // A stage raises its flag before it starts its work, so the following frames cannot start it
    // twice.
    if (!ExperienceDownloadStarted) {
      ExperienceDownloadStarted = true;
      auto task = DownloadExperienceAsync();
      (void)task;
      return;
    }
    if (!ResourcesDownloaded) {
      // RunDownload creates the downloader; until then there is no status to read.
      if (!downloader_) return;
      using DS = content::ExperienceDownloadStatus;
      DS status = downloader_->Status();
      // The metadata is taken as soon as the status is Pending, while media files are still
      // arriving. Completed is accepted too, because a download can finish between two frames.
      if ((status == DS::Pending || status == DS::Completed) && !ExperienceMetadataDownloaded) {
        ExperienceMetadataDownloaded = true;
        set_CurrentExperienceData(downloader_->DownloadedExperienceMetadata());
        if (currentExperience_ && currentExperience_->Experience && currentExperience_->Experience->Id)
          sceneObject()->name = *currentExperience_->Experience->Id;
        // The experiences that doors lead to; the loading goes on once the check is over (and its
        // pop-up, if any, answered).
        reachableExperiencePopUp = ReachableExperiencePopUp::Processing;
        // The check receives the current generation so that it can tell, after its waits, whether
        // this launch was left.
        auto check = CheckReachableExperiences(generation_);
        (void)check;
        return;
      }
      // When the status is already Completed at the first look, that frame takes the metadata and
      // returns, and a later frame gets here.
      if (status == DS::Completed && ExperienceMetadataDownloaded) {
        ResourcesDownloaded = true;
        // The media step's paths are final once every file is in; paths added beside the
        // download's (the editor's placeholders) stay.
        if (const auto& paths = downloader_->MediaLocalPaths())
          for (const auto& [id, path] : *paths) MediaLocalPaths[id] = path;
        // Needs both the document and the final paths, hence its place after the merge.
        StartPictureDecodes();
      } else if (status == DS::Error || status == DS::Canceled) {
        // The downloader sent its own end event.
        ShowDownloadError(downloader_->Error().value_or(identity::Error::DownloadError()), false);
      } else if (status == DS::Pending && downloader_->DownloadingProgress().IsFailed()) {
        // Progress can fail while the status is still Pending; the fail event is then requested
        // from here.
        ShowDownloadError(identity::Error::DownloadError(), true);
      }
      return;
    }
    // While the check runs or its pop-up is open, the value differs from Disabled and the launch
    // waits, although the download goes on.
    if (reachableExperiencePopUp == ReachableExperiencePopUp::Disabled && !ResourcePreparationStarted) {
      ResourcePreparationStarted = true;
      loadingStatus = ExperienceLoadingStatus::ContentLoad;
      stageRoutines_.push_back(StartCoroutine(PrepareResources()));
      return;
    }
    // A restart resumes here: Reset leaves the download and preparation flags raised and lowers
    // WorldCreateStarted, so the worlds are built again under a new launch id.
    if (ResourcePrepared && !WorldCreateStarted) {
      host()->SetFloorVisible(ShouldActivateBottomGO());
      WorldCreateStarted = true;
      loadingStatus = ExperienceLoadingStatus::WorldCreate;
      CurrentLaunchId = NewLaunchId();
      stageRoutines_.push_back(StartCoroutine(CreateWorlds()));
      return;
    }
    // Registration comes between building the worlds and entering the first. This branch repeats
    // each frame until IsRegistered is true, so it may only do things that can be repeated.
    if (WorldCreated && !IsRegistered) {
      auto mode = currentExperience_->Experience->RegistrationMode;
      if (mode == model::Experience::RegistrationModeEnum::None ||
          (currentExperience_->Experience->RegistrationHeadsetOnly && !devices::DeviceSettings::Current().IsVR())) {
        // Headset-only registration asks only on a device in VR.
        IsRegistered = true;
      } else {
        // The registration form sets IsRegistered when the learner is done.
        loadingStatus = ExperienceLoadingStatus::Register;
        RegistrationAsked = true;
      }
    }
    // LaunchStep sets ExperienceStarted, so the launch happens once and later frames end here.
    if (!IsRegistered || ExperienceStarted || !WorldCreated) return;
    // The first world is entered with its sky.
    if (!WorldScripts.empty()) {
      const auto& first = WorldScripts.front().second->World;
      // A failed decode also leaves the pending set, so a broken picture delays the launch no
      // longer than its decode takes.
      if (first->Media && IsPicturePending(*first->Media)) return;
    }
    LaunchStep();
  } catch (const std::exception& e) {
    // An exception from a stage becomes an error page here instead of leaving Update.
    engine::Log::Error("Experience launch failed: {}", e.what());
    ShowDownloadError(identity::Error::DownloadError(), true);
  }
}

namespace {
// Declared ahead because Draw360Image uses it before its definition further down.
std::shared_ptr<engine::Texture2D> ReadPicture(const std::string& path);
}  // namespace

// The generation is copied into the task at the call, which ties the download to the launch that
// asked for it.
engine::Task<void> ExperienceScript::DownloadExperienceAsync() { return RunDownload(generation_); }

engine::Task<void> ExperienceScript::RunDownload(unsigned generation) {
  co_await engine::OwnedBy(this);
  loadingStatus = ExperienceLoadingStatus::LocalCheck;
  downloader_ = DownloaderFactory(CurrentExperienceId.value_or(""), language, SyncedExperienceEssentials);
  // The task keeps its downloader alive even if a reset drops it meanwhile.
  std::shared_ptr<content::IExperienceDownloader> downloader = downloader_;
  try {
    auto download = downloader->DownloadExperienceAsync();
    co_await download;
  } catch (const std::exception& e) {
    engine::Log::Error("Experience download failed: {}", e.what());
    // A launch that was already left fails silently: an error page from it would tear down the
    // newer launch.
    if (generation == generation_) ShowDownloadError(identity::Error::DownloadError(), true);
    co_return;
  }
  // A launch reset meanwhile: its results touch nothing of the next launch.
  if (generation != generation_ || downloader_ != downloader) co_return;
  // The synced document has served its download. It is cleared so that a later launch does not
  // start from it.
  SyncedExperienceEssentials.reset();
  if (const auto& paths = downloader->MediaLocalPaths())
    for (const auto& [id, path] : *paths) MediaLocalPaths[id] = path;
}

// Both numbers are zero before RunDownload has created a downloader and again after Reset has
// dropped it.
std::pair<std::int64_t, std::int64_t> ExperienceScript::DownloadProgress() const {
  if (!downloader_) return {0, 0};
  auto& progress = downloader_->DownloadingProgress();
  return {progress.BytesLoaded, progress.TotalKiloBytes};
}

engine::Routine ExperienceScript::PrepareResources() {
  ResourcesPrepared = 0;
  // The 3D models are prepared here (pictures are decoded when their world is drawn): the
  // loading page counts them.
  ResourcesToPrepareTotal = 0;
  // Other types are left out of the total: 3 models and 10 pictures give 3.
  for (const auto& [type, id] : GetResourcesToPrepare())
    if (type == model::ResourceType::Object3D) ++ResourcesToPrepareTotal;
  // Taken before the first wait. Comparing it with generation_ afterwards shows whether a Reset
  // came in between.
  const unsigned generation = generation_;
  bool failed = false;
  try {
    auto models = Object3DModels::Prepare(this, generation);
    co_await models;
  } catch (const std::exception& e) {
    engine::Log::Error("Content preparation failed: {}", e.what());
    failed = true;
  }
  // The page is shown outside the handler: the reset it runs may end this routine.
  if (failed) {
    if (generation == generation_) ShowDownloadError(identity::Error::DownloadError(), true);
    co_return;
  }
  if (generation != generation_) co_return;  // a model failed and the launch was torn down
  // One more frame before the flag goes up, so the worlds are not started in the frame in which
  // the last model finished.
  co_await engine::NextFrame{};
  ResourcePrepared = true;
}

// Builds one world per frame, which lets the loading page go on being drawn. The order is that of
// the document.
engine::Routine ExperienceScript::CreateWorlds() {
  engine::Log::Info("World creation started");
  // The counters are cleared because CreateWorld and InitializeTopicState add to them, and a
  // restart comes back here with the previous counts.
  worldsLoaded = DiscoveredScenes = TotalScenes = ActivatedTags = TotalTags = WonStar = TotalStar = 0;
  totalWorlds = state_ ? static_cast<int>(state_->ReachableWorlds.size()) : 0;
  // This copy of the pointer keeps the document alive across the waits, even if Reset replaces
  // currentExperience_.
  auto document = currentExperience_;
  if (!document || !document->Experience->Worlds || !state_) co_return;
  bool first = true;
  for (const auto& world : *document->Experience->Worlds) {
    // A skipped world leaves first untouched: when the first world of the document is unreachable
    // and the second is reachable, the second is created as the first.
    if (!world || !state_->ReachableWorlds.contains(*world)) continue;
    try {
      CreateWorld(world, first);
    } catch (const std::invalid_argument&) {
      co_return;  // the duplicate tag error was shown
    } catch (const std::exception& e) {
      engine::Log::Error("World {} could not be built: {}", world->Id, e.what());
      ShowDownloadError(identity::Error::DownloadError(), true);
      co_return;
    }
    first = false;
    co_await engine::NextFrame{};
  }
  // Reached after the last world only. The early exits leave it false, so Step does not launch a
  // half-built experience.
  WorldCreated = true;
}

// Builds one world object as a child of this component, which is how Reset finds it again when it
// destroys the children.
void ExperienceScript::CreateWorld(const std::shared_ptr<model::TopicWorld>& world, bool isFirstWorld) {
  engine::Log::Info("Creating world {} / {}", worldsLoaded + 1, totalWorlds);
  ++TotalScenes;
  // Not visited yet: WorldEntered turns this to true at the first entry and counts the discovery
  // then.
  VisitedWorlds[world->Id] = false;
  auto* o = engine::SceneObject::Create(world->Id, &transform());
  o->tag = "world";
  WorldScript* ws = AddWorldScript(*o, *world);
  // Set before Initialize, so that the script can reach this player from its first call on.
  ws->Experience = this;
  ws->Initialize(world);
  // A duplicate id throws from here, before the world is added to WorldScripts.
  if (world->Topics)
    for (const auto& tag : *world->Topics)
      if (tag) InitializeTopicState(*tag);
  // The first world is loaded during creation, to be ready when LaunchStep enters it; the others
  // are only initialized here.
  if (isFirstWorld) ws->Load();
  // With a hidden floor no stars are added to the circle. LaunchStep uses the same condition
  // before it initializes it.
  if (!currentExperience_->Experience->HideFloor)
    if (auto* circle = StarCircle())
      if (world->Topics)
        for (const auto& tag : *world->Topics)
          if (tag && tag->IsStarable) ++circle->starAmount;
  // Switched off after the set-up calls, so that a world waiting for its turn stays out of sight.
  o->SetActive(false);
  // Appended in creation order, which makes front() the world that LaunchStep enters and gives
  // SwitchToNextWorld its sequence.
  WorldScripts.emplace_back(world->Id, ws);
  engine::Log::Info("World {} created !", worldsLoaded + 1);
  ++worldsLoaded;
}

// Tag ids share one table for the whole experience, so the same id in two different worlds is a
// duplicate as well.
void ExperienceScript::InitializeTopicState(const model::Topic& tag) {
  if (!state_) return;
  if (state_->TopicStatus.contains(tag.Id)) {
    // The error page comes first; the exception then stops CreateWorld and CreateWorlds. The tag
    // is still valid for the message even after a Reset, because CreateWorlds holds the document.
    ShowDownloadError(identity::Error::DuplicateTopicError(), true);
    throw std::invalid_argument("Duplicate tag id " + tag.Id);
  }
  state_->TopicStatus[tag.Id] = TopicActivationStatus::NoInteraction;
  // Only a tag whose bubble starts closed counts. TagActivated applies the same test, so
  // ActivatedTags can reach TotalTags but not pass it.
  if (tag.HasBubble && !tag.IsOpened) ++TotalTags;
  if (tag.IsStarable) ++TotalStar;
}

// Holds the launch until the experiences behind the doors are known to be readable or the user has
// been told otherwise. Keys that cannot be used are sorted out first, then the document of each
// remaining one is read.
engine::Task<void> ExperienceScript::CheckReachableExperiences(unsigned generation) {
  co_await engine::OwnedBy(this);
  reachableExperiencePopUp = ReachableExperiencePopUp::Processing;
  // Depth 1: the experiences the doors lead to, fetched online or read from the device offline.
  const std::pair<std::string, std::string> self{CurrentExperienceId.value_or(""), language};
  auto external = std::make_shared<model::ExternalExperiences>();
  // This experience is put in first, so a door that leads back to it is a known target. Both loops
  // below leave its key alone.
  external->reachableExperiences.insert(self);
  auto walk = content::ExperienceHelper::GetReachableExperienceIdsAsync(currentExperience_, external.get(), 1);
  co_await walk;
  if (generation != generation_) co_return;
  // A key that cannot be a folder name is never stored here: unreachable.
  for (auto it = external->reachableExperiences.begin(); it != external->reachableExperiences.end();) {
    // The iterator advances in one branch only, because erase already returns the element after
    // the removed one.
    if (*it != self && (!content::PathGuard::IsSafeExperienceKey(it->first, false) || !content::PathGuard::IsSafeExperienceKey(it->second, true))) {
      external->unreachableExperiences.insert(*it);
      it = external->reachableExperiences.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& key : external->reachableExperiences) {
    if (key == self) continue;  // the document of this launch is in hand
    std::shared_ptr<model::ExperienceEssentials> stored;
    // A read that throws leaves stored null, so it is handled like a document that is not there.
    try {
      auto read = content::StorageHelper::ReadExperienceDataAsync(key.first, key.second, false);
      stored = co_await read;
    } catch (const std::exception& e) {
      engine::Log::Warning("Linked experience {} not read: {}", key.first, e.what());
    }
    if (generation != generation_) co_return;
    // The first missing document ends the check, so several missing ones still give a single
    // pop-up.
    if (!stored) {
      bool online = host()->IsOnline();
      ShowReachablePopUp(app::Strings::ReachableExperiencesMissing,
                         online ? app::Strings::ReachableExperiencesMissingMoreInformationOnline
                                : app::Strings::ReachableExperiencesMissingMoreInformationOffline,
                         ReachableExperiencePopUp::Reachable);
      // The loading page goes on behind the pop-up: the status changes and the loading picture is
      // started, while Step waits for the answer before it prepares resources.
      loadingStatus = ExperienceLoadingStatus::Download;
      StartCoroutine(ShowLoadingPicture(generation));
      co_return;
    }
  }
  // Unusable targets are reported only when no other linked document was missing, so one check
  // opens at most one pop-up.
  if (!external->unreachableExperiences.empty())
    ShowReachablePopUp(app::Strings::UnreachableExperience, app::Strings::UnreachableExperienceMoreInfo,
                       ReachableExperiencePopUp::Unreachable);
  else
    reachableExperiencePopUp = ReachableExperiencePopUp::Disabled;
  loadingStatus = ExperienceLoadingStatus::Download;
  StartCoroutine(ShowLoadingPicture(generation));
}

engine::Routine ExperienceScript::ShowLoadingPicture(unsigned generation) {
  const auto document = currentExperience_;
  if (!document || !document->Experience || !document->Experience->LoadingScreen) co_return;
  const std::optional<std::string> id = document->Experience->LoadingScreen->MediaId;
  if (!id || id->empty()) co_return;
  // Its file first (the downloader fetches it before the others), then its decode.
  std::optional<std::string> path;
  // Looks once per frame for the file. The loop also ends when all files are in, and the path is
  // then taken from MediaLocalPaths.
  while (generation == generation_ && !ResourcesDownloaded) {
    if (downloader_ && downloader_->IsFileDownloaded(*id)) path = downloader_->LocalPathOf(*id);
    if (path) break;
    co_await engine::NextFrame{};
  }
  if (generation != generation_ || ExperienceStarted) co_return;
  if (!path) {
    auto it = MediaLocalPaths.find(*id);
    if (it == MediaLocalPaths.end()) co_return;
    path = it->second;
  }
  // This can run before Step has merged the downloader's paths, and Draw360Image looks the file up
  // in this map.
  if (!MediaLocalPaths.contains(*id)) MediaLocalPaths[*id] = *path;
  // The first world may use the same picture. Testing both containers keeps it from being decoded
  // twice.
  if (!preparedPictures_.contains(*id) && !pendingPictures_.contains(*id)) {
    pendingPictures_.insert(*id);
    auto task = DecodePicture(*id, *path, generation);
    (void)task;
  }
  while (generation == generation_ && pendingPictures_.contains(*id)) co_await engine::NextFrame{};
  // Launched meanwhile (the launch step hides it) or left: nothing to show.
  if (generation != generation_ || ExperienceStarted || !preparedPictures_.contains(*id)) co_return;
  HideLoadingPicture();
  // Drawn without a parent, so the sweep over this component's children in Reset does not cover
  // it; HideLoadingPicture removes it instead.
  loadingPic = Draw360Image(*id, nullptr);
  if (loadingPic) {
    loadingPic->name = "LoadingPicture";
    engine::Log::Info("Loading picture shown: {}", *id);
  }
}

// Switched off before it is destroyed, so it disappears even if the destruction takes effect
// later. Calling this with no picture up is harmless, and Reset relies on that.
void ExperienceScript::HideLoadingPicture() {
  if (auto* pic = loadingPic.get()) {
    pic->SetActive(false);
    engine::Destroy(pic);
  }
  loadingPic = nullptr;
}

// The template path grows by suffixes: a 180-degree stereo picture uses
// "3DObject/Prefabs/skypic180Stereo", a full mono one the bare "3DObject/Prefabs/skypic". The
// result is null when the template gives no object, and an object without its texture when the
// picture cannot be had.
engine::SceneObject* ExperienceScript::Draw360Image(const std::string& imageId, engine::Transform* parent) {
  auto media = GetMediaData(imageId);
  const bool half = media && media->Is180, stereo = IsMediaStereo(imageId);
  std::string path = "3DObject/Prefabs/skypic";
  if (half) path += "180";
  if (stereo) path += "Stereo";
  engine::SceneObject* sphere = engine::Instantiate(path, parent);
  if (!sphere) return nullptr;
  auto* r = sphere->GetComponent<engine::MeshRenderer>();
  if (!r) return sphere;
  if (half) r->material()->EnableKeyword("MEDIA_180");
  if (stereo) r->material()->EnableKeyword("STEREO_TOP_BOTTOM");
  std::shared_ptr<engine::Texture2D> texture = PreparedPicture(imageId);
  // A picture neither decoded nor on its way is read on the calling thread. One that is pending is
  // left alone, since a second read would repeat the work; the sphere then comes back without it.
  if (!texture && !IsPicturePending(imageId)) {
    auto it = MediaLocalPaths.find(imageId);
    // With an error_code, exists returns false on a file system error instead of throwing.
    std::error_code ec;
    if (it != MediaLocalPaths.end() && std::filesystem::exists(it->second, ec)) {
      try {
        texture = ReadPicture(it->second);
      } catch (const std::exception& e) {
        engine::Log::Warning("360 picture {} not loaded: {}", it->second, e.what());
      }
    }
  }
  if (texture) r->material()->set_mainTexture(texture);
  return sphere;
}

// The first colour that is set wins: the cursor's own, then the outer colour of the bubble icon,
// then opaque black. An empty text counts as not set, so a cursor colour "" with an outer colour
// "#14dbc0" gives "#14dbc0".
engine::Color ExperienceScript::CursorColor(const model::Experience& experience) {
  const auto& style = experience.Style;
  if (style && style->Cursor && style->Cursor->Color && !style->Cursor->Color->empty())
    return ColorHelper::HexToColor(style->Cursor->Color);
  if (style && style->Bubble && style->Bubble->Icon && style->Bubble->Icon->IconOuterColor &&
      !style->Bubble->Icon->IconOuterColor->empty())
    return ColorHelper::HexToColor(style->Bubble->Icon->IconOuterColor);
  return engine::Color(0, 0, 0, 1);
}

// The camera's cursor and the grab loader get the same colour; whichever of them is absent is
// skipped.
void ExperienceScript::SetCursorColor() {
  if (!currentExperience_ || !currentExperience_->Experience) return;
  const engine::Color color = CursorColor(*currentExperience_->Experience);
  auto* shell = app::Shell::Scene();
  engine::SceneObject* eye = shell ? shell->CenterCamera() : nullptr;
  if (auto* camera = eye ? eye->GetComponent<devices::CameraScript>() : nullptr) camera->SetCursorColor(color);
  if (GrabHandler* grab = GrabHandler::Instance()) grab->SetGrabLoaderColor(color);
}

void ExperienceScript::ShowReachablePopUp(const std::string& mainText, const std::string& secondaryText,
                                          ReachableExperiencePopUp state) {
  // Set before the pop-up is shown, so Step holds the launch from now until the answer turns the
  // value to Disabled.
  reachableExperiencePopUp = state;
  try {
    // A handle instead of this, because the answer may come after the component is gone; it is
    // then ignored.
    engine::Handle<ExperienceScript> self(this);
    app::PopUpRequest popUp;
    popUp.mainText = mainText;
    popUp.secondaryText = secondaryText;
    popUp.yesText = app::Strings::OK.ToString();
    popUp.disableNoButton = true;
    popUp.yesAction = [self] {
      if (self) self->reachableExperiencePopUp = ReachableExperiencePopUp::Disabled;
    };
    app::Shell::ShowPopUp(popUp);
  } catch (const std::exception& e) {
    // Without a pop-up nobody could answer: the launch goes on.
    engine::Log::Warning("Reachable-experience pop-up not shown: {}", e.what());
    reachableExperiencePopUp = ReachableExperiencePopUp::Disabled;
  }
}

// The first world's 360 picture is decoded on the I/O pool while the stages go on, so the
// launch does not wait for the decode and then for the worlds one frame each.
void ExperienceScript::StartPictureDecodes() {
  if (!currentExperience_ || !currentExperience_->Experience->Worlds) return;
  auto reachable = GetAccessibleWorlds();
  for (const auto& w : *currentExperience_->Experience->Worlds) {
    if (!w || !reachable.contains(*w)) continue;
    // A void or video world starts nothing here, and neither does a picture without a known path.
    // Step then has no decode to wait for.
    if (w->Type == model::TopicWorld::WorldTypeEnum::Pic360 && w->Media && !preparedPictures_.contains(*w->Media) &&
        !pendingPictures_.contains(*w->Media)) {
      auto it = MediaLocalPaths.find(*w->Media);
      if (it != MediaLocalPaths.end()) {
        // Marked before the task starts, because DecodePicture removes the mark and Step waits for
        // that.
        pendingPictures_.insert(*w->Media);
        auto task = DecodePicture(*w->Media, it->second, generation_);
        (void)task;
      }
    }
    break;  // the first world only: the others decode when entered
  }
}

namespace {
// Pool side: the texture is a plain asset nobody else holds until it is handed back.
std::shared_ptr<engine::Texture2D> ReadPicture(const std::string& path) {
  auto bytes = content::ObfuscationHelper::ReadAllBytesFromFile(path);
  return engine::Texture2D::FromEncoded(bytes, path, false);
}
}  // namespace

// The texts are taken by value: the coroutine runs on after its caller has returned, when
// references into the caller's data could be gone.
engine::Task<void> ExperienceScript::DecodePicture(std::string mediaId, std::string path, unsigned generation) {
  co_await engine::OwnedBy(this);
  std::shared_ptr<engine::Texture2D> texture;
  try {
    // The lambda captures a copy of the path and nothing else, so the work on the pool touches no
    // member of this component.
    auto work = engine::RunOnIoPool([path] { return ReadPicture(path); });
    texture = co_await work;
  } catch (const std::exception& e) {
    engine::Log::Warning("Sky picture {} not loaded: {}", path, e.what());
  }
  // Reset has already emptied pendingPictures_, and the next launch may have marked the same id
  // again; erasing it here would remove that newer mark.
  if (generation != generation_) co_return;  // the launch was left meanwhile
  // Removed after a failure too, or Step would wait for ever. A failed picture gets no entry in
  // preparedPictures_, so Draw360Image tries its file again.
  pendingPictures_.erase(mediaId);
  if (texture) preparedPictures_[mediaId] = texture;
}

// Null both for a picture still being decoded and for one that failed; IsPicturePending tells the
// two apart.
std::shared_ptr<engine::Texture2D> ExperienceScript::PreparedPicture(const std::string& mediaId) const {
  auto it = preparedPictures_.find(mediaId);
  return it == preparedPictures_.end() ? nullptr : it->second;
}

// Turns a prepared launch into play. Step calls it once the worlds are built, registration is
// settled and the first world's picture is no longer pending.
void ExperienceScript::LaunchStep() {
  // The device's hand tracking, where it has one.
  devices::DeviceSettings::Current().Controls().ActivateHandTracking();
  loadingStatus = ExperienceLoadingStatus::LaunchExperience;
  PlayExperienceSound();
  SetCursorColor();
  host()->RemoveGUI();
  // From here on Step does not launch again, Restart is accepted, and ShowLoadingPicture no longer
  // brings up its picture.
  ExperienceStarted = true;
  if (!currentExperience_->Experience->HideFloor)
    if (auto* circle = StarCircle()) {
      circle->Experience = this;
      circle->Initialize();
    }
  HideLoadingPicture();
  // Set before the start events go out, so that a telemetry implementation finds it in place.
  state_->StartDate = engine::Clock::UtcNow();
  SendStartExperienceTelemetry();
  // An experience without worlds still counts as started; there is just nothing to enter.
  if (WorldScripts.empty()) return;
  // No callback and an angle of 0, because no earlier world has to be unloaded or hands over its
  // camera angle.
  WorldScripts.front().second->Enter(nullptr, 0);
  if (ShouldStartInCarboardMode) host()->EnterVR();
}

void ExperienceScript::PlayExperienceSound() {
  const auto& e = *currentExperience_->Experience;
  // A missing volume means no sound at all, unlike a volume that is present but unreadable, which
  // falls back to 1.0 below.
  if (!e.Sound || e.Sound->empty() || !e.SoundVolume) return;
  // A volume that is no number plays at full volume rather than not at all.
  const std::optional<double> parsed = engine::json::ParseInvariant(*e.SoundVolume);
  if (!parsed) engine::Log::Warning("Experience sound volume \"{}\" is no number", *e.SoundVolume);
  const float volume = parsed ? static_cast<float>(*parsed) : 1.0f;
  sound = SoundManager::LoadAudioClipFromFile(*e.Sound, MediaLocalPaths);
  if (!sound) return;
  soundPlayerScript = SoundManager::PlaySound(sound, nullptr, volume, e.SoundLoop, true);
}

// Without effect when no experience sound is playing, because soundPlayerScript is then null.
void ExperienceScript::MuteExperience() {
  if (soundPlayerScript) soundPlayerScript->Mute();
}

void ExperienceScript::UnmuteExperience() {
  if (soundPlayerScript) soundPlayerScript->Unmute();
}

void ExperienceScript::ShowDownloadError(const std::string& message, bool sendFailEvent) {
  ShowDownloadError(identity::Error(message, ""), sendFailEvent);
}

// The common end of a failed launch. sendFailEvent is false when the downloader has already
// reported the end itself, so that the failure is not counted twice.
void ExperienceScript::ShowDownloadError(const identity::Error& error, bool sendFailEvent) {
  engine::Log::Error("Download Error");
  LastError = error.Message;
  host()->DisplayError(error.Message, error.MoreInformation);
  // Has to come before CancelDownloads, because the Reset in there drops downloader_.
  if (downloader_ && sendFailEvent) downloader_->SendFailureDownloadEvent(error);
  CancelDownloads();
  app::AppState::Set(app::ApplicationState::LaunchError);
}

// Searches forward from the world after the current one, wraps round and tries the current one
// last. With A, B, C, D, current C, and only A and C reachable, i is 3 (no), then 0, and A is
// chosen. The result is -1 when nothing is reachable or the list is empty.
int ExperienceScript::NextReachableWorldIndex(const std::vector<std::string>& worldIds, const std::string& currentWorld,
                                              const std::function<bool(const std::string&)>& isReachable) {
  const int n = static_cast<int>(worldIds.size());
  // An unknown current world keeps -1, which makes the search begin at index 0.
  int current = -1;
  for (int i = 0; i < n; ++i)
    if (worldIds[i] == currentWorld) {
      current = i;
      break;
    }
  for (int step = 0; step < n; ++step) {
    const int i = (current + 1 + step) % n;
    if (isReachable(worldIds[i])) return i;
  }
  return -1;
}

void ExperienceScript::CancelDownloads() {
  if (!downloader_) return;
  // The launch is torn down at once (no frozen page); the cancelled downloader stops its
  // transfers and removes their unfinished files, kept alive by its routine until then.
  std::shared_ptr<content::IExperienceDownloader> downloader = downloader_;
  Reset(false);
  // Started after Reset and not stored in stageRoutines_, so the teardown does not stop it. The
  // callback is empty because only its capture matters: it holds the downloader.
  StartCoroutine(downloader->CancelDownload([downloader] {}));
}

// Searched for at each call instead of being kept, so a changed camera leaves no stale pointer.
// Null when a link of the chain is missing, and both callers then do nothing.
engine::SceneObject* ExperienceScript::ExitConfirmation() const {
  auto* shell = app::Shell::Scene();
  engine::SceneObject* eye = shell ? shell->CenterCamera() : nullptr;
  auto* cameraScript = eye ? eye->GetComponent<devices::CameraScript>() : nullptr;
  if (!cameraScript || !cameraScript->CameraChildren) return nullptr;
  for (engine::Transform* c : cameraScript->CameraChildren->transform().children())
    if (c->sceneObject()->name == "ExitMessage") return c->sceneObject();
  return nullptr;
}

void ExperienceScript::DisplayExitConfirmation() {
  if (auto* m = ExitConfirmation()) m->SetActive(true);
}

void ExperienceScript::RemoveExitConfirmation() {
  if (auto* m = ExitConfirmation()) m->SetActive(false);
}

// Goes round the reachable worlds in creation order. When only the current world is reachable, the
// search returns that one and ChangeWorld enters it again.
void ExperienceScript::SwitchToNextWorld() {
  if (!state_ || !IsRunning()) return;
  std::vector<std::string> ids;
  for (const auto& [id, w] : WorldScripts) ids.push_back(id);
  int next = NextReachableWorldIndex(
      ids, CurrentWorld.value_or(""), [&](const std::string& id) { return state_->ReachableWorlds.contains(id); });
  if (next >= 0) ChangeWorld(ids[static_cast<size_t>(next)]);
}

// The world stays the current one and stays loaded: neither Leave nor Unload is called.
void ExperienceScript::DisableCurrentWorld() {
  if (auto* w = CurrentWorldScript()) w->sceneObject()->SetActive(false);
}

// --- Run-time operations -----------------------------------------------------------------------

StarCircleScript* ExperienceScript::StarCircle() const {
  // Found while the floor is shown, kept for when it is hidden (a search sees active objects only).
  if (!circle_) {
    auto* o = sceneObject()->scene().FindWithTag("Star Circle");
    circle_ = o ? o->GetComponent<StarCircleScript>() : nullptr;
  }
  return circle_.get();
}

// A scan from the front, since WorldScripts is ordered by creation and not by id. Null for an
// unknown id.
WorldScript* ExperienceScript::FindWorld(const std::string& id) const {
  for (const auto& [k, w] : WorldScripts)
    if (k == id) return w;
  return nullptr;
}

const model::TopicWorld* ExperienceScript::CurrentTopicWorld() const {
  auto* w = CurrentWorldScript();
  return w ? w->World.get() : nullptr;
}

TopicScript* ExperienceScript::FindTopic(const std::string& id) const {
  auto it = TopicScripts.find(id);
  if (it == TopicScripts.end()) return nullptr;
  TopicScript* t = it->second.get();
  // An object asked to be destroyed can still exist for a while. A tag in that condition, or one
  // whose object is, counts as absent.
  return t && !t->destroyRequested() && !t->sceneObject()->destroyRequested() ? t : nullptr;
}

// Callers need no null test: without a Telemetry object they all get the same NoPlaybackTelemetry.
IPlaybackTelemetry& ExperienceScript::Playback() {
  static NoPlaybackTelemetry none;
  return Telemetry ? *Telemetry : none;
}

// Leaves the current world and enters the named one. A call during a change or with an unknown id
// is logged and dropped, and worldStartedCallback is then not called.
void ExperienceScript::ChangeWorld(const std::string& toWorld, std::function<void()> worldStartedCallback) {
  if (IsChangingWorld) {
    engine::Log::Error("Cannot change world, already loading a new one");
    return;
  }
  // Look the target up before leaving the current world: a bad target changes nothing.
  WorldScript* target = FindWorld(toWorld);
  if (!target) {
    engine::Log::Error("Cannot change world: no world {}", toWorld);
    return;
  }
  // Still raised when this function returns normally; it is lowered here only if something throws.
  // Further changes are refused meanwhile.
  IsChangingWorld = true;
  // The world, tag and effect sounds end with the world; the experience's own sound goes on.
  SoundManager::KillAll(false);
  try {
    WorldScript* current = CurrentWorldScript();
    float yaw = 0;
    std::function<void()> done = std::move(worldStartedCallback);
    if (current) {
      current->Leave();
      current->StopAllTopics();
      // Handed from the old world to the new one through Enter; it stays 0 when there is no old
      // world.
      yaw = current->lastForceCamSceneCameraInitialisation;
      // Entering the same world again: it is exited at once and gets no Unload in the callback,
      // which would take away the world just entered.
      if (current == target) {
        current->ExitWorld(true);
      } else {
        // The old world is unloaded when the new one reports its start, after the caller's own
        // callback. The handle covers an old world destroyed in between, for example by Reset.
        engine::Handle<WorldScript> old(current);
        done = [cb = std::move(done), old] {
          if (cb) cb();
          if (old) old->Unload();
        };
      }
    }
    target->Enter(std::move(done), yaw);
  } catch (...) {
    // Without this, one failed change would block all later ones until a Reset.
    IsChangingWorld = false;
    throw;
  }
}

void ExperienceScript::WorldEntered(const std::string& worldId) {
  ++WorldStep;
  // Read before CurrentWorld is overwritten. The first world of a launch has no predecessor and
  // reports "Start_Experience".
  LastWorld = CurrentWorld ? *CurrentWorld : "Start_Experience";
  CurrentWorld = worldId;
  Playback().ChangeWorld(LastWorld, worldId);
  auto it = VisitedWorlds.find(worldId);
  // Counts first entries only: going through A, B and A again adds 1, 1 and 0, so DiscoveredScenes
  // is 2.
  if (it != VisitedWorlds.end() && !it->second) {
    it->second = true;
    ++DiscoveredScenes;
  }
  // Comes after CurrentWorld is set, because the check reads the flags of the current world.
  CheckForExperienceSuccess();
}

void ExperienceScript::TagActivated(const model::Topic& tag) {
  if (!state_) return;
  auto it = state_->TopicStatus.find(tag.Id);
  // A tag leaves NoInteraction once. Repeated activations, validated tags and unknown ids end
  // here, so no tag is counted twice.
  if (it == state_->TopicStatus.end() || it->second != TopicActivationStatus::NoInteraction) return;
  it->second = TopicActivationStatus::Activated;
  if (tag.HasBubble && !tag.IsOpened) ++ActivatedTags;
}

void ExperienceScript::TagValidated(const std::string& tagId) {
  if (!state_) return;
  // Written without a test: it replaces whatever status the tag had and adds an entry for an id
  // not yet in the table.
  state_->TopicStatus[tagId] = TopicActivationStatus::Validated;
  // Completing a tag can lead to a Reset that takes state_ away. The raw pointer stays good,
  // because a retired state lives until the next Update.
  ExperienceState* state = state_.get();
  state->CompleteTag(tagId);
}

void ExperienceScript::NewStar(const model::Topic& tag) {
  if (!tag.IsStarable || !state_ || !state_->CanWinStar(tag.Id)) return;
  Playback().WinStar(tag);
  model::IconStyle style;
  const auto& s = currentExperience_->Experience->Style;
  if (s && s->Bubble && s->Bubble->Icon) style = *s->Bubble->Icon;
  auto* cam = engine::Camera::main();
  if (auto* star = InstantiateStar(style, cam ? &cam->transform() : nullptr)) {
    ColorStar(*star, style);
    // Relative to the main camera when there is one: one unit along its z axis.
    star->transform().set_localPosition({0, 0, 1.0f});
    // Remembered so that Reset can remove stars that are still on screen.
    flyingStars_.emplace_back(star);
  }
  SoundManager::AddEffect(SoundManager::SoundEffect::Win, static_cast<float>(currentExperience_->Experience->EffectsVolume),
                          nullptr);
  // Counted before the check, which compares WonStar with the threshold.
  ++WonStar;
  CheckStarSuccess();
}

// The order of the tests decides: a world marked both success and failure counts as a success, and
// the stars matter only in a final world that is neither.
void ExperienceScript::CheckForExperienceSuccess() {
  const auto* w = CurrentTopicWorld();
  if (!w) return;
  if (w->IsSuccess) TriggerSuccess();
  else if (w->IsFailure) TriggerFailed();
  else if (w->IsFinal) CheckStarSuccess();
}

void ExperienceScript::CheckStarSuccess() {
  if (!currentExperience_) return;
  const auto& e = *currentExperience_->Experience;
  int t = e.StarSuccessThreshold;
  // A threshold of 0 or less switches success by stars off. With a threshold of 3, the second star
  // stops here and the third goes on.
  if (!(t > 0 && WonStar >= t)) return;
  // Where a final scene is required, enough stars alone do not suffice. Success then comes either
  // with the last star won in a final world or on entering one later, which is why both events run
  // this check.
  if (e.IsFinalSceneRequiredForSuccess) {
    const auto* w = CurrentTopicWorld();
    if (w && w->IsFinal) TriggerSuccess();
  } else {
    TriggerSuccess();
  }
}

// Reported once per launch; Reset lowers the flag for the next one.
void ExperienceScript::TriggerSuccess() {
  if (succeeded) return;
  succeeded = true;
  Playback().Success();
}

void ExperienceScript::TriggerFailed() {
  // No failure is reported after a success, but a success can still follow a failure, since
  // TriggerSuccess tests only its own flag.
  if (failed || succeeded) return;
  failed = true;
  Playback().Failure();
}

// Needs the launch id, so Reset calls it before clearing that. A launch that ended before world
// creation has no id and sends nothing.
void ExperienceScript::SendCloseSessionEventIfNeeded() {
  if (!CurrentLaunchId || CurrentLaunchId->empty()) return;
  Playback().CloseSession(*CurrentLaunchId);
}

// Reset runs this before it destroys objects, so that no controller goes on holding one of them.
void ExperienceScript::UngrabAllObjects() {
  if (auto* e = engine::Engine::Current())
    for (auto* pointer : e->scene().FindObjectsOfType<devices::VRControllerScript>(true)) pointer->ForceUngrip();
}

// Tears the launch down and leaves the component ready for another. A restart keeps the document,
// the media paths, the prepared pictures and the 3D models. Otherwise these go too, and
// CurrentExperienceId is cleared, which leaves Step with nothing to play.
void ExperienceScript::Reset(bool isRestart) {
  SendCloseSessionEventIfNeeded();
  UngrabAllObjects();
  // From here on, tasks that captured the old number drop their results at their next comparison.
  ++generation_;
  // Walks a copy, so that Unload is free to change LoadedWorlds. It has to run before WorldScripts
  // is cleared, because FindWorld looks there.
  for (const auto& id : std::set<std::string>(LoadedWorlds))
    if (auto* w = FindWorld(id)) w->Unload();
  // The stage routines of the launch being torn down.
  for (auto& r : stageRoutines_) StopCoroutine(r);
  stageRoutines_.clear();
  set_InExperienceLoading(false);
  RemoveExitConfirmation();
  HideLoadingPicture();
  pendingPictures_.clear();  // their decodes end harmlessly (another generation)
  if (!isRestart) {
    Pic2DMaterials.clear();
    preparedPictures_.clear();
    for (auto& [id, model] : Objects3D)
      if (auto* o = model.get()) engine::Destroy(o);
    Objects3D.clear();
    loadingStatus = ExperienceLoadingStatus::None;
  }
  TopicScripts.clear();
  VisitedWorlds.clear();
  LoadedWorlds.clear();
  SyncedExperienceEssentials.reset();
  // One assignment gives all five flags the value of isRestart: true skips download and
  // preparation, false has them done again.
  ExperienceDownloadStarted = ExperienceMetadataDownloaded = ResourcesDownloaded = ResourcePrepared =
      ResourcePreparationStarted = isRestart;
  LaunchType = LaunchTypeEnum::Menu;
  WorldCreateStarted = WorldCreated = ExperienceStarted = RegistrationAsked = IsRegistered =
      ShouldStartInCarboardMode = false;
  if (downloader_) downloader_->Dispose();
  downloader_.reset();
  succeeded = failed = false;
  CurrentLaunchId.reset();
  // A failed change must not block the next launch.
  IsChangingWorld = false;
  // A restart passes the same document on purpose: the call replaces state_, so tag statuses and
  // blocked rules start afresh.
  set_CurrentExperienceData(isRestart ? currentExperience_ : nullptr);
  if (!isRestart) {
    CurrentExperienceId.reset();
    MediaLocalPaths.clear();
  }
  CurrentWorld.reset();
  WorldStep = 0;
  LastWorld = "Start_Experience";
  WorldScripts.clear();
  sceneObject()->name = "Experience";
  for (engine::Transform* c : transform().children()) engine::Destroy(c->sceneObject());
  // With true the experience's own sound ends as well; ChangeWorld passes false to keep it.
  SoundManager::KillAll(true);
  sound.reset();
  soundPlayerScript = nullptr;
  if (auto* circle = StarCircle()) circle->Exit();
  for (auto& star : flyingStars_)
    if (star) engine::Destroy(star.get());
  flyingStars_.clear();
}

void ExperienceScript::Restart() {
  if (!state_) return;
  // A restart before the launch step would race the stage routines still running.
  if (!ExperienceStarted) {
    engine::Log::Warning("Restart refused: the experience has not started");
    return;
  }
  Reset(true);
  // On a restart Reset leaves the status alone, so without this line it would stay at
  // LaunchExperience until Step starts the worlds.
  loadingStatus = ExperienceLoadingStatus::WorldCreate;
}

// --- model::IExperiencePlayer ------------------------------------------------------------------

model::ITopicScript* ExperienceScript::FindTopicScript(const std::string& topicId) { return FindTopic(topicId); }

void ExperienceScript::UnblockRules(const std::string& topicId, const std::optional<std::string>& ruleName) {
  std::lock_guard lock(rulesMutex_);
  // A request without a rule name, or without a loaded experience, is dropped.
  if (state_ && ruleName) state_->UnblockRules(topicId, *ruleName);
}

// False while no experience is loaded.
bool ExperienceScript::IsRuleBlocked(const std::string& topicId, const std::string& ruleName) const {
  std::lock_guard lock(rulesMutex_);
  return state_ && state_->IsRuleBlocked(topicId, ruleName);
}

std::shared_ptr<model::Resource> ExperienceScript::GetMediaData(const std::optional<std::string>& mediaId) {
  if (!currentExperience_ || !currentExperience_->ResourceManifest) return nullptr;
  return model::ResourceHelper::GetMediaData(mediaId, *currentExperience_->ResourceManifest);
}

bool ExperienceScript::HasObject3D(const std::string& mediaId) const {
  auto it = Objects3D.find(mediaId);
  // A handle can outlast its object, so an entry in the map is not enough: the object has to be
  // alive.
  return it != Objects3D.end() && it->second.alive();
}

// Covers the tags that have a script at the moment, not all tags of the document. Entries whose
// script is gone are skipped.
std::vector<std::shared_ptr<model::Topic>> ExperienceScript::TopicsOfWorlds() const {
  std::vector<std::shared_ptr<model::Topic>> out;
  for (const auto& [id, tag] : TopicScripts)
    if (auto* t = tag.get(); t && t->Topic) out.push_back(t->Topic);
  return out;
}

void ExperienceScript::TrackException(const std::exception& e) { Playback().TrackException(e); }

}  // namespace player
