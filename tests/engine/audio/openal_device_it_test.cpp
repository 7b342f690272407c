#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/openal/OpenALBackend.h"
#include "engine/core/SceneObject.h"
#include "support/TestEngine.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
class OpenALDeviceTest : public testing_support::TestEngine {
 protected:
  void TearDown() override {
    TestEngine::TearDown();
    AudioSystem::Reset();
  }
};
}  // namespace

// The real device path: OpenAL Soft mixing on its own thread into its null output (no sound card).
TEST_F(OpenALDeviceTest, Mp3PlaysToItsEndOnTheDefaultDevice) {
  ASSERT_STREQ(std::getenv("ALSOFT_DRIVERS"), "null");
  ASSERT_TRUE(AudioSystem::UseOpenAL(/*loopback=*/false));
  auto backend = std::dynamic_pointer_cast<OpenALBackend>(AudioSystem::backend());
  ASSERT_TRUE(backend);
  EXPECT_FALSE(backend->loopback());

  fs::path mp3 = fs::temp_directory_path() / ("morvel-device-" + std::to_string(::getpid()) + ".mp3");
  ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 '" + mp3.string() + "' synth 0.5 sine 440").c_str()), 0);
  auto clip = AudioDecoder::Load(mp3);
  fs::remove(mp3);

  auto* src = SceneObject::Create("player")->AddComponent<AudioSource>();
  src->set_clip(clip);
  src->Play();
  ASSERT_TRUE(src->isPlaying());
  auto start = std::chrono::steady_clock::now();
  int frames = 0;
  engine->Run([&] { return src->isPlaying() && ++frames < 600; });  // about 10 s at most
  double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(src->isPlaying());
  // The device played the clip in real time: it cannot have ended much before its length.
  EXPECT_GE(played, clip->length() - 0.1);
  EXPECT_EQ(src->timeSamples(), 0);
}
