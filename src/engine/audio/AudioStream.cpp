/*
 * Moves interleaved float frames from a writer to a reader through a ring guarded by one mutex.
 * Write appends behind the queued frames and sleeps on room_ while the ring is full; Read takes
 * from the front and wakes it. Flush empties the ring and changes the serial, so a writer still
 * holding the previous one has its data dropped. Clock adds the frames reported through SetPlayed
 * to the base time, and SetPlayed cannot go past what Read has handed out.
 */
#include "engine/audio/AudioStream.h"

#include <algorithm>
#include <chrono>

namespace engine {

AudioStream::AudioStream(int rate, int channels, double capacitySeconds)
    : rate_(std::max(rate, 1)), channels_(std::max(channels, 1)) {
  capacity_ = static_cast<size_t>(std::max(capacitySeconds, 0.05) * rate_);
  ring_.assign(capacity_ * channels_, 0.0f);
}

int AudioStream::Write(uint64_t serial, const float* frames, int count, int waitMs) {
  std::unique_lock lock(m_);
  if (serial != serial_) return count;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  int done = 0;
  while (done < count) {
    if (size_ == capacity_) {
      // The wait releases the lock, so a Flush can change the serial meanwhile; the predicate
      // watches for that too. A timeout leaves the loop with a partial count.
      if (interrupted_ || !room_.wait_until(lock, deadline, [&] { return size_ < capacity_ || interrupted_ || serial != serial_; }))
        break;
      if (serial != serial_) return count;
      if (interrupted_) break;
    }
    size_t n = std::min<size_t>(count - done, capacity_ - size_);
    for (size_t i = 0; i < n; ++i) {
      // With capacity 10, head 8 and one frame queued, the next frame goes to slot 9 and the one
      // after it to slot 0.
      size_t at = (head_ + size_ + i) % capacity_;
      std::copy_n(frames + (static_cast<size_t>(done) + i) * channels_, channels_, &ring_[at * channels_]);
    }
    size_ += n;
    done += static_cast<int>(n);
  }
  return done;
}

void AudioStream::Interrupt() {
  std::lock_guard lock(m_);
  interrupted_ = true;
  room_.notify_all();
}

void AudioStream::Flush(uint64_t serial, double basePts) {
  std::lock_guard lock(m_);
  serial_ = serial;
  basePts_ = basePts;
  head_ = size_ = 0;
  read_ = played_ = 0;
  ended_ = false;
  room_.notify_all();
}

double AudioStream::Clock() const {
  std::lock_guard lock(m_);
  return basePts_ + static_cast<double>(played_) / rate_;
}

int AudioStream::available() const {
  std::lock_guard lock(m_);
  return static_cast<int>(size_);
}

void AudioStream::SetEnded(bool e) {
  std::lock_guard lock(m_);
  ended_ = e;
}

bool AudioStream::ended() const {
  std::lock_guard lock(m_);
  return ended_;
}

int AudioStream::Read(float* out, int count) {
  std::function<void(double, const float*, int)> t;
  double pts = 0;
  int n = 0;
  {
    std::lock_guard lock(m_);
    n = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(count, 0)), size_));
    for (int i = 0; i < n; ++i)
      std::copy_n(&ring_[((head_ + i) % capacity_) * channels_], channels_, out + static_cast<size_t>(i) * channels_);
    head_ = (head_ + n) % capacity_;
    size_ -= n;
    // Taken before read_ advances, so it is the time of the block's first frame: base 5 with 24000
    // frames read at 48000 Hz gives 5.5.
    pts = basePts_ + static_cast<double>(read_) / rate_;
    read_ += n;
    t = tap;
    room_.notify_all();
  }
  // Called after the lock is released, so the callback can use the stream's own methods without
  // deadlock.
  if (t && n > 0) t(pts, out, n);
  return n;
}

void AudioStream::SetPlayed(int64_t frames) {
  std::lock_guard lock(m_);
  played_ = std::clamp<int64_t>(frames, 0, read_);
}

int64_t AudioStream::read() const {
  std::lock_guard lock(m_);
  return read_;
}

}  // namespace engine
