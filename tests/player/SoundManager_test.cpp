// The sound service on the silent backend: overlap rule, nested starts, one player per clip,
// focus pause, effects and clip loading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "model/Topic.h"
#include "player/SoundManager.h"
#include "support/TestEngine.h"

using player::SoundManager;
using player::SoundPlayerScript;
namespace fs = std::filesystem;

namespace {

// Builds a mono clip of constant samples at 8000 Hz, so the requested seconds alone fix its
// length: Clip("a", 2) holds 16000 samples.
std::shared_ptr<engine::AudioClip> Clip(const std::string& name, float seconds) {
  const int rate = 8000;
  return engine::AudioClip::FromSamples(name, std::vector<float>(static_cast<size_t>(seconds * rate), 0.2f), 1, rate);
}

// An unset canOverlap is a third state beside true and false: the tag then has no say of its own
// in the overlap rule.
model::Topic Tag(const std::string& id, std::optional<bool> canOverlap = std::nullopt) {
  model::Topic t;
  t.Id = id;
  t.CanSoundOverlap = canOverlap;
  return t;
}

// The audio system and the sound service are reached through static calls, so what one test leaves
// playing would reach the next one unless both are reset around each test.
class SoundManagerTest : public testing_support::TestEngine {
 protected:
  // The audio system is reset before the engine comes up, the sound service once the engine is
  // there. The step then lets the engine work through that reset before the test body starts.
  void SetUp() override {
    engine::AudioSystem::Reset();
    TestEngine::SetUp();
    SoundManager::Reset();
    Step();
  }
  // Undoes SetUp in reverse order, so the sound service is cleared while the engine still exists.
  void TearDown() override {
    SoundManager::Reset();
    TestEngine::TearDown();
    engine::AudioSystem::Reset();
  }
};

}  // namespace

// A starting tag sound ends the one already playing unless the experience or the starting tag
// allows overlap. Either permission is enough: in the third row the tag says false, yet the
// experience's true lets both sounds play on.
TEST_F(SoundManagerTest, OverlapRuleEndsTheEarlierTagSoundWithItsCallback) {
  struct Case {
    const char* name;
    bool experienceOverlap;
    std::optional<bool> secondTagOverlap;
    bool firstEnds;
  };
  const Case cases[] = {
      {"no overlap anywhere", false, std::nullopt, true},
      {"second tag allows it", false, true, false},
      {"experience allows it, tag says false", true, false, false},
      {"tag false, experience false", false, false, true},
  };
  for (const auto& c : cases) {
    // The callbacks below capture this row's vector by reference, and the second sound is still
    // playing when the row ends. KillAll drops such sounds without running their callbacks, so
    // nothing writes to a vector that is gone.
    SoundManager::KillAll(true);
    Step();
    auto a = Clip("a", 2), b = Clip("b", 2);
    std::vector<std::string> ended;
    auto* first = SoundManager::PlayTagSound(a, nullptr, [&] { ended.push_back("first"); }, Tag("t1"), c.experienceOverlap);
    // The handle turns false once the player's object is destroyed, which a raw pointer could not
    // show. That is why the first player is checked through it further down.
    engine::Handle<SoundPlayerScript> firstH(first);
    Step(2);
    // The first tag leaves its overlap flag unset in every row, so the table varies the flag of
    // the starting tag only.
    auto* second = SoundManager::PlayTagSound(
        b, nullptr, [&] { ended.push_back("second"); }, Tag("t2", c.secondTagOverlap), c.experienceOverlap);
    ASSERT_TRUE(second) << c.name;
    Step();
    EXPECT_EQ(ended, c.firstEnds ? std::vector<std::string>{"first"} : std::vector<std::string>{}) << c.name;
    EXPECT_EQ(SoundManager::IsRegistered(a), !c.firstEnds) << c.name;
    EXPECT_EQ(static_cast<bool>(firstH), !c.firstEnds) << c.name;  // an ended player's object goes
    EXPECT_TRUE(second->IsPlaying()) << c.name;
    EXPECT_TRUE(SoundManager::IsRegistered(b)) << c.name;
  }
}

// Starting b ends a, and a's callback tries to start c while b's start is still under way. The
// nested c is ended at once with its own callback and its start returns null, then b goes on to
// play. Without this, a callback could leave a second sound running beside b.
TEST_F(SoundManagerTest, ASoundStartedFromAnEndCallbackDuringAStartEndsAtOnce) {
  auto a = Clip("a", 2), b = Clip("b", 2), c = Clip("c", 2);
  std::vector<std::string> events;
  SoundManager::PlayTagSound(
      a, nullptr,
      [&] {
        events.push_back("a ended");
        auto* third = SoundManager::PlayTagSound(c, nullptr, [&] { events.push_back("c ended"); }, Tag("tc"), false);
        events.push_back(third ? "c playing" : "c gone");
      },
      Tag("ta"), false);
  Step();
  auto* second = SoundManager::PlayTagSound(b, nullptr, [&] { events.push_back("b ended"); }, Tag("tb"), false);
  // No step lies between b's start and this check, so the whole chain has run inside that one
  // PlayTagSound call.
  EXPECT_EQ(events, (std::vector<std::string>{"a ended", "c ended", "c gone"}));
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->IsPlaying());
  // Both a and the nested c have left the registry, which leaves b alone in it.
  EXPECT_EQ(SoundManager::RegisteredTagSounds(), 1u);
  EXPECT_TRUE(SoundManager::IsRegistered(b));
  // The next start is a fresh one again.
  auto* later = SoundManager::PlayTagSound(c, nullptr, [] {}, Tag("tc"), false);
  EXPECT_TRUE(later);
  // Started outside any callback, c now plays and the overlap rule ends b, so b's callback is the
  // latest event.
  EXPECT_EQ(events.back(), "b ended");
}

TEST_F(SoundManagerTest, EndCallbackRunsOnceFromTheStoppedSourceAndTheRegistryForgetsIt) {
  auto a = Clip("a", 0.1f);
  int ends = 0;
  auto* p = SoundManager::PlayTagSound(a, nullptr, [&] { ++ends; }, Tag("t"), false);
  engine::Handle<SoundPlayerScript> h(p);
  // The clip lasts a tenth of a second. The limit of 60 makes a callback that never comes fail the
  // test instead of hanging it.
  ASSERT_TRUE(StepUntil([&] { return ends > 0; }, 60));
  // These extra steps give a repeated callback time to show up, since the source stays stopped all
  // the while.
  Step(30);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(SoundManager::IsRegistered(a));
  EXPECT_TRUE(h);  // the silent player stays until stopped
  EXPECT_FALSE(h->IsPlaying());
}

// Overlap is allowed here, so the overlap rule cannot be what removes the first player. It goes
// because a clip has at most one registered player.
TEST_F(SoundManagerTest, ASecondStartOfARegisteredClipReplacesTheFirstPlayer) {
  auto a = Clip("a", 0.2f);
  int firstEnds = 0, secondEnds = 0;
  auto* first = SoundManager::PlayTagSound(a, nullptr, [&] { ++firstEnds; }, Tag("t"), true);
  engine::Handle<SoundPlayerScript> firstH(first);
  Step(3);
  auto* second = SoundManager::PlayTagSound(a, nullptr, [&] { ++secondEnds; }, Tag("t"), true);
  Step();
  EXPECT_FALSE(firstH);  // stopped, not orphaned
  EXPECT_TRUE(SoundManager::IsRegistered(a));
  EXPECT_TRUE(second->IsPlaying());
  ASSERT_TRUE(StepUntil([&] { return secondEnds > 0; }, 120));
  // Being replaced is not an ending: the first callback stays silent even after the second player
  // has run to its end, unlike a sound ended by the overlap rule.
  EXPECT_EQ(firstEnds, 0);
  EXPECT_FALSE(SoundManager::IsRegistered(a));
}

TEST_F(SoundManagerTest, StopSoundRunsNoCallbackAndKillAllKeepsBackgroundSounds) {
  auto a = Clip("a", 2), bg = Clip("bg", 2), fx = Clip("fx", 2);
  int ends = 0;
  SoundManager::StopSound(a);  // not playing: nothing happens
  SoundManager::PlayTagSound(a, nullptr, [&] { ++ends; }, Tag("t"), false);
  SoundManager::StopSound(a);
  // The steps give a callback that was merely delayed the chance to run before the count is
  // checked.
  Step(2);
  EXPECT_EQ(ends, 0);
  EXPECT_FALSE(SoundManager::IsRegistered(a));

  // Volumes are clamped to the range 0 to 1, so 7 becomes 1 and -2 becomes 0. The last argument
  // marks a background sound, which is what lets this player outlive KillAll(false).
  engine::Handle<SoundPlayerScript> background(SoundManager::PlaySound(bg, nullptr, 7.0f, true, true));
  engine::Handle<SoundPlayerScript> world(SoundManager::PlaySound(fx, nullptr, -2.0f, true, false));
  EXPECT_FLOAT_EQ(background->volume, 1.0f);
  EXPECT_FLOAT_EQ(world->volume, 0.0f);
  SoundManager::PlayTagSound(a, nullptr, [&] { ++ends; }, Tag("t"), false);
  SoundManager::KillAll(false);  // a world change
  Step();
  EXPECT_TRUE(background);
  EXPECT_FALSE(world);
  EXPECT_EQ(SoundManager::RegisteredTagSounds(), 0u);
  SoundManager::KillAll(true);  // a reset
  Step();
  EXPECT_FALSE(background);
  // Still zero after one StopSound and two KillAll calls: neither way of stopping runs the end
  // callback.
  EXPECT_EQ(ends, 0);
}

TEST_F(SoundManagerTest, LosingFocusPausesEverySoundAndRegainingResumesWhereItWas) {
  auto a = Clip("a", 0.5f), b = Clip("b", 5);
  int ends = 0;
  auto* tagSound = SoundManager::PlayTagSound(a, nullptr, [&] { ++ends; }, Tag("t"), false);
  // Started through PlaySound and not as a tag sound, so the test shows that the pause reaches
  // both kinds.
  auto* ambient = SoundManager::PlaySound(b, nullptr, 1, false, false);
  Step(6);
  engine->SetFocus(false);
  Step();
  EXPECT_TRUE(tagSound->focusLost);
  EXPECT_TRUE(tagSound->audioSource->isPaused());
  EXPECT_TRUE(ambient->audioSource->isPaused());
  // Read after the pause has taken effect, so it is the position that must hold while focus is
  // away.
  const float at = tagSound->audioSource->time();
  Step(120);  // far past the clip's length
  // A paused source must not be mistaken for one that has finished, or the tag's end callback
  // would run while the user is away.
  EXPECT_EQ(ends, 0);
  EXPECT_NEAR(tagSound->audioSource->time(), at, 1e-3f);
  engine->SetFocus(true);
  Step();
  EXPECT_FALSE(tagSound->focusLost);
  EXPECT_TRUE(tagSound->IsPlaying());
  EXPECT_TRUE(ambient->IsPlaying());
  // Resuming continues from the stored position; a restart would read close to zero here.
  EXPECT_GE(tagSound->audioSource->time(), at - 1e-3f);
  EXPECT_TRUE(StepUntil([&] { return ends == 1; }, 60));
}

TEST_F(SoundManagerTest, TagSoundsFollowTheirObjectEffectsComeFromResources) {
  // EffectClip reads from the resource root, so the root has to point at the source tree before
  // Init and the lookups.
  engine::Resources::SetRoot(fs::path(MORVEL_SOURCE_DIR) / "resources");
  SoundManager::Init();
  for (auto e : {SoundManager::SoundEffect::Fail, SoundManager::SoundEffect::Pip, SoundManager::SoundEffect::Plop,
                 SoundManager::SoundEffect::Pop, SoundManager::SoundEffect::Win}) {
    auto clip = SoundManager::EffectClip(e);
    ASSERT_TRUE(clip) << static_cast<int>(e);
    EXPECT_GT(clip->length(), 0.03f);
    EXPECT_LT(clip->length(), 1.0f);
  }
  auto* tagObject = engine::SceneObject::Create("tag");
  // With a parent object the effect hangs below it and is mostly spatial. With null it goes under
  // the container object and is mostly non-spatial, so it is heard the same everywhere.
  auto* spatial = SoundManager::AddEffect(SoundManager::SoundEffect::Plop, 0.5f, tagObject);
  auto* ambient = SoundManager::AddEffect(SoundManager::SoundEffect::Win, 0.5f, nullptr);
  EXPECT_EQ(spatial->transform().parent(), &tagObject->transform());
  EXPECT_GT(spatial->audioSource->spatialBlend(), 0.5f);
  EXPECT_EQ(ambient->transform().parent()->sceneObject()->tag, SoundManager::ContainerTag);
  EXPECT_LT(ambient->audioSource->spatialBlend(), 0.5f);
  EXPECT_EQ(ambient->sceneObject()->tag, SoundManager::PlayerTag);
  engine::Resources::Reset();
}

TEST_F(SoundManagerTest, ClipsLoadFromStoredMediaFiles) {
  // The random suffix keeps test runs at the same time from sharing, and deleting, one directory.
  const fs::path dir = fs::temp_directory_path() / ("sound-load-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const fs::path mp3 = dir / "voice.mp3";
  // Needs the sox command with mp3 support on the machine: it writes a 0.3 second tone at 22050
  // Hz, and a non-zero exit status fails the test here.
  ASSERT_EQ(std::system(("sox -n -r 22050 -c 1 " + mp3.string() + " synth 0.3 sine 440 2>/dev/null").c_str()), 0);
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // loader opens the file.
  std::ofstream(dir / "broken.mp3") << "not a sound";
  const std::map<std::string, std::string> paths{{"m1", mp3.string()}, {"m2", (dir / "broken.mp3").string()}};

  auto clip = SoundManager::LoadAudioClipFromFile("m1", paths);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->frequency(), 22050);
  EXPECT_NEAR(clip->length(), 0.3f, 0.1f);  // the encoder pads a little
  {
    engine::Log::Capture log;
    // A file that cannot be decoded gives null and a log line naming the media id.
    EXPECT_FALSE(SoundManager::LoadAudioClipFromFile("m2", paths));
    EXPECT_TRUE(log.Contains("Could not load sound : m2"));
  }
  {
    engine::Log::Capture log;
    // An id without a path also gives null, but silently: having no stored file is not treated as
    // an error.
    EXPECT_FALSE(SoundManager::LoadAudioClipFromFile("absent", paths));
    EXPECT_EQ(log.lines().size(), 0u);
  }
  fs::remove_all(dir);
}
