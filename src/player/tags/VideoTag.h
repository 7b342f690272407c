#pragma once
// The wrapper of one video player: the flat video of a video tag, or the 360 video of a world
// (topic none). It loads the file, plays and pauses it, raises prepareCompletedEvent when the
// player is ready (at its prepared and first-frame events, and at the first play of a world video
// played before it was prepared), marks the video done at its end (a tag video that does not loop
// is paused there), pauses it while the application has no focus, and lowers the world's 360
// video to a fifth of its volume while a tag video with sound plays (once per play, however often
// it is asked to play; given back at its pause and at its end).
//
// A tag's video follows its tag: a tag without a bubble plays its video as it appears; opening a
// bubble tag's content plays it from the start, closing it stops it. The tag's controls play
// (muting the world's sounds when the video has its own), pause (giving them back) and replay.
//
// A player error is logged with its message and reported; the video keeps its state, and a world
// video that fails raises prepareCompletedEvent so that its world does not wait for it forever.
// Main thread only.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "player/tags/TagControllerScript.h"

namespace engine {
class VideoPlayer;
}

namespace player {

class TopicScript;

class VideoTag : public engine::Component {
 public:
  engine::Handle<engine::VideoPlayer> video;
  bool IsStereo = false;
  bool isTransparent = false;
  bool is2D = false;
  engine::Handle<TopicScript> topic;  // none for a world's video
  engine::Event<> prepareCompletedEvent;
  bool EventCalled = false;
  bool isDone = false;
  bool focusLost = false;

  bool IsPlaying() const;
  bool IsLooping() const;
  bool IsPrepared() const;
  bool IsDone() const { return isDone; }
  float Volume() const;
  void set_Volume(float v);

  void LoadVideo(const std::string& path, float volume, bool autoPlay, long long startOffset = 0);
  void PlayVideo();
  void PauseVideo();
  void ResetVideo();
  void ReplayVideo();
  void CloseVideo();
  void LoopVideo(bool loop);
  void Seek(double milliseconds);
  void Mute();
  void Unmute();
  void PrepareStereo();
  // The tag's playback: play and mute the world when the video has sound and the tag is not
  // modal; pause and unmute the world; replay from the start and mute the world when needed.
  void PlayVideo2DElement();
  void PauseVideo2DElement();
  void ReplayVideo2DElement();
  // Plays the tag's video as soon as it can (each frame until it plays).
  engine::Routine LaunchVideo();
  // The tag was restored on a later visit of its world: an opened looping video without a
  // bubble plays again; any other stays as its saved state left it.
  void TriggerOnRestart(bool playSound);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnDestroy() override;

  // The world video's volume a playing tag video leaves it (a fifth).
  static constexpr float DuckFactor = 0.2f;

 private:
  void Prepared();
  void Finished();
  void Failed(const std::string& message);
  void RestoreWorldVolume();
  void Listen();
  bool isWorldVideo() const { return !topic.alive() && !hadTopic_; }
  void FollowTag();
  void MuteWorldIfNeeded();
  bool hadTopic_ = false;
  bool launchedOnAppear_ = false;
  bool ducked_ = false;  // the world's video was lowered by this play
  TagActivationWatch watch_;
  engine::RoutineHandle launch_;
  bool listening_ = false;
  engine::ScopedSubscription onPrepared_, onFirstFrame_, onEnd_, onError_, onSeek_;
};

}  // namespace player
