/*
 * Checks decoding, clips, playback and recording against a clock that moves only by Step, so most
 * ends and positions can be stated to the exact frame. Test sounds are half-second sines made by
 * sox in one temporary folder and reused between tests. Playback is run on the null backend, on an
 * OpenAL loopback and, in the test with 300 sounds, on a device. The microphone tests feed a sound
 * file in place of hardware. The fixture resets the audio system around each test, so an output
 * chosen in one does not carry over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <stdlib.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Microphone.h"
#include "engine/audio/openal/OpenALBackend.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "support/TestEngine.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// One folder per test process, of a name no other run picks, removed when the process ends.
struct TempFolder {
  fs::path dir;
  TempFolder() {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable string;
    // after the call it holds the real path.
    std::string pattern = (fs::temp_directory_path() / "morvel-audio-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    dir = pattern;
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

fs::path TempDir() {
  // Made at the first call and shared by all tests of the process, so file names must not clash
  // between them.
  static TempFolder folder;
  return folder.dir;
}

// A sine made by sox, as the content pipeline would deliver it.
fs::path MakeSound(const std::string& name, const std::string& soxArgs) {
  fs::path out = TempDir() / name;
  // The name alone decides reuse; the arguments are not compared. Calls with the same name must
  // therefore pass the same arguments, as those for tone.wav and speech.wav do.
  if (!fs::exists(out)) {
    // Options before the output path set its rate and channels, and the extension selects the
    // format. The result is 0.5 s of a 440 Hz sine.
    std::string cmd = "sox -n " + soxArgs + " '" + out.string() + "' synth 0.5 sine 440 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("sox failed: " + cmd);
  }
  return out;
}

fs::path Mp3() { return MakeSound("tone.mp3", "-r 44100 -c 1"); }

class AudioTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    // Tests that choose no output rely on this to start from the default one.
    AudioSystem::Reset();
  }
  void TearDown() override {
    // The microphone goes first and the audio system last, so the engine is taken down while there
    // is still a backend.
    Microphone::Reset();
    TestEngine::TearDown();
    AudioSystem::Reset();
  }

  // Plays the clip from a frame's Update-time and returns the number of frames after which
  // isPlaying turned false (-1 if it never did within limit).
  int FramesUntilEnd(AudioSource* src, int limit) {
    // Play is called between frames, so the first Step below counts as frame 1 of the sound.
    src->Play();
    EXPECT_TRUE(src->isPlaying());
    for (int f = 1; f <= limit; ++f) {
      Step();
      if (!src->isPlaying()) return f;
    }
    return -1;
  }

  static int ExpectedEndFrame(const AudioClip& clip) {
    // First frame whose clock has covered every frame of the clip.
    double seconds = static_cast<double>(clip.samples()) / clip.frequency();
    // The small subtraction keeps rounding error from adding a frame: 0.1 s over 1/60 s may come
    // out a hair above 6, which ceil would turn into 7.
    int frames = static_cast<int>(std::ceil(seconds / kDt - 1e-6));
    return frames;
  }
};

}  // namespace

TEST_F(AudioTest, Mp3DecodesToMonoClipOfItsDuration) {
  auto clip = AudioDecoder::Load(Mp3());
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->channels(), 1);
  EXPECT_EQ(clip->frequency(), 44100);
  // Encoder delay and padding may add up to two MPEG frames.
  EXPECT_NEAR(clip->length(), 0.5f, 2 * 1152.0f / 44100.0f);
  std::vector<float> data = clip->CopyData();
  float peak = 0;
  // A peak above 0.5 shows that the tone was decoded and not silence; the upper bound leaves a
  // little room for the overshoot of lossy coding.
  for (float s : data) peak = std::max(peak, std::abs(s));
  EXPECT_GT(peak, 0.5f);
  EXPECT_LE(peak, 1.01f);
}

TEST_F(AudioTest, WavAndOggDecodeWithTheirLayout) {
  auto wav = AudioDecoder::Load(MakeSound("tone.wav", "-r 22050 -c 2"));
  EXPECT_EQ(wav->channels(), 2);
  EXPECT_EQ(wav->frequency(), 22050);
  // samples() counts frames, not single values: 0.5 s at 22050 Hz is 11025, although the stereo
  // clip holds twice as many floats.
  EXPECT_EQ(wav->samples(), 11025);
  auto ogg = AudioDecoder::Load(MakeSound("tone.ogg", "-r 48000 -c 1"));
  EXPECT_EQ(ogg->channels(), 1);
  EXPECT_EQ(ogg->frequency(), 48000);
  EXPECT_NEAR(ogg->length(), 0.5f, 0.01f);
}

TEST_F(AudioTest, WavRoundTripKeepsSamples) {
  std::vector<float> samples;
  for (int i = 0; i < 1000; ++i) samples.push_back(std::sin(i * 0.05f) * 0.8f);
  // The 1000 values are taken as interleaved stereo, which makes the 500 frames expected below.
  auto clip = AudioClip::FromSamples("made", samples, 2, 8000);
  fs::path file = TempDir() / "roundtrip.wav";
  AudioDecoder::SaveWav(file, *clip);
  auto back = AudioDecoder::Load(file);
  ASSERT_EQ(back->samples(), 500);
  EXPECT_EQ(back->channels(), 2);
  EXPECT_EQ(back->frequency(), 8000);
  std::vector<float> got = back->CopyData();
  for (size_t i = 0; i < samples.size(); ++i) {
    // The tolerance is slightly more than two steps of a 16-bit sample, so rounding on the way
    // through the file is accepted.
    ASSERT_NEAR(got[i], samples[i], 1.0f / 16000) << i;
  }
}

TEST_F(AudioTest, BadFilesFailWithTheirName) {
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  // A valid file to cut short: its first 20 bytes end before the format fields of a usual WAV
  // header.
  std::vector<uint8_t> wav = AudioDecoder::EncodeWav(*AudioClip::FromSamples("x", std::vector<float>(100, 0.1f), 1, 8000));
  std::vector<Case> cases = {
      {"empty.mp3", {}},
      {"garbage.mp3", std::vector<uint8_t>(3000, 0x5A)},
      {"garbage.bin", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"truncated.wav", std::vector<uint8_t>(wav.begin(), wav.begin() + 20)},
  };
  for (auto& c : cases) {
    fs::path f = TempDir() / c.name;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Load opens it. The empty case writes no bytes but still creates its file.
    std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                             static_cast<std::streamsize>(c.bytes.size()));
    try {
      AudioDecoder::Load(f);
      ADD_FAILURE() << c.name << " decoded";
    } catch (const AudioDecodeException& e) {
      // The message must name the file, so that a failure can be traced to the sound that caused
      // it.
      EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(AudioDecoder::Load(TempDir() / "missing.wav"), AudioDecodeException);
}

TEST_F(AudioTest, ClipDataWrapsAndRejectsBadLayouts) {
  auto clip = AudioClip::Create("ring", 4, 1, 100);
  std::vector<float> in = {1, 2, 3};
  // Writing past the last frame continues at the start: 1 goes to frame 3, 2 to frame 0 and 3 to
  // frame 1. Frame 2 is untouched and reads as 0.
  clip->SetData(in, 3);  // frames 3, 0, 1
  std::vector<float> out(4);
  clip->GetData(out, 0);
  EXPECT_EQ(out, (std::vector<float>{2, 3, 0, 1}));
  EXPECT_THROW(AudioClip::Create("bad", 10, 0, 100), std::invalid_argument);
  // Three values cannot be split evenly over two channels.
  EXPECT_THROW(AudioClip::FromSamples("bad", {1, 2, 3}, 2, 100), std::invalid_argument);
  EXPECT_NE(AudioClip::Create("a", 1, 1, 1)->GetInstanceID(), AudioClip::Create("b", 1, 1, 1)->GetInstanceID());
}

TEST_F(AudioTest, Mp3PlaysToItsEndUnderNullBackend) {
  auto clip = AudioDecoder::Load(Mp3());
  auto* src = SceneObject::Create("player")->AddComponent<AudioSource>();
  src->set_clip(clip);
  Step();
  int expected = ExpectedEndFrame(*clip);
  int ended = FramesUntilEnd(src, 1000);
  EXPECT_EQ(ended, expected);
  // A sound that ran out is back at its start, not left at its end.
  EXPECT_FLOAT_EQ(src->time(), 0.0f);
}

TEST_F(AudioTest, Mp3PlaysToItsEndThroughOpenALLoopback) {
  // With loopback the mix is rendered on request instead of by a sound card, so it keeps step with
  // the frames and its level can be measured.
  ASSERT_TRUE(AudioSystem::UseOpenAL(/*loopback=*/true));
  auto backend = std::dynamic_pointer_cast<OpenALBackend>(AudioSystem::backend());
  ASSERT_TRUE(backend);
  auto clip = AudioDecoder::Load(Mp3());
  auto* src = SceneObject::Create("player")->AddComponent<AudioSource>();
  src->set_clip(clip);
  Step();
  backend->TakePeakLevel();
  src->Play();
  int expected = ExpectedEndFrame(*clip);
  float peakWhilePlaying = 0;
  // Stops one frame short of the end. The sound must be playing in each of these, and the single
  // Step after the loop has to finish it.
  for (int f = 1; f < expected; ++f) {
    Step();
    ASSERT_TRUE(src->isPlaying()) << "frame " << f;
    peakWhilePlaying = std::max(peakWhilePlaying, backend->TakePeakLevel());
  }
  Step();
  EXPECT_FALSE(src->isPlaying());
  EXPECT_GT(peakWhilePlaying, 0.1f);  // the mixer really heard the tone
  Step(5);
  EXPECT_LT(backend->TakePeakLevel(), 0.01f);  // silence after the end
}

TEST_F(AudioTest, PauseDelaysTheEndAndLoopNeverEnds) {
  // The same steps run on both outputs, which must agree on every frame count.
  for (bool openal : {false, true}) {
    SCOPED_TRACE(openal ? "openal" : "null");
    if (openal) {
      ASSERT_TRUE(AudioSystem::UseOpenAL(true));
    }
    auto clip = AudioClip::FromSamples("beep", std::vector<float>(4410, 0.5f), 1, 44100);  // 0.1 s
    auto* src = SceneObject::Create("p")->AddComponent<AudioSource>();
    src->set_clip(clip);
    src->Play();
    // Uses up 3 of the 6 frames that the sound lasts; the other 3 must remain after the pause,
    // however long it was.
    Step(3);
    src->Pause();
    EXPECT_TRUE(src->isPaused());
    int before = src->timeSamples();
    Step(20);
    EXPECT_EQ(src->timeSamples(), before);
    src->UnPause();
    EXPECT_TRUE(src->isPlaying());
    int more = 0;
    // The bound of 100 turns a sound that does not end into a failed check instead of a hang.
    while (src->isPlaying() && more < 100) {
      Step();
      ++more;
    }
    EXPECT_EQ(more, 3);  // 6 frames of 1/60 s cover 0.1 s

    src->set_loop(true);
    src->Play();
    // 30 frames are 0.5 s, five times the clip's length, yet the time reported stays within the
    // clip.
    Step(30);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_LT(src->time(), clip->length());
    src->Stop();
    EXPECT_FALSE(src->isPlaying());
    EXPECT_EQ(src->timeSamples(), 0);
  }
}

TEST_F(AudioTest, DisablingTheObjectStopsAndVolumeIsClamped) {
  auto clip = AudioClip::FromSamples("beep", std::vector<float>(44100, 0.5f), 1, 44100);
  auto* obj = SceneObject::Create("p");
  auto* src = obj->AddComponent<AudioSource>();
  src->set_clip(clip);
  src->Play();
  Step(2);
  // The sound stops within this call; no Step is needed before the check.
  obj->SetActive(false);
  EXPECT_FALSE(src->isPlaying());
  src->set_volume(3);
  EXPECT_FLOAT_EQ(src->volume(), 1);
  src->set_volume(-1);
  EXPECT_FLOAT_EQ(src->volume(), 0);
}

TEST_F(AudioTest, FileMicrophoneFillsItsClipWithTheClock) {
  fs::path file = MakeSound("speech.wav", "-r 16000 -c 1");
  auto reference = AudioDecoder::Load(file)->CopyData();
  Microphone::SetSource(std::make_shared<FileMicrophoneSource>(file));
  ASSERT_EQ(Microphone::devices().size(), 1u);
  // The empty name selects the default device. The clip is 1 s long at 16000 Hz, so it has 16000
  // frames.
  auto clip = Microphone::Start("", /*loop=*/false, 1, 16000);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->samples(), 16000);
  EXPECT_TRUE(Microphone::IsRecording(""));
  Step(30);  // half a second
  int pos = Microphone::GetPosition("");
  // 30 frames of 1/60 s are 0.5 s, and 0.5 * 16000 = 8000.
  EXPECT_EQ(pos, 8000);
  std::vector<float> got(static_cast<size_t>(pos));
  clip->GetData(got, 0);
  for (size_t i = 0; i < got.size(); i += 97) {
    // File and recording share one rate, so the samples must match almost exactly. Every 97th is
    // compared.
    ASSERT_NEAR(got[i], reference[i], 1e-6f) << i;
  }

  Step(40);  // past the clip's length: a recording that does not loop ends
  EXPECT_FALSE(Microphone::IsRecording(""));
  // 70 frames exceed the 1 s clip. The position stops at the clip's length and does not wrap to 0
  // as in a looping recording.
  EXPECT_EQ(Microphone::GetPosition(""), 16000);
}

TEST_F(AudioTest, LoopingMicrophoneWrapsAndEndStops) {
  Microphone::SetSource(std::make_shared<FileMicrophoneSource>(MakeSound("speech.wav", "-r 16000 -c 1")));
  auto clip = Microphone::Start("File Microphone", /*loop=*/true, 1, 8000);  // resampled to 8 kHz
  ASSERT_TRUE(clip);
  Step(75);  // 1.25 s
  EXPECT_TRUE(Microphone::IsRecording("File Microphone"));
  // 1.25 s at 8000 Hz is 10000 frames, and the 8000-frame clip has wrapped once: 10000 - 8000 =
  // 2000. The empty name finds the recording started under the full device name.
  EXPECT_EQ(Microphone::GetPosition(""), 2000);
  Microphone::End("");
  EXPECT_FALSE(Microphone::IsRecording(""));
  // An unknown device or a length of zero gives a null clip, not an exception.
  EXPECT_FALSE(Microphone::Start("No Such Device", false, 1, 8000));
  EXPECT_FALSE(Microphone::Start("", false, 0, 8000));
}

TEST_F(AudioTest, ClipsLoadByResourcePathInsideTheResourceFolder) {
  fs::path root = TempDir() / "resources";
  fs::create_directories(root / "Sound");
  fs::copy_file(MakeSound("tone.wav", "-r 22050 -c 2"), root / "Sound" / "pip.wav", fs::copy_options::overwrite_existing);
  std::ofstream(root / "Sound" / "broken.wav") << "not a sound";
  Resources::Reset();
  Resources::SetRoot(root);
  // Resource paths are relative to the root and carry no extension.
  auto clip = AudioDecoder::LoadResource("Sound/pip");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->name, "pip");
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(AudioDecoder::LoadResource("Sound/pip"), clip);  // cached
  EXPECT_FALSE(AudioDecoder::LoadResource("Sound/missing"));
  // This path leads back to the existing pip.wav, but it is refused for stepping out of the root
  // on the way.
  EXPECT_FALSE(AudioDecoder::LoadResource("../resources/Sound/pip"));
  // Here an undecodable file gives null, whereas Load throws for the same kind of content.
  EXPECT_FALSE(AudioDecoder::LoadResource("Sound/broken"));
  Resources::Reset();
}

TEST_F(AudioTest, MicrophoneWithoutCaptureDeviceGivesNoClip) {
  Microphone::Reset();  // the OpenAL capture source
  // The outcome depends on the hardware, so the test only applies where no capture device exists.
  if (!Microphone::devices().empty()) GTEST_SKIP() << "this machine has a capture device";
  EXPECT_FALSE(Microphone::Start("", true, 1, 16000));
  EXPECT_FALSE(Microphone::IsRecording(""));
  EXPECT_EQ(Microphone::GetPosition(""), 0);
}

namespace {
enum class Output { Null, Loopback, Device };
const char* Name(Output o) { return o == Output::Null ? "null" : o == Output::Loopback ? "openal loopback" : "openal device"; }

std::shared_ptr<OpenALBackend> UseOutput(Output o, int maxSources) {
  // Null has no OpenAL object to inspect, so the caller must test the pointer before asking for
  // counts.
  if (o == Output::Null) {
    AudioSystem::UseNull();
    return nullptr;
  }
  OpenALBackend::Options opt;
  opt.loopback = o == Output::Loopback;
  opt.maxSources = maxSources;
  auto b = OpenALBackend::Open(opt);  // ALSOFT_DRIVERS=null: a device without a sound card
  AudioSystem::Use(b);
  return b;
}
}  // namespace

// 300 sounds in one world: every Play plays, whether sources are free, reused once finished, or
// (all busy) taken from the oldest; one clip is uploaded once for all its voices.
TEST_F(AudioTest, ThreeHundredSoundsNeverFailForWantOfASource) {
  struct Case {
    Output output;
    int maxSources;  // 0: the device's; above the device's limit, alGenSources fails first
    int perFrame;    // sounds started per frame
  };
  // A 0.1 s sound lasts 6 frames, so starting 2 per frame keeps about a dozen going and 16 sources
  // are enough by reuse. Starting all 300 in one frame with 16 sources forces later sounds to take
  // over busy ones.
  const std::vector<Case> cases = {
      {Output::Null, 0, 300},         {Output::Loopback, 0, 300},    {Output::Device, 0, 300},
      {Output::Loopback, 100000, 300}, {Output::Loopback, 16, 2},     {Output::Loopback, 16, 300},
  };
  auto clip = AudioClip::FromSamples("pip", std::vector<float>(4410, 0.25f), 1, 44100);  // 0.1 s
  // The device mixes in real time: a loaded machine can sleep past a short clip between Play and
  // the check, so its sounds last long enough for that never to happen.
  auto longClip = AudioClip::FromSamples("tone", std::vector<float>(44100 * 5, 0.25f), 1, 44100);  // 5 s
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Name(c.output)) + " limit " + std::to_string(c.maxSources) + ", " +
                 std::to_string(c.perFrame) + " per frame");
    Log::Capture cap;
    std::shared_ptr<OpenALBackend> al;
    ASSERT_NO_THROW(al = UseOutput(c.output, c.maxSources));
    auto* world = SceneObject::Create("world");
    std::vector<AudioSource*> sources;
    for (int i = 0; i < 300; ++i) {
      auto* s = SceneObject::Create("tag", &world->transform())->AddComponent<AudioSource>();
      s->set_clip(c.output == Output::Device ? longClip : clip);
      s->set_spatialBlend(i % 2 == 0 ? 1.0f : 0.0f);  // mono clip: one buffer serves both
      sources.push_back(s);
    }
    int failed = 0;
    for (int i = 0; i < 300; ++i) {
      sources[static_cast<size_t>(i)]->Play();
      // Checked right after its own Play, so a sound that loses its source to a later one is not
      // counted as failed.
      if (!sources[static_cast<size_t>(i)]->isPlaying()) ++failed;
      // With 300 per frame the only Step comes after the last Play; with 2 there is one after each
      // pair, which lets earlier sounds finish.
      if ((i + 1) % c.perFrame == 0) Step();
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(cap.Count(Log::Level::Error), 0u);
    if (al) {
      EXPECT_LE(al->sourceCount(), al->sourceLimit());
      EXPECT_EQ(al->clipBufferCount(), 1);
      if (c.maxSources == 16 && c.perFrame == 2) {
        EXPECT_EQ(al->sourceCount(), 16);  // finished sources were reused
        EXPECT_FALSE(cap.Contains("busy"));
      }
      if (c.maxSources == 100000) {
        // Asking for more sources than the device has must end in a logged limit, without an error
        // or a failed Play.
        EXPECT_TRUE(cap.Contains("no more than"));
      }
    }
    // Removing the parent takes its 300 children with it, and the Step lets the destruction
    // complete before the output is changed.
    Destroy(world);
    Step();
    AudioSystem::UseNull();
    if (al) {
      // al still holds the backend after UseNull, so it can be asked whether the clip's buffer was
      // released.
      EXPECT_EQ(al->clipBufferCount(), 0);
    }
  }
}

TEST_F(AudioTest, ALongRecordingAllocatesAsItRecords) {
  Microphone::SetSource(std::make_shared<FileMicrophoneSource>(MakeSound("speech.wav", "-r 16000 -c 1")));
  // 1000 s at 44100 Hz is 44.1 million frames, or about 176 MB as mono floats.
  auto clip = Microphone::Start("", /*loop=*/false, 1000, 44100);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->samples(), 44100000);
  EXPECT_LT(clip->allocatedBytes(), 1u << 20);  // not 176 MB up front
  Step(60);  // one second recorded
  EXPECT_EQ(Microphone::GetPosition(""), 44100);
  EXPECT_GE(clip->allocatedBytes(), 44100 * sizeof(float));
  // Storage may run ahead of what was recorded, but by less than a factor of four.
  EXPECT_LT(clip->allocatedBytes(), 4 * 44100 * sizeof(float));
  // Filled with ones so that silence has to be written by GetData and cannot be left over from the
  // buffer.
  std::vector<float> tail(100, 1.0f);
  clip->GetData(tail, 50000);  // not recorded yet: silence
  EXPECT_EQ(tail, std::vector<float>(100, 0.0f));
}
