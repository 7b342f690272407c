#pragma once
// The player component: plays one experience at a time, from the moment the shell hands it an
// experience id and a language until the experience is left.
//
// Loading state machine (one step per frame, in Update; each stage starts once, guarded by its
// flag, and at least one frame separates two stages):
//   None -> LocalCheck   the download task starts (ExperienceDownloadStarted)
//        -> Download     the document is in (ExperienceMetadataDownloaded), State is built
//        -> ContentLoad  the media are in (ResourcesDownloaded); content preparation runs
//        -> WorldCreate  preparation ended (ResourcePrepared); one world per frame (WorldCreated)
//        -> Register     only when the experience asks for a registration
//        -> LaunchExperience  the launch step entered the first world (ExperienceStarted)
// Reset(false) (exit, launch error) goes back to None; Restart is Reset(true), which keeps the
// document and prepared content, then WorldCreate again. Every launch draws a generation number:
// a task of an earlier launch that finishes late sees another number and touches nothing.
//
// Destroying worlds and tags is deferred to the end of the frame by the engine, so a tag may end
// the experience from inside its own callback.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/Config.h"
#include "content/download/IExperienceDownloader.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Task.h"
#include "engine/math/Color.h"
#include "identity/Error.h"
#include "model/ExperienceEssentials.h"
#include "model/IExperiencePlayer.h"
#include "model/Metadata.h"
#include "player/ExperienceState.h"
#include "player/MainScriptHost.h"
#include "player/PlayerServices.h"

namespace engine {
class AudioClip;
class Material;
class SceneObject;
class Texture2D;
}  // namespace engine

namespace player {

class ExperienceControlMessageBus;
class SoundPlayerScript;
class StarCircleScript;
class TopicScript;
class WorldScript;

class ExperienceScript : public engine::Component, public model::IExperiencePlayer, public app::IRunningExperience {
 public:
  enum class ExperienceLoadingStatus {
    None = 0, Download = 1, LocalCheck = 2, ContentLoad = 3, WorldCreate = 4, Register = 5,
    LaunchExperience = 6, ReturningHome = 7
  };
  enum class ReachableExperiencePopUp { Processing = 0, Reachable = 1, Unreachable = 2, Disabled = 3 };
  enum class LaunchTypeEnum { Menu = 0, Code = 1, xAPICode = 2 };

  ExperienceScript();
  ~ExperienceScript() override;

  // --- Neighbours (set in the scene; tests give fakes) ---
  std::shared_ptr<player::ExperienceControlMessageBus> ExperienceControlMessageBus;
  // The shell; the main component when none is set.
  IPlayerHost* Host = nullptr;
  IPlayerHost* host() { return Host ? Host : &defaultHost_; }
  IPlaybackTelemetry* Telemetry = nullptr;
  std::shared_ptr<IUrlOpener> UrlOpener = std::make_shared<SystemUrlOpener>();
  // Makes the downloader of a launch: the network downloader with this component's two
  // strategies by default (tests give fakes).
  std::function<std::unique_ptr<content::IExperienceDownloader>(const std::string&, const std::string&,
                                                                std::shared_ptr<model::ExperienceEssentials>)>
      DownloaderFactory;
  // Whether the application is in an experience state (Experience or ExperienceVR); the shell's state
  // by default.
  std::function<bool()> IsPlayingState;

  // --- Launch data ---
  std::optional<std::string> CurrentExperienceId;
  std::shared_ptr<model::ExperienceEssentials> SyncedExperienceEssentials;
  std::optional<std::string> CurrentLaunchId;
  std::optional<std::string> CurrentWorld;
  std::string LastWorld = "Start_Experience";
  int WorldStep = -1;
  std::vector<std::pair<std::string, WorldScript*>> WorldScripts;  // creation order
  std::set<std::string> LoadedWorlds;
  std::map<std::string, std::string> MediaLocalPaths;
  ReachableExperiencePopUp reachableExperiencePopUp = ReachableExperiencePopUp::Disabled;
  bool ExperienceDownloadStarted = false, ExperienceMetadataDownloaded = false, ResourcesDownloaded = false,
       ResourcePrepared = false, ResourcePreparationStarted = false, WorldCreateStarted = false,
       WorldCreated = false, ExperienceStarted = false, RegistrationAsked = false, IsRegistered = false,
       ShouldStartInCarboardMode = false;
  std::map<std::string, std::shared_ptr<engine::Material>> Pic2DMaterials;
  // Prepared 3D models by media id, inactive, under Object3DContainer (kept on restart).
  std::map<std::string, engine::Handle<engine::SceneObject>> Objects3D;
  engine::Handle<engine::SceneObject> Object3DContainer;
  std::string language;
  int WonStar = 0, TotalStar = 0, DiscoveredScenes = 0, TotalScenes = 0, ActivatedTags = 0, TotalTags = 0;
  std::map<std::string, engine::Handle<TopicScript>> TopicScripts;
  std::map<std::string, bool> VisitedWorlds;
  bool IsChangingWorld = false;
  int ResourcesToPrepareTotal = 0, ResourcesPrepared = 0;
  LaunchTypeEnum LaunchType = LaunchTypeEnum::Menu;
  ExperienceLoadingStatus loadingStatus = ExperienceLoadingStatus::None;
  int totalWorlds = 0, worldsLoaded = 0;
  bool succeeded = false, failed = false;
  std::optional<std::string> LastError;  // the message of the last launch error shown
  // The experience-wide sound and its player (background: it outlives world changes).
  std::shared_ptr<engine::AudioClip> sound;
  engine::Handle<SoundPlayerScript> soundPlayerScript;

  // --- Document and state ---
  const std::shared_ptr<model::ExperienceEssentials>& CurrentExperienceData() const { return currentExperience_; }
  void set_CurrentExperienceData(std::shared_ptr<model::ExperienceEssentials> data);
  ExperienceState* State() const { return state_.get(); }
  bool InExperienceLoading() const override { return inExperienceLoading_; }
  void set_InExperienceLoading(bool value);
  // The experience is playing (its launch step ran).
  bool IsRunning() const override { return ExperienceStarted && state_ != nullptr; }

  // Scene switching: the index of the world after currentWorld (wrapping, each visited once)
  // that isReachable accepts, or -1. A current world not in the list starts the search at 0.
  static int NextReachableWorldIndex(const std::vector<std::string>& worldIds, const std::string& currentWorld,
                                     const std::function<bool(const std::string&)>& isReachable);

  // --- Virtual slots the editor overrides ---
  // How the launch's downloader gets the document and which media it fetches.
  virtual content::ExperienceMetadataDownloadStrategy _metadataDownloadStrategy() const {
    return content::ExperienceMetadataDownloadStrategy::ExperienceMediaCheckOptionalUpdate;
  }
  virtual content::ExperienceMediaDownloadStrategy _mediaDownloadStrategy() const {
    return content::ExperienceMediaDownloadStrategy::UsedMedia;
  }
  virtual void OnExperienceDataChanged();
  virtual bool ShouldActivateBottomGO() const { return true; }
  virtual void SendStartExperienceTelemetry();
  virtual model::WorldSet GetAccessibleWorlds();
  virtual engine::Task<void> DownloadExperienceAsync();
  virtual bool IsMediaStereo(const std::string& mediaId);
  // The media the content step prepares, as (type, id): those of the reachable worlds.
  virtual std::vector<std::pair<model::ResourceType, std::string>> GetResourcesToPrepare();
  virtual WorldScript* AddWorldScript(engine::SceneObject& worldObject, const model::TopicWorld& world);
  virtual void Reset(bool isRestart);
  // Every controller and hand pointer of the scene lets go of what it holds.
  void UngrabAllObjects();

  // --- Engine callbacks ---
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // --- Run-time operations ---
  // Builds a world's object and component (through AddWorldScript) and its tags' states; the
  // first world is loaded at once. The editor calls it for a scene it adds.
  void CreateWorld(const std::shared_ptr<model::TopicWorld>& world, bool isFirstWorld);
  // A tag's initial state: not interacted with, counted in the totals. Throws
  // std::invalid_argument when the id is already known (the duplicate-tag error is shown).
  void InitializeTopicState(const model::Topic& topic);
  void ChangeWorld(const std::string& toWorld, std::function<void()> worldStartedCallback = nullptr);
  void WorldEntered(const std::string& worldId);
  void TagActivated(const model::Topic& tag);
  void TagValidated(const std::string& tagId);
  void NewStar(const model::Topic& tag);
  void CheckForExperienceSuccess();
  void CheckStarSuccess();
  void TriggerSuccess();
  void TriggerFailed();
  void Restart() override;
  void SendCloseSessionEventIfNeeded();
  // Every launch failure ends here: the shell shows the launch-error page with the error's
  // headline and detail, and the launch is torn down.
  void ShowDownloadError(const identity::Error& error, bool sendFailEvent);
  void ShowDownloadError(const std::string& message, bool sendFailEvent);
  void CancelDownloads();
  // The downloader of the current launch (none outside a launch).
  content::IExperienceDownloader* Downloader() const { return downloader_.get(); }
  // The download's bytes loaded and total KiB, for the loading page (zeros without a download).
  std::pair<std::int64_t, std::int64_t> DownloadProgress() const;
  void DisableCurrentWorld();
  // The experience-wide sound, muted while a flat video with sound plays.
  void MuteExperience();
  void UnmuteExperience();
  // The exit message under the centre camera ("ExitMessage" of its camera children), shown for
  // the two-step back exit; none when the camera rig has no such message.
  engine::SceneObject* ExitConfirmation() const;
  void DisplayExitConfirmation();
  void RemoveExitConfirmation();
  // The scene-switch input: the next reachable world after the current one.
  void SwitchToNextWorld();

  // A picture sphere showing a 360 picture of the experience (the loading picture, a world's
  // sky), under parent or at the scene's root: its template by the media's 180 and stereo flags,
  // the picture decoded ahead when there is one, else read from its file through the padding;
  // left untextured while its decode is pending (the caller fills it then).
  engine::SceneObject* Draw360Image(const std::string& imageId, engine::Transform* parent);
  // The loading picture while it is shown behind the loading page (none otherwise).
  engine::Handle<engine::SceneObject> loadingPic;
  void HideLoadingPicture();
  // The cursor colour of the launch: the style's cursor colour, else its bubble icon's outer
  // colour, else opaque black; given to the gaze pointer and the grab loader.
  void SetCursorColor();
  static engine::Color CursorColor(const model::Experience& experience);

  // A 360 picture decoded ahead of its world (on the I/O pool); null while it decodes or when
  // it was not asked for.
  std::shared_ptr<engine::Texture2D> PreparedPicture(const std::string& mediaId) const;
  bool IsPicturePending(const std::string& mediaId) const { return pendingPictures_.contains(mediaId); }
  // The scene object tagged "Star Circle", when there is one.
  StarCircleScript* StarCircle() const;
  WorldScript* FindWorld(const std::string& id) const;
  WorldScript* CurrentWorldScript() const { return CurrentWorld ? FindWorld(*CurrentWorld) : nullptr; }
  const model::TopicWorld* CurrentTopicWorld() const;
  TopicScript* FindTopic(const std::string& id) const;
  // Where the playback events go: the installed telemetry, or nowhere.
  IPlaybackTelemetry& Playback();

  // --- model::IExperiencePlayer ---
  model::ITopicScript* FindTopicScript(const std::string& topicId) override;
  void UnblockRules(const std::string& topicId, const std::optional<std::string>& ruleName) override;
  bool IsRuleBlocked(const std::string& topicId, const std::string& ruleName) const override;
  std::shared_ptr<model::Resource> GetMediaData(const std::optional<std::string>& mediaId) override;
  bool HasObject3D(const std::string& mediaId) const override;
  std::vector<std::shared_ptr<model::Topic>> TopicsOfWorlds() const override;
  void TrackException(const std::exception& e) override;

  // The experience playing now, for error reports: a copy taken under a lock, so any thread may
  // read it (the pool tasks that report failures included). Empty fields outside a play.
  struct PlayContext {
    std::optional<std::string> experienceId, experienceName, workspace;
  };
  static PlayContext RunningContext();

  // The launch generation: a new number at every launch, restart and reset.
  unsigned generation() const { return generation_; }

 protected:
  // The run-time state a document gets: the player's; the editor's makes every world accessible.
  virtual std::unique_ptr<ExperienceState> CreateState(std::shared_ptr<model::ExperienceEssentials> document);

 private:
  void Step();
  engine::Task<void> RunDownload(unsigned generation);
  engine::Routine PrepareResources();
  engine::Routine CreateWorlds();
  void LaunchStep();
  void PlayExperienceSound();
  engine::Routine InExperienceLoadingTimeout();
  void StartPictureDecodes();
  engine::Task<void> CheckReachableExperiences(unsigned generation);
  void ShowReachablePopUp(const std::string& mainText, const std::string& secondaryText, ReachableExperiencePopUp state);
  engine::Task<void> DecodePicture(std::string mediaId, std::string path, unsigned generation);
  // Shows the document's loading picture once its file is in (decoded on the I/O pool).
  engine::Routine ShowLoadingPicture(unsigned generation);

  std::shared_ptr<model::ExperienceEssentials> currentExperience_;
  std::unique_ptr<ExperienceState> state_;
  std::vector<std::unique_ptr<ExperienceState>> retiredStates_;  // freed at the next frame
  mutable std::mutex rulesMutex_;  // the speech thread asks IsRuleBlocked
  std::shared_ptr<content::IExperienceDownloader> downloader_;
  engine::ScopedSubscription restartRequest_;
  std::vector<engine::RoutineHandle> stageRoutines_;
  std::vector<engine::Handle<engine::SceneObject>> flyingStars_;
  mutable engine::Handle<StarCircleScript> circle_;
  std::map<std::string, std::shared_ptr<engine::Texture2D>> preparedPictures_;  // kept on restart
  std::set<std::string> pendingPictures_;
  engine::RoutineHandle loadingTimeout_;
  MainScriptHost defaultHost_;
  unsigned generation_ = 0;
  bool inExperienceLoading_ = false;
};

}  // namespace player
