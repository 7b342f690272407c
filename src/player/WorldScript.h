#pragma once
// The component of one world of a running experience: its sky (360 picture, 360 video or void
// gradient), its tags and their appear/die timers. Created inactive; Load builds its content once
// per visit; Enter makes it current and starts its tags; Leave saves their states and stops the
// timers; ExitWorld/Unload tear the content down (tag progress lives on in ExperienceState).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/math/Vector3.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "model/TopicWorld.h"

namespace engine {
class AudioClip;
class SceneObject;
class Texture2D;
class VideoPlayer;
}  // namespace engine

namespace player {

class ExperienceScript;
class SoundPlayerScript;
class TopicScript;

// The clock of a world's 360 video, as video-time tag timers read it. DrawSky gives a Video360
// world one over its video player; without one, video-time timers count real time.
class IVideoClock {
 public:
  virtual ~IVideoClock() = default;
  virtual float DurationMs() const = 0;
  virtual float TimeMs() const = 0;
  virtual bool IsLooping() const = 0;
  virtual bool IsDone() const = 0;
};

// IVideoClock over a video player (reads nothing once the player is gone).
class VideoPlayerClock : public IVideoClock {
 public:
  explicit VideoPlayerClock(engine::VideoPlayer* player);
  float DurationMs() const override;
  float TimeMs() const override;
  bool IsLooping() const override;
  bool IsDone() const override;

 private:
  engine::Handle<engine::VideoPlayer> player_;
};

class WorldScript : public engine::Component {
 public:
  std::shared_ptr<model::TopicWorld> World;
  // The world's background sound, loaded once when the world loads, and its player while the
  // world is entered.
  std::shared_ptr<engine::AudioClip> sound;
  engine::Handle<SoundPlayerScript> soundPlayerScript;
  ExperienceScript* Experience = nullptr;  // lives longer than every world
  std::vector<engine::RoutineHandle> PendingRoutines;
  bool isVideoLoaded = false;
  engine::Handle<engine::SceneObject> SkyObject;
  float lastForceCamSceneCameraInitialisation = 0;
  // Set by DrawSky for a Video360 world unless one was given beforehand.
  std::shared_ptr<IVideoClock> VideoClock;
  // The 360 video player of a Video360 world (on its sky sphere); null for other worlds.
  engine::Handle<engine::VideoPlayer> videoTagElement;

  virtual void Initialize(std::shared_ptr<model::TopicWorld> world);
  virtual void Enter(std::function<void()> onStartCallback, float previousForceCamSceneInitialization);
  virtual void VideoPreparedCallback(engine::Vector3 transformScale, std::function<void()> onStartCallback);
  void LoadVideo(bool autoPlay);
  void DrawVideo360(engine::SceneObject* skyObject);
  void Load();
  void StartWorld();
  void StartTopic(TopicScript& topicScript);
  void Leave();
  void StopAllTopics();
  void ExitWorld(bool keepVideoOpen);
  void Unload();
  void CloseSky(bool keepVideoOpen);
  engine::SceneObject* DrawSky();
  virtual void CreateTopics();
  virtual bool IsMedia180(const std::string& mediaId);
  virtual bool IsMediaStereo(const std::string& mediaId);
  engine::SceneObject* InstantiateTopic(const model::Topic& topic);
  void PrepareTopics();
  float GetCameraYRotation() const;
  // Flat-video tags mute the world while they play: its background sound, its 360 video and the
  // experience's own sound.
  void MuteWorld();
  void UnmuteWorld();
  // The topic components of this world's tag objects, in child order.
  std::vector<TopicScript*> Topics() const;

  // A decoded sky texture: the void gradient or the 360 picture.
  std::shared_ptr<engine::Texture2D> SkyTexture;
  void Update() override;
  // Gives the sky its picture once the experience has decoded it.
  void ApplyPreparedSky();

 private:
  engine::Handle<engine::SceneObject> skySphere_;  // waiting for its picture
  // The current preparation's handlers: one shot each, dropped together when either fires, so a
  // re-preparation never starts the world twice.
  engine::Subscription preparedLoaded_, preparedStart_, videoError_;
  // The scale to give back once the video is prepared, while the world waits hidden for it.
  std::optional<engine::Vector3> hiddenScale_;
  void DropVideoWait();
};

// Registers the sky templates "3DObject/Prefabs/skyvoid" and "3DObject/Prefabs/skypic" (plus the
// 180 and stereo variants: the same sphere, whose material's layout keywords pick the half or the eye).
void RegisterWorldTemplates();

}  // namespace player
