// The playback controls: the Pop effect where the tag plays its sounds, then the control handed
// to the tag by its type.
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/SceneObject.h"
#include "engine/video/fake/FakeVideoBackend.h"
#include "engine/video/VideoPlayer.h"
#include "player/PlayerFixture.h"
#include "player/SoundManager.h"
#include "player/tags/Mic.h"
#include "player/tags/SlideShowController.h"
#include "player/tags/TagControllerScript.h"
#include "player/tags/TagWorld.h"
#include "player/tags/VideoTag.h"

namespace {

using player::SoundManager;
using CT = player::TagControllerScript::ControllerTypeEnum;

// A tag component that answers the controls itself (as the microphone tag does).
struct RecordingTarget : engine::Component, player::ITagControlTarget {
  std::vector<CT> got;
  void ControllerTriggered(CT type) override { got.push_back(type); }
};

const char* kTopics = R"([
      {"Id":"clip","Type":"Video2D","IsOpened":true,"Media":"clip","Volume":1},
      {"Id":"slides","Type":"Slides2D","IsOpened":true,"HasBubble":true,"Media":"deck"},
      {"Id":"mic","Type":"Mic","HasBubble":true},
      {"Id":"info","Type":"Info","HasBubble":true}])";

class Controls : public tags_test::TagWorldTest {
 protected:
  void SetUp() override {
    TagWorldTest::SetUp();
    SoundManager::Reset();
    fake = std::make_shared<engine::FakeVideoBackend>();
    engine::VideoSystem::Use(fake);
  }
  void TearDown() override {
    engine::VideoSystem::Reset();
    SoundManager::Reset();
    TagWorldTest::TearDown();
  }
  void Play() {
    auto doc = EveryTagWorld(kTopics);
    doc->Experience->EffectsVolume = 0.4;
    fake->Register(mediaPaths["clip"], {64, 32, 30, 300, 1, ""});
    Launch(doc);
    SoundManager::Init();
  }
  // The control of that type under the tag's content, as the drawing made it.
  player::TagControllerScript* Control(player::TopicScript* tag, CT type) {
    for (auto* c : tag->content->GetComponentsInChildren<player::TagControllerScript>(true))
      if (c->type == type) return c;
    return nullptr;
  }
  // The clickable bubble the drawing gave a control.
  static player::BubbleClick* Bubble(player::TagControllerScript* control) {
    return control ? control->sceneObject()->GetComponentInChildren<player::BubbleClick>() : nullptr;
  }
  int Pops(player::TopicScript* tag) {
    int n = 0;
    for (auto* s : tag->sceneObject()->GetComponentsInChildren<player::SoundPlayerScript>(true))
      if (s->clip == SoundManager::EffectClip(SoundManager::SoundEffect::Pop)) {
        ++n;
        EXPECT_FLOAT_EQ(s->volume, 0.4f);
      }
    return n;
  }
  std::shared_ptr<engine::FakeVideoBackend> fake;
};

TEST_F(Controls, APressPopsAndHandsTheControlToItsTag) {
  Play();
  auto* clip = Tag("clip");
  auto* slides = Tag("slides");
  auto* video = clip->content->GetComponentInChildren<player::VideoTag>();
  ASSERT_NE(video, nullptr);
  ASSERT_TRUE(StepUntil([&] { return video->IsPrepared(); }, 10));
  engine::PointerEventData click;

  // Video: play, pause, stop (back to the start); each control's own bubble takes the click.
  ASSERT_NE(Control(clip, CT::Play), nullptr);
  Bubble(Control(clip, CT::Play))->OnPointerClick(click);
  EXPECT_TRUE(video->IsPlaying());
  EXPECT_EQ(Pops(clip), 1);
  Step(30);
  Bubble(Control(clip, CT::Pause))->OnPointerClick(click);
  EXPECT_FALSE(video->IsPlaying());
  const double pausedAt = video->video->timeMs();
  EXPECT_GT(pausedAt, 300);
  Bubble(Control(clip, CT::Stop))->OnPointerClick(click);
  Step(2);
  EXPECT_LT(video->video->timeMs(), 50);
  EXPECT_FALSE(video->IsDone());
  EXPECT_EQ(Pops(clip), 3);

  // Slides: next and previous.
  auto* show = slides->content->GetComponentInChildren<player::SlideshowController>();
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(Control(slides, CT::Prev)->sceneObject(), show->prevButton.get());
  Bubble(Control(slides, CT::Next))->OnPointerClick(click);
  EXPECT_EQ(show->currentPicture, 1);
  Bubble(Control(slides, CT::Prev))->OnPointerClick(click);
  EXPECT_EQ(show->currentPicture, 0);
  EXPECT_EQ(Pops(slides), 2);

  // The microphone tag takes its own controls: Play replays its recording and shows Stop, Stop
  // ends the replay and shows Play. Other tags ignore them.
  auto* mic = dynamic_cast<player::Mic*>(Tag("mic"));
  ASSERT_NE(mic, nullptr);
  auto* micController = mic->tagController->GetComponent<player::TagControllerScript>();
  ASSERT_NE(micController, nullptr);
  ASSERT_EQ(micController->playObject.get(), mic->playObject.get());
  ASSERT_EQ(micController->stopObject.get(), mic->stopObject.get());
  mic->recordedSound = engine::AudioClip::Create("take", 44100, 1, 44100);
  mic->playObject->SetActive(true);
  mic->playObject->GetComponentInChildren<player::BubbleClick>()->OnPointerClick(click);
  EXPECT_TRUE(SoundManager::IsRegistered(mic->recordedSound));
  EXPECT_FALSE(mic->playObject->activeSelf());
  EXPECT_TRUE(mic->stopObject->activeSelf());
  mic->stopObject->GetComponentInChildren<player::BubbleClick>()->OnPointerClick(click);
  EXPECT_TRUE(mic->playObject->activeSelf());
  EXPECT_FALSE(mic->stopObject->activeSelf());
  EXPECT_EQ(Pops(mic), 2);
  auto* info = Tag("info");
  auto* infoTarget = info->content->AddComponent<RecordingTarget>();
  engine::SceneObject::Create("Next", &info->content->transform())->AddComponent<player::TagControllerScript>()->Trigger(CT::Next);
  EXPECT_TRUE(infoTarget->got.empty());
  EXPECT_EQ(Pops(info), 1);  // the press is still heard
}

}  // namespace
