/*
 * Drives one engine video player for either a tag or a world, and turns the player's events into
 * state the rest of the player can read. LoadVideo hands over the source and starts preparing;
 * Prepared, Finished and Failed then react to the player's signals, while Update polls the tag and
 * the application's focus each frame. Tag launches run as a coroutine that keeps asking until the
 * player reports it plays. isDone, EventCalled, ducked_ and launchedOnAppear_ carry the state
 * between these paths, so a new way to play or stop must keep them in step.
 */
#include "player/tags/VideoTag.h"

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/video/VideoPlayer.h"
#include "model/TopicWorld.h"
#include "player/ExperienceScript.h"
#include "player/WorldScript.h"
#include "player/tags/TopicScript.h"
#include "telemetry/ErrorManager.h"

namespace player {

void VideoTag::Awake() {
  if (!video) video = sceneObject()->GetComponent<engine::VideoPlayer>();
}

void VideoTag::OnEnable() { Listen(); }

// Each callback holds a handle to this component and tests it first, so an event that arrives
// after its destruction does nothing. Prepared and first-frame share one handler, so
// prepareCompletedEvent can be raised more than once for one load.
void VideoTag::Listen() {
  if (!video) return;
  listening_ = true;
  engine::Handle<VideoTag> self(this);
  onPrepared_ = video->prepared.Subscribe([self] {
    if (self) self->Prepared();
  });
  onFirstFrame_ = video->firstFrameReady.Subscribe([self] {
    if (self) self->Prepared();
  });
  onEnd_ = video->loopPointReached.Subscribe([self] {
    if (self) self->Finished();
  });
  onError_ = video->error.Subscribe([self](const std::string& message) {
    if (self) self->Failed(message);
  });
  // A finished seek has moved the video off its end, so it no longer counts as done.
  onSeek_ = video->seekCompleted.Subscribe([self] {
    if (self) self->isDone = false;
  });
}

void VideoTag::OnDisable() {
  onPrepared_ = {};
  onFirstFrame_ = {};
  onEnd_ = {};
  onError_ = {};
  onSeek_ = {};
  listening_ = false;
  EventCalled = false;
}

void VideoTag::OnDestroy() {
  if (video) video->Close();
}

bool VideoTag::IsPlaying() const { return video && video->isPlaying(); }
bool VideoTag::IsLooping() const { return video && video->isLooping(); }
bool VideoTag::IsPrepared() const { return video && video->isPrepared(); }
float VideoTag::Volume() const { return video ? video->volume() : 0.0f; }
void VideoTag::set_Volume(float v) {
  if (video) video->SetVolume(v);
}

void VideoTag::LoadVideo(const std::string& path, float volume, bool autoPlay, long long startOffset) {
  (void)autoPlay;  // whether it plays once prepared follows from whose video it is (below)
  if (!video) video = sceneObject()->GetComponent<engine::VideoPlayer>();
  if (!video) return;
  // Remembers the tag for good: once its handle dies, isWorldVideo would otherwise take this video
  // for a world's.
  if (topic) hadTopic_ = true;
  // OnEnable subscribes nothing when no player exists yet, so the subscription is made up here;
  // listening_ prevents a second one.
  if (isActiveAndEnabled() && !listening_) Listen();
  video->SetSource(path, startOffset);
  video->SetVolume(volume);
  video->autoStart = isWorldVideo();
  if (topic && topic->Topic) video->set_isLooping(topic->Topic->Loop);
  video->Prepare();
}

void VideoTag::Prepared() {
  // Set before PlayVideo, which would otherwise raise prepareCompletedEvent itself, ahead of the
  // call below.
  EventCalled = true;
  isDone = false;
  if (IsStereo) PrepareStereo();
  if (video && video->autoStart) PlayVideo();
  prepareCompletedEvent.Invoke();
}

void VideoTag::Failed(const std::string& message) {
  engine::Log::Error("Video player error: {}", message);
  telemetry::ErrorManager::Report("Video player error: " + message);
  // A world waiting for its video goes on without it: its tags show over the empty sky.
  if (isWorldVideo() && !EventCalled) {
    EventCalled = true;
    prepareCompletedEvent.Invoke();
  }
}

void VideoTag::Finished() {
  isDone = true;
  // A looping video reaches this point on every lap and must keep playing.
  if (isWorldVideo() || IsLooping()) return;
  // The player has stopped by itself at the end: the world's video must still get its volume back.
  if (IsPlaying()) PauseVideo();
  else RestoreWorldVolume();
}

void VideoTag::PlayVideo() {
  if (!video) return;
  if (isTransparent)
    if (auto* r = sceneObject()->GetComponent<engine::MeshRenderer>()) {
      auto c = r->material()->color();
      r->material()->set_color({c.r, c.g, c.b, 0.8f});
    }
  if (!isWorldVideo()) {
    // The world's own video steps back while a tag video with sound plays.
    // Once per play: a launch asks to play every frame until the player reports it plays.
    WorldScript* world = topic ? topic->World() : nullptr;
    if (!ducked_ && world && world->videoTagElement && world->videoTagElement->isPlaying() && Volume() != 0) {
      // Multiplying is not repeatable: a world at 0.5 drops to 0.1, and without ducked_ the next
      // frame's request would take it to 0.02.
      world->videoTagElement->SetVolume(world->videoTagElement->volume() * DuckFactor);
      ducked_ = true;
    }
  } else if (!EventCalled) {
    EventCalled = true;
    prepareCompletedEvent.Invoke();
  }
  video->Play();
}

// Sets the volume from the world's document instead of undoing the multiplication: 0.5 lowered to
// 0.1 returns to 0.5, or to 1 when the document gives no volume.
void VideoTag::RestoreWorldVolume() {
  if (isWorldVideo()) return;
  ducked_ = false;
  WorldScript* world = topic ? topic->World() : nullptr;
  if (world && world->videoTagElement && Volume() != 0)
    world->videoTagElement->SetVolume(world->World && world->World->VideoVolume
                                          ? static_cast<float>(*world->World->VideoVolume)
                                          : 1.0f);
}

void VideoTag::PauseVideo() {
  if (!video || !video->isPlaying()) return;
  RestoreWorldVolume();
  video->Pause();
}

void VideoTag::ResetVideo() {
  isDone = false;
  if (video) video->Stop();
}

// Pausing a playing video clears ducked_, so the next play lowers the world's video afresh.
// Nothing here calls PlayVideo; FollowTag launches separately after the rewind.
void VideoTag::ReplayVideo() {
  PauseVideo();
  isDone = false;
  if (video) video->Seek(0);
}

void VideoTag::CloseVideo() {
  if (video) video->Close();
}

void VideoTag::LoopVideo(bool loop) {
  if (video) video->set_isLooping(loop);
}

void VideoTag::Seek(double milliseconds) {
  if (video) video->Seek(milliseconds);
}

void VideoTag::Mute() {
  if (video) video->SetMute(true);
}

void VideoTag::Unmute() {
  if (video) video->SetMute(false);
}

// The sky shader picks each eye's half of a stereo frame itself: the stereo video needs no camera.
void VideoTag::PrepareStereo() {}

// Goes by the volume in the tag's document, not the player's current one; an unset volume counts
// as silent.
void VideoTag::MuteWorldIfNeeded() {
  const model::Topic* t = topic && topic->Topic ? topic->Topic.get() : nullptr;
  if (!t || !t->Volume || *t->Volume <= 0 || t->IsModal || !topic->Experience) return;
  if (auto* w = topic->Experience->CurrentWorldScript()) w->MuteWorld();
}

void VideoTag::PlayVideo2DElement() {
  PlayVideo();
  MuteWorldIfNeeded();
}

void VideoTag::PauseVideo2DElement() {
  PauseVideo();
  if (topic && topic->Experience)
    if (auto* w = topic->Experience->CurrentWorldScript()) w->UnmuteWorld();
}

void VideoTag::ReplayVideo2DElement() {
  ReplayVideo();
  MuteWorldIfNeeded();
}

engine::Routine VideoTag::LaunchVideo() {
  while (!IsPlaying()) {
    PlayVideo2DElement();
    // Leaves at once when the play took effect; otherwise the request is repeated next frame.
    if (IsPlaying()) break;
    co_await engine::NextFrame{};
  }
}

void VideoTag::FollowTag() {
  const model::Topic* t = topic->Topic.get();
  if (!t || !topic->LaunchesVideo()) return;  // the editor shows the video still
  auto startLaunch = [this] {
    // Two launches must not run side by side, so the earlier one is stopped first.
    if (!launch_.done()) StopCoroutine(launch_);
    launch_ = StartCoroutine(LaunchVideo());
  };
  if (!t->HasBubble) {
    // Drawn only when opened: it plays once it appears, on the visit that started its tag (a
    // restored one plays again only through TriggerOnRestart).
    auto* a = topic->anim();
    // isVisible stays true after the tag has appeared, so without launchedOnAppear_ a paused or
    // ended video would be started again on the next frame.
    if (!launchedOnAppear_ && !topic->restoredOnEntry && a && a->GetBool("isVisible")) {
      launchedOnAppear_ = true;
      startLaunch();
    }
    return;
  }
  if (watch_.Poll(topic.get()) != TagActivationWatch::Edge::Activated) return;
  auto* content = topic->contentAnim();
  // A tag without a content animator counts as open on activation.
  const bool open = !content || content->GetBool("isOpened");
  // On closing, a launch still waiting for the player would otherwise start the video after the
  // content is shut.
  if (!launch_.done()) StopCoroutine(launch_);
  ReplayVideo2DElement();
  if (open) startLaunch();
}

void VideoTag::TriggerOnRestart(bool /*playSound*/) {
  const model::Topic* t = topic ? topic->Topic.get() : nullptr;
  if (!t || t->HasBubble || !t->Loop || !topic->LaunchesVideo()) return;
  // Keeps FollowTag from launching the same video a second time.
  launchedOnAppear_ = true;
  if (!launch_.done()) StopCoroutine(launch_);
  launch_ = StartCoroutine(LaunchVideo());
}

void VideoTag::Update() {
  if (!video) return;
  if (topic) FollowTag();
  engine::Engine* e = engine::Engine::Current();
  const bool focused = !e || e->hasFocus();
  // focusLost is set only when this code paused the video, so one that was already paused or done
  // stays so when focus returns.
  if (!focused && !focusLost) {
    if (IsPlaying() && !isDone) {
      PauseVideo();
      focusLost = true;
    }
  } else if (focused && focusLost) {
    focusLost = false;
    PlayVideo();
  }
}

}  // namespace player
