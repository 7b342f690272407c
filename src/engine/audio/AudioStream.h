#pragma once
// A stream of PCM handed from a decoder thread to a streaming voice: interleaved float frames at a
// fixed rate, in a bounded ring. The decoder writes (any thread, waiting for room); the voice reads
// and reports what it has played; the owner flushes on a seek, naming the stream time the next
// written frame stands for. Clock() is that time plus what the voice has played since: the audio
// clock a video follows. Writes tagged with an older serial than the last Flush are dropped.
// Thread-safe.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class AudioStream {
 public:
  AudioStream(int rate, int channels, double capacitySeconds = 2.0);

  int rate() const { return rate_; }
  int channels() const { return channels_; }

  // Producer. Copies up to count frames; waits up to waitMs for room. Returns frames taken (all
  // of them for a stale serial, which are dropped).
  int Write(uint64_t serial, const float* frames, int count, int waitMs);
  // Wakes writers waiting for room (shutdown).
  void Interrupt();

  // Owner. Drops what is queued; the next frame written with serial stands for stream time
  // basePts (seconds).
  void Flush(uint64_t serial, double basePts);
  // Stream time at the voice's playhead.
  double Clock() const;
  // Frames queued and not read yet.
  int available() const;
  // End of the source: the voice may drain what is queued.
  void SetEnded(bool ended);
  bool ended() const;

  // Voice. Reads up to count frames; returns how many.
  int Read(float* out, int count);
  // Frames the voice has played since the last Flush (read frames minus those still buffered).
  void SetPlayed(int64_t frames);
  int64_t read() const;

  // Tests: sees every block read, with the stream time of its first frame.
  std::function<void(double pts, const float* frames, int count)> tap;

 private:
  const int rate_, channels_;
  mutable std::mutex m_;
  std::condition_variable room_;
  std::vector<float> ring_;
  size_t capacity_;  // frames
  size_t head_ = 0, size_ = 0;
  uint64_t serial_ = 0;
  double basePts_ = 0;
  int64_t read_ = 0, played_ = 0;
  bool ended_ = false, interrupted_ = false;
};

}  // namespace engine
