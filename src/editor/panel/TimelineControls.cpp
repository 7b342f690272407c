/*
 * Builds the seek timeline and keeps it in step with the selected scene's 360 video. A selection
 * change passes through Of to UpdateSelectedScene, which waits for the video to be prepared if
 * need be; OnPrepared then shows the content, resets it and starts listening to the bar. The
 * user's toggle leads to Play or Pause, a drag of the bar to SetVideoTime. While the video plays,
 * the Follow routine copies its time to the bar and label once a frame. The code moves the bar and
 * the toggle without notifying, so its own updates do not come back as seeks or play requests.
 */
#include "editor/panel/TimelineControls.h"

#include <cmath>
#include <cstdio>

#include "common/Widgets.h"
#include "editor/EditWorldScript.h"
#include "editor/EditorState.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/video/VideoPlayer.h"

namespace editor {

using engine::Vector2;
namespace W = app::Widgets;

namespace {
constexpr engine::Color kAccent{0.22f, 0.56f, 0.95f, 1.0f};
}  // namespace

// The component sits on the root while Show switches only the content below it, so a hidden
// timeline still has its own object active and can follow selections.
TimelineControls* TimelineControls::Create(engine::Transform* parent, float width) {
  engine::RectTransform* root = W::Rect(parent, "Timeline", {0.5f, 0}, {0, 15}, {width, 60});
  auto* timeline = root->sceneObject()->AddComponent<TimelineControls>();
  engine::Image* content = W::Panel(root, "Content", W::Surface, {0.5f, 0.5f}, {0, 0}, {width, 60});
  timeline->Content = content->sceneObject();

  // Play/pause: one toggle with two faces.
  engine::Image* toggleBack = W::Panel(content->rectTransform(), "PlayPause", W::Background, {0, 0.5f}, {10, 0}, {44, 44});
  auto* toggle = toggleBack->sceneObject()->AddComponent<engine::Toggle>();
  engine::Image* play = W::Panel(toggleBack->rectTransform(), "Play", W::TextColor, {0.5f, 0.5f}, {0, 0}, {18, 22});
  engine::Image* pause = W::Panel(toggleBack->rectTransform(), "Pause", kAccent, {0.5f, 0.5f}, {0, 0}, {20, 20});
  // Both faces let pointer hits through to the background, which carries the toggle.
  play->raycastTarget = false;
  pause->raycastTarget = false;
  timeline->PlayPauseToggle = toggle;
  timeline->PlayImage = play;
  timeline->PauseImage = pause;

  // The seek bar between the toggle and the label.
  const float barWidth = width - 44 - 190;
  engine::Image* bar = W::Panel(content->rectTransform(), "ProgressBar", W::Background, {0, 0.5f}, {64, 0}, {barWidth, 16});
  auto* slider = bar->sceneObject()->AddComponent<engine::Slider>();
  engine::Image* fill = W::Panel(bar->rectTransform(), "Fill", kAccent, {0, 0.5f}, {0, 0}, {0, 16});
  fill->raycastTarget = false;
  // Anchored from (0,0) to (0,1) with no size of its own, the fill spans the bar's height and
  // starts at zero width.
  fill->rectTransform()->set_anchorMin({0, 0});
  fill->rectTransform()->set_anchorMax({0, 1});
  fill->rectTransform()->set_sizeDelta({0, 0});
  engine::Image* handle = W::Panel(bar->rectTransform(), "Handle", W::TextColor, {0, 0.5f}, {0, 0}, {12, 28});
  handle->raycastTarget = false;
  slider->fillRect = fill->rectTransform();
  slider->handleRect = handle->rectTransform();
  // The bar counts in milliseconds, so whole steps lose nothing when SetVideoTime casts to int.
  slider->set_wholeNumbers(true);
  timeline->ProgressBar = slider;

  timeline->Timer = W::Label(content->rectTransform(), "Timer", "00:00 / 00:00", 22, engine::TextAnchor::MiddleRight,
                             W::TextColor, {1, 0.5f}, {-10, 0}, {170, 40});
  // A maximum of 1 keeps the bar's range from being empty until a video gives its length.
  timeline->set_maxTimeMs(1);
  timeline->set_currentTimeMs(0);
  timeline->toggleChanged_ = toggle->onValueChanged.Subscribe([h = engine::Handle<TimelineControls>(timeline)](bool on) {
    if (auto* t = h.get()) t->PlayPause(on);
  });
  timeline->TogglePlayButton(false);
  timeline->Show(false);
  return timeline;
}

// Integer division drops the part of a second: 125999 ms gives 2 minutes and 125 - 120 = 5
// seconds, "02:05". Minutes are not carried into hours, so 3725000 ms reads "62:05".
std::string TimelineControls::FormatTimer(int currentMs, int maxMs) {
  const int minutes = currentMs / 60000;
  const int seconds = currentMs / 1000 - minutes * 60;
  const int maxMinutes = maxMs / 60000;
  const int maxSeconds = maxMs / 1000 - maxMinutes * 60;
  char text[64];
  std::snprintf(text, sizeof text, "%02d:%02d / %02d:%02d", minutes, seconds, maxMinutes, maxSeconds);
  return text;
}

void TimelineControls::set_currentTimeMs(int value) {
  currentTimeMs_ = value;
  // Notifying here would make each frame of Follow seek the video through SetVideoTime.
  if (auto* bar = ProgressBar.get()) bar->SetValueWithoutNotify(static_cast<float>(value));
  SetTimer();
}

void TimelineControls::set_maxTimeMs(int value) {
  maxTimeMs_ = value;
  if (auto* bar = ProgressBar.get()) bar->set_maxValue(static_cast<float>(value));
  SetTimer();
}

void TimelineControls::SetTimer() {
  if (auto* label = Timer.get()) label->set_text(FormatTimer(currentTimeMs_, maxTimeMs_));
}

bool TimelineControls::IsShown() const {
  const engine::SceneObject* content = Content.get();
  return content ? content->activeSelf() : sceneObject()->activeSelf();
}

void TimelineControls::Show(bool shown) {
  if (auto* content = Content.get()) content->SetActive(shown);
}

void TimelineControls::UpdateSelectedScene(const std::optional<SelectedScene>& scene) {
  prepared_ = {};  // the former scene's video no longer concerns the timeline
  barChanged_ = {};
  const bool hasVideo = scene && scene->type == model::TopicWorld::WorldTypeEnum::Video360 && scene->media &&
                        !scene->media->empty() && scene->video.alive();
  if (!hasVideo) {
    // Without a video, Play, Pause, Reset and SetVideoTime return at once.
    currentVideo_ = nullptr;
    StopPlayingRoutine();
    Show(false);
    return;
  }
  currentVideo_ = scene->video;
  // A video that is ready already is taken over directly; the event serves only one still
  // preparing.
  if (currentVideo_->isPrepared()) {
    OnPrepared();
    return;
  }
  Show(false);
  StopPlayingRoutine();
  engine::Handle<TimelineControls> self(this);
  prepared_ = currentVideo_->prepared.Subscribe([self] {
    if (auto* t = self.get()) t->OnPrepared();
  });
}

void TimelineControls::OnPrepared() {
  prepared_ = {};  // once per selection
  // The video may have been destroyed with its scene between the selection and this call.
  if (!currentVideo_.alive()) return;
  Show(true);
  Reset();
  engine::Handle<TimelineControls> self(this);
  if (auto* bar = ProgressBar.get()) {
    // Subscribed only after Reset, so the bar's change to the new video's range cannot arrive as a
    // seek.
    barChanged_ = bar->onValueChanged.Subscribe([self](float value) {
      if (auto* t = self.get()) t->SetVideoTime(value);
    });
  }
}

void TimelineControls::Reset() {
  engine::VideoPlayer* video = currentVideo_.get();
  if (!video) return;
  video->Stop();  // paused at the start, still prepared
  TogglePlayButton(false);
  StopPlayingRoutine();
  // The time goes to 0 before the maximum changes: after a stop at 90 s, a 30 s video would
  // otherwise get a bar value beyond its end.
  set_currentTimeMs(0);
  set_maxTimeMs(static_cast<int>(video->lengthMs()));
}

void TimelineControls::SetVideoTime(float timeMs) {
  engine::VideoPlayer* video = currentVideo_.get();
  if (!video) return;
  const int whole = static_cast<int>(timeMs);
  video->Seek(whole);
  // A paused video has no follower, so the label must be updated here.
  set_currentTimeMs(whole);
}

void TimelineControls::PlayPause(bool play) {
  if (play) Play();
  else Pause();
}

void TimelineControls::Play() {
  engine::VideoPlayer* video = currentVideo_.get();
  // An already playing video keeps its follower; a second one is not started.
  if (!video || video->isPlaying()) return;
  video->Play();
  StopPlayingRoutine();
  follower_ = StartCoroutine(Follow());
  TogglePlayButton(true);
}

void TimelineControls::Pause() {
  engine::VideoPlayer* video = currentVideo_.get();
  if (!video || !video->isPlaying()) return;
  video->Pause();
  StopPlayingRoutine();
  TogglePlayButton(false);
}

void TimelineControls::StopPlayingRoutine() {
  // Safe to call without a follower, as Play and Reset do.
  if (follower_) {
    StopCoroutine(*follower_);
    follower_.reset();
  }
}

void TimelineControls::TogglePlayButton(bool isPlaying) {
  if (auto* g = PlayImage.get()) g->sceneObject()->SetActive(!isPlaying);
  if (auto* g = PauseImage.get()) g->sceneObject()->SetActive(isPlaying);
  if (auto* toggle = PlayPauseToggle.get()) toggle->SetIsOnWithoutNotify(isPlaying);
}

engine::Routine TimelineControls::Follow() {
  for (;;) {
    // Looked up again after each frame, since the video can go while the routine waits. Pausing
    // does not end this loop; Pause stops the routine from outside.
    const engine::VideoPlayer* video = currentVideo_.get();
    if (!video) break;
    set_currentTimeMs(static_cast<int>(std::floor(video->timeMs())));
    co_await engine::NextFrame{};
  }
  // The routine clears its own handle, so IsFollowing turns false and StopPlayingRoutine does not
  // stop a finished routine.
  follower_.reset();
}

std::optional<TimelineControls::SelectedScene> TimelineControls::Of(EditWorldScript* scene) {
  // No scene or no original world counts as no selection, which hides the timeline.
  if (!scene || !scene->OriginalWorld) return std::nullopt;
  SelectedScene selected;
  selected.type = scene->OriginalWorld->Type;
  selected.media = scene->OriginalWorld->Media;
  selected.video = scene->videoTagElement;
  return selected;
}

void TimelineControls::Awake() {
  engine::Handle<TimelineControls> self(this);
  sceneChanged_ = EditorState::OnSelectedSceneChanged().Subscribe([self](EditWorldScript* scene) {
    if (auto* t = self.get()) t->UpdateSelectedScene(Of(scene));
  });
  // The event reports only later changes, so the scene selected already is applied by hand.
  UpdateSelectedScene(Of(EditorState::SelectedScene()));
}

void TimelineControls::OnDestroy() {
  sceneChanged_ = {};
  prepared_ = {};
  barChanged_ = {};
  toggleChanged_ = {};
}

}  // namespace editor
