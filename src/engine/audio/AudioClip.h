#pragma once
// PCM sound: interleaved float samples in -1..1, a channel count and a sample rate.
// Clips are shared (std::shared_ptr) between sources and caches. A clip's data may be written
// while it plays (the microphone writes into its clip); readers and the writer are guarded.
// Memory follows what was written: a clip made by Create holds no samples until SetData writes
// some (unwritten frames read as silence), so a long recording allocates as it records.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class AudioClip {
 public:
  // lengthSamples: frames per channel. Throws std::invalid_argument for channels < 1,
  // frequency < 1 or a negative length.
  static std::shared_ptr<AudioClip> Create(const std::string& name, int lengthSamples, int channels,
                                           int frequency);
  // A clip holding these interleaved samples (size must be a multiple of channels).
  static std::shared_ptr<AudioClip> FromSamples(const std::string& name, std::vector<float> interleaved,
                                                int channels, int frequency);

  std::string name;

  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  int samples() const { return samples_; }  // frames per channel
  float length() const { return frequency_ > 0 ? static_cast<float>(samples_) / frequency_ : 0.0f; }
  // Unique per clip for the run (the sound service keys its registry on it).
  int GetInstanceID() const { return id_; }
  // Bumped on every SetData, so backends know when to upload again.
  uint64_t version() const;

  // Copies count values (interleaved) starting at frame offsetSamples; reads past the end wrap
  // to the start (a looping recording). False when the clip is empty.
  bool GetData(float* data, size_t count, int offsetSamples) const;
  bool GetData(std::vector<float>& data, int offsetSamples) const {
    return GetData(data.data(), data.size(), offsetSamples);
  }
  // Writes count values starting at frame offsetSamples, wrapping like GetData.
  bool SetData(const float* data, size_t count, int offsetSamples);
  bool SetData(const std::vector<float>& data, int offsetSamples) {
    return SetData(data.data(), data.size(), offsetSamples);
  }
  // A copy of all samples.
  std::vector<float> CopyData() const;
  // Bytes held for samples now.
  size_t allocatedBytes() const;

 private:
  AudioClip(std::string n, int samples, int channels, int frequency);
  size_t total() const { return static_cast<size_t>(samples_) * static_cast<size_t>(channels_); }
  void Grow(size_t values);
  mutable std::mutex m_;
  std::vector<float> data_;  // the first data_.size() values; the rest are 0
  int samples_ = 0;
  int channels_ = 1;
  int frequency_ = 44100;
  int id_ = 0;
  uint64_t version_ = 0;
};

}  // namespace engine
