// What a play sounds like: the experience's background sound, the world's sound, an Audio tag
// and an Info tag's narration, each started and stopped where the play says, with the tags
// validating at the end of their sounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "content/StorageFixture.h"
#include "content/db/Databases.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/ObfuscationHelper.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Resources.h"
#include "model/DoorDestination.h"
#include "player/PlayerFixture.h"
#include "player/SoundManager.h"
#include "player/WorldScript.h"
#include "player/tags/TopicScript.h"

using namespace player_test;

namespace {

namespace fs = std::filesystem;

std::string Tone(const fs::path& file, float seconds) {
  return "sox -n -r 22050 -c 1 " + file.string() + " synth " + std::to_string(seconds) + " sine 440 2>/dev/null";
}

class PlaySounds : public PlayerTest {
 protected:
  void SetUp() override {
    engine::AudioSystem::Reset();
    PlayerTest::SetUp();
    player::SoundManager::Reset();
    engine::Resources::SetRoot(fs::path(MORVEL_SOURCE_DIR) / "resources");
    player::SoundManager::Init();
    dir = fs::temp_directory_path() / ("play-sounds-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    PlayerTest::TearDown();
    player::SoundManager::Reset();
    engine::Resources::Reset();
    engine::AudioSystem::Reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // A short tone the downloader reports as stored.
  void StoreSound(const std::string& media, float seconds) {
    const fs::path file = dir / (media + ".wav");
    ASSERT_EQ(std::system(Tone(file, seconds).c_str()), 0);
    mediaPaths[media] = file.string();
  }
  // The document of the play-through, with sounds: the experience's music, the first world's
  // ambience, an Audio tag leading to world "b" and narration on "info-c".
  std::shared_ptr<model::ExperienceEssentials> WithSounds() {
    auto doc = LoadFixture("playthrough.json");
    doc->Experience->Sound = "music";
    doc->Experience->SoundVolume = "0.5";
    doc->Experience->SoundLoop = true;
    auto& worlds = *doc->Experience->Worlds;
    worlds[0]->Sound = "ambience";
    worlds[0]->SoundLoop = true;
    auto audio = std::make_shared<model::Topic>(*worlds[0]->Topics->at(2));  // "info-c", unstarred
    audio->Id = "audio";
    audio->Type = model::Topic::TopicTypeEnum::Audio;
    audio->Sound = "voice";
    auto to = std::make_shared<model::DoorDestinationScene>();
    to->Scene = "b";
    audio->ToDestination = to;
    worlds[0]->Topics->push_back(audio);
    worlds[0]->Topics->at(2)->Sound = "narration";
    StoreSound("music", 2.0f);
    StoreSound("ambience", 2.0f);
    StoreSound("voice", 0.4f);
    StoreSound("narration", 0.4f);
    return doc;
  }
  // The players that sound now, by clip.
  int Playing(const std::shared_ptr<engine::AudioClip>& clip) {
    int n = 0;
    if (!clip) return 0;
    for (auto* p : engine->scene().FindObjectsOfType<player::SoundPlayerScript>())
      if (p->clip == clip && p->IsPlaying() && !p->sceneObject()->destroyRequested()) ++n;
    return n;
  }
  bool Completed(const std::string& id) { return exp->State() && exp->State()->CompletedTopics.contains(id); }

  fs::path dir;
};

TEST_F(PlaySounds, TheExperienceAndWorldSoundsStartAtLaunchAndStopWhereThePlaySays) {
  Launch(WithSounds());
  ASSERT_TRUE(exp->IsRunning());
  ASSERT_TRUE(exp->sound);
  EXPECT_NEAR(exp->sound->length(), 2.0f, 0.1f);
  EXPECT_EQ(Playing(exp->sound), 1);
  EXPECT_FLOAT_EQ(exp->soundPlayerScript->volume, 0.5f);
  EXPECT_TRUE(exp->soundPlayerScript->isBackgroundAudio);
  auto world = exp->FindWorld("start")->sound;
  ASSERT_TRUE(world);
  EXPECT_EQ(Playing(world), 1);
  // A world change ends the world's sound and keeps the experience's.
  exp->ChangeWorld("b");
  Step(5);
  ASSERT_EQ(World(), "b");
  EXPECT_EQ(Playing(world), 0);
  EXPECT_EQ(Playing(exp->sound), 1);
  // Back in the first world its sound starts again.
  exp->ChangeWorld("start");
  Step(5);
  EXPECT_EQ(Playing(world), 1);
  // A restart ends everything, then the launch plays the experience's sound again.
  auto first = exp->sound;
  exp->Restart();
  Step();
  EXPECT_EQ(Playing(first), 0);
  ASSERT_TRUE(StepUntil([&] { return exp->IsRunning(); }, 200));
  EXPECT_EQ(Playing(exp->sound), 1);
  // Leaving ends it too.
  exp->Reset(false);
  Step();
  EXPECT_EQ(engine->scene().FindObjectsOfType<player::SoundPlayerScript>().size(), 0u);
}

TEST_F(PlaySounds, AnAudioTagValidatesAndChangesWorldAtTheEndOfItsSound) {
  Launch(WithSounds());
  auto* audio = Tag("audio");
  ASSERT_NE(audio, nullptr);
  ASSERT_TRUE(audio->tagSound);
  Click("audio");
  EXPECT_EQ(Playing(audio->tagSound), 1);
  EXPECT_FALSE(Completed("audio"));  // not before its end
  EXPECT_EQ(World(), "start");
  ASSERT_TRUE(StepUntil([&] { return World() == "b"; }, 200));
  EXPECT_TRUE(exp->State()->CompletedTopics.contains("audio"));
}

TEST_F(PlaySounds, InfoNarrationValidatesAtItsEndNotOnOpening) {
  Launch(WithSounds());
  auto* info = Tag("info-c");
  ASSERT_TRUE(info && info->tagSound);
  Click("info-c");
  EXPECT_EQ(Playing(info->tagSound), 1);
  EXPECT_FALSE(Completed("info-c"));
  ASSERT_TRUE(StepUntil([&] { return Completed("info-c"); }, 120));
  EXPECT_EQ(Playing(info->tagSound), 0);
  // Without a sound an Info tag validates when it opens.
  Click("after-any");
  EXPECT_TRUE(Completed("after-any") || !Tag("after-any"));
}

TEST_F(PlaySounds, ANewStarPlaysTheWinEffectAndADoorPops) {
  Launch(WithSounds());
  auto win = player::SoundManager::EffectClip(player::SoundManager::SoundEffect::Win);
  auto pop = player::SoundManager::EffectClip(player::SoundManager::SoundEffect::Pop);
  ASSERT_TRUE(win && pop);
  Click("info-a", 1);  // starable
  EXPECT_EQ(Playing(win), 1);
  Click("door-b", 0);
  // The pop sounds once the door opens, through its world change.
  EXPECT_TRUE(StepUntil([&] { return Playing(pop) == 1; }, 30));
  EXPECT_TRUE(StepUntil([&] { return World() == "b"; }, 30));
  EXPECT_EQ(Playing(pop), 1);
}

TEST_F(PlaySounds, ADeadTagFallsSilent) {
  Launch(WithSounds());
  auto* info = Tag("info-c");
  Click("info-c", 2);
  ASSERT_EQ(Playing(info->tagSound), 1);
  info->Die();
  Step(2);
  EXPECT_EQ(Playing(info->tagSound), 0);
  EXPECT_FALSE(Completed("info-c"));  // stopped, not heard to its end
}

// A sound stored by the downloader of a padded experience starts with its random head: it is
// read through the padding like every other medium.
class PaddedSound : public content_test::DatabaseFixture {};

TEST_F(PaddedSound, AStoredSoundIsDecodedWithoutItsHead) {
  content::ExperienceMetadata m;
  m.ExperienceId = "padded";
  m.MediaFileStorageStatus = content::ObfuscationHelper::ObfuscationStatus::PaddingObfuscation;
  ASSERT_TRUE(db->ExperienceMetadataTable().InsertOrReplaceSafe(m));
  const fs::path tone = fs::path(root) / "tone.wav";
  ASSERT_EQ(std::system(Tone(tone, 0.5f).c_str()), 0);
  const std::string stored = content::MediaHelper::GetLocalPath("padded", "en", model::ResourceType::Sound, "voice", true);
  fs::create_directories(fs::path(stored).parent_path());
  {
    std::ifstream in(tone, std::ios::binary);
    std::ofstream out(stored, std::ios::binary);
    content::ObfuscationHelper::WriteBlockOffsetWithDatabaseCheck(out, stored);
    out << in.rdbuf();
  }
  ASSERT_EQ(fs::file_size(stored), fs::file_size(tone) + 128);
  auto clip = player::SoundManager::LoadAudioClipFromFile("voice", {{"voice", stored}});
  ASSERT_TRUE(clip);
  EXPECT_NEAR(clip->length(), 0.5f, 0.05f);
}

}  // namespace
