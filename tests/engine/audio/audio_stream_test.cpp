// AudioStream: the ring between a decoder thread and a streaming voice, and the clock it gives.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/audio/AudioStream.h"
#include "engine/audio/AudioStreamVoice.h"
#include "support/TestEngine.h"

namespace engine {
namespace {

std::vector<float> Ramp(int frames, float from) {
  std::vector<float> v;
  for (int i = 0; i < frames; ++i) v.insert(v.end(), {from + i, -(from + i)});
  return v;
}

TEST(AudioStream, RingKeepsOrderAcrossTheWrapAndDropsStaleWrites) {
  AudioStream s(100, 2, 0.1);  // room for 10 frames
  auto a = Ramp(8, 0);
  EXPECT_EQ(s.Write(0, a.data(), 8, 0), 8);
  EXPECT_EQ(s.Write(0, a.data(), 8, 0), 2);  // full: no wait asked
  std::vector<float> out(20);
  EXPECT_EQ(s.Read(out.data(), 6), 6);
  EXPECT_EQ(out[10], 5.0f);
  auto b = Ramp(6, 100);
  EXPECT_EQ(s.Write(0, b.data(), 6, 0), 6);  // wraps
  EXPECT_EQ(s.Read(out.data(), 10), 10);
  EXPECT_EQ(out[0], 6.0f);                     // 6, 7, then 0, 1 of the second write
  EXPECT_EQ(out[2 * 4], 100.0f);
  EXPECT_EQ(out[2 * 9 + 1], -105.0f);
  // A seek: the old serial's writes vanish, the clock restarts at the new base.
  s.SetPlayed(16);
  EXPECT_DOUBLE_EQ(s.Clock(), 0.16);
  s.Flush(1, 2.5);
  EXPECT_EQ(s.Write(0, a.data(), 8, 0), 8);
  EXPECT_EQ(s.available(), 0);
  EXPECT_DOUBLE_EQ(s.Clock(), 2.5);
  s.Write(1, a.data(), 4, 0);
  s.Read(out.data(), 4);
  s.SetPlayed(50);  // never past what was read
  EXPECT_DOUBLE_EQ(s.Clock(), 2.54);
}

TEST(AudioStream, WriterWaitsForRoomAndIsWokenBySeekOrInterrupt) {
  AudioStream s(100, 1, 0.05);  // 5 frames
  std::vector<float> five(5, 1.0f), out(5);
  s.Write(0, five.data(), 5, 0);
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    s.Read(out.data(), 3);
  });
  EXPECT_EQ(s.Write(0, five.data(), 3, 2000), 3);  // done once the reader made room
  reader.join();
  std::thread seeker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    s.Flush(7, 0);
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s.Write(0, five.data(), 5, 5000), 5);  // stale after the seek: taken and dropped
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  seeker.join();
  s.Write(7, five.data(), 5, 0);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    s.Interrupt();
  });
  EXPECT_EQ(s.Write(7, five.data(), 5, 5000), 0);
  stopper.join();
}

class ClockVoice : public testing_support::TestEngine {};

TEST_F(ClockVoice, PlaysByTheEngineClockAndStallsWhenEmpty) {
  auto s = std::make_shared<AudioStream>(600, 1, 1.0);
  ClockStreamVoice v(s);
  std::vector<float> data(30, 0.5f);
  s->Write(0, data.data(), 30, 0);
  v.Play();
  Step(2);  // 2 / 60 s: 20 frames at 600 Hz
  v.Pump();
  EXPECT_NEAR(s->Clock(), 20.0 / 600, 1e-9);
  Step(3);  // 30 more are due, 10 are there
  v.Pump();
  EXPECT_NEAR(s->Clock(), 30.0 / 600, 1e-9);
  s->Write(0, data.data(), 30, 0);
  Step(1);
  v.Pump();
  EXPECT_NEAR(s->Clock(), 40.0 / 600, 1e-9);  // picks up where it stalled, owing nothing
  v.Pause();
  Step(6);
  v.Pump();
  EXPECT_NEAR(s->Clock(), 40.0 / 600, 1e-9);
}

}  // namespace
}  // namespace engine
