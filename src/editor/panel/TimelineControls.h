#pragma once
// The 360-video timeline of the editor's window: a play/pause toggle, a seek bar and a
// "mm:ss / mm:ss" label. It follows the selected scene: shown while a 360-video scene with a
// video is selected and that video is prepared, hidden otherwise.
//
// Invariants:
//   - The video is held by handle: a video destroyed with its scene is simply gone (every
//     operation then does nothing).
//   - One prepared-event subscription at most, for the scene selected now: selecting another
//     scene drops the former one's.
//   - Only the user's moves of the bar seek: the follower and Reset move it without notifying.
// Main thread only.
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "model/TopicWorld.h"

namespace engine {
class Graphic;
class SceneObject;
class Slider;
class Text;
class Toggle;
class Transform;
class VideoPlayer;
}

namespace editor {

class EditWorldScript;

class TimelineControls : public engine::Component {
 public:
  // What the timeline needs of a selected scene: its original world's type and media, and the
  // scene's 360 video player (none for a scene without one).
  struct SelectedScene {
    model::TopicWorld::WorldTypeEnum type = model::TopicWorld::WorldTypeEnum::Void;
    std::optional<std::string> media;
    engine::Handle<engine::VideoPlayer> video;
  };

  // The timeline's widgets under parent (a bar of width units); the content starts hidden.
  static TimelineControls* Create(engine::Transform* parent, float width);

  engine::Handle<engine::SceneObject> Content;  // what is shown or hidden
  engine::Handle<engine::Slider> ProgressBar;
  engine::Handle<engine::Text> Timer;
  engine::Handle<engine::Toggle> PlayPauseToggle;
  engine::Handle<engine::Graphic> PlayImage, PauseImage;

  int currentTimeMs() const { return currentTimeMs_; }
  void set_currentTimeMs(int value);
  int maxTimeMs() const { return maxTimeMs_; }
  void set_maxTimeMs(int value);

  void UpdateSelectedScene(const std::optional<SelectedScene>& scene);
  void PlayPause(bool play);
  void Play();
  void Pause();
  void Reset();
  void SetVideoTime(float timeMs);
  void StopPlayingRoutine();

  bool IsShown() const;
  engine::VideoPlayer* currentVideo() const { return currentVideo_.get(); }
  bool IsFollowing() const { return follower_.has_value(); }

  // "{0:d2}:{1:d2} / {2:d2}:{3:d2}" of the two times.
  static std::string FormatTimer(int currentMs, int maxMs);
  // What the timeline follows of an editor scene (none without one).
  static std::optional<SelectedScene> Of(editor::EditWorldScript* scene);

  // Follows the editor's selected scene from its creation on.
  void Awake() override;
  void OnDestroy() override;

 private:
  void Show(bool shown);
  void OnPrepared();
  void TogglePlayButton(bool isPlaying);
  void SetTimer();
  engine::Routine Follow();

  int currentTimeMs_ = 0;
  int maxTimeMs_ = 1;
  engine::Handle<engine::VideoPlayer> currentVideo_;
  std::optional<engine::RoutineHandle> follower_;
  engine::ScopedSubscription prepared_;
  engine::ScopedSubscription barChanged_;
  engine::ScopedSubscription toggleChanged_;
  engine::ScopedSubscription sceneChanged_;
};

}  // namespace editor
