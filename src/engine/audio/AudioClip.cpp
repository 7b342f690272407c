/*
 * Holds interleaved samples that take up memory only as far as they have been written, while the
 * clip has its full length from the start. data_ is the written prefix of total() values, and
 * reads beyond it give zeros. GetData, SetData and CopyData hold m_ for their whole copy, so a
 * reader on another thread gets no half-finished write. Ids come from an atomic counter, so clips
 * made on several threads still differ.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace engine {

namespace {
std::atomic<int> g_nextId{1};
}

AudioClip::AudioClip(std::string n, int samples, int channels, int frequency)
    : name(std::move(n)), samples_(samples), channels_(channels), frequency_(frequency), id_(g_nextId++) {}

// Callers hold m_ and pass at most total(). Doubling keeps a steadily appending writer from
// reallocating on every call, and total() caps it: with a total of 1000 and a capacity of 600,
// asking for 601 reserves 1000, not 1200.
void AudioClip::Grow(size_t values) {
  if (values <= data_.size()) return;
  if (values > data_.capacity()) data_.reserve(std::min(total(), std::max(values, data_.capacity() * 2)));
  data_.resize(values, 0.0f);
}

std::shared_ptr<AudioClip> AudioClip::Create(const std::string& name, int lengthSamples, int channels,
                                             int frequency) {
  if (channels < 1) throw std::invalid_argument("AudioClip: channels must be at least 1");
  if (frequency < 1) throw std::invalid_argument("AudioClip: frequency must be at least 1");
  if (lengthSamples < 0) throw std::invalid_argument("AudioClip: negative length");
  return std::shared_ptr<AudioClip>(new AudioClip(name, lengthSamples, channels, frequency));
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(const std::string& name, std::vector<float> interleaved,
                                                  int channels, int frequency) {
  if (channels < 1) throw std::invalid_argument("AudioClip: channels must be at least 1");
  if (interleaved.size() % static_cast<size_t>(channels) != 0)
    throw std::invalid_argument("AudioClip: sample count is not a multiple of the channel count");
  // Created with no frames, then given its length and data directly; no lock is needed because
  // nobody else has the clip yet.
  auto clip = Create(name, 0, channels, frequency);
  clip->samples_ = static_cast<int>(interleaved.size() / static_cast<size_t>(channels));
  clip->data_ = std::move(interleaved);
  return clip;
}

uint64_t AudioClip::version() const {
  std::lock_guard lock(m_);
  return version_;
}

bool AudioClip::GetData(float* data, size_t count, int offsetSamples) const {
  std::lock_guard lock(m_);
  const size_t n = total();
  if (n == 0 || !data) return false;
  size_t start = (static_cast<size_t>(offsetSamples < 0 ? 0 : offsetSamples) * channels_) % n;
  const size_t have = data_.size();
  for (size_t i = 0; i < count; ++i) {
    size_t k = (start + i) % n;
    data[i] = k < have ? data_[k] : 0.0f;
  }
  return true;
}

bool AudioClip::SetData(const float* data, size_t count, int offsetSamples) {
  std::lock_guard lock(m_);
  const size_t n = total();
  if (n == 0 || !data) return false;
  size_t start = (static_cast<size_t>(offsetSamples < 0 ? 0 : offsetSamples) * channels_) % n;
  // A write that wraps touches both the last and the first values, so the whole clip must exist
  // before the modulo loop indexes it.
  Grow(start + count <= n ? start + count : n);
  for (size_t i = 0; i < count; ++i) data_[(start + i) % n] = data[i];
  ++version_;
  return true;
}

std::vector<float> AudioClip::CopyData() const {
  std::lock_guard lock(m_);
  std::vector<float> out(total(), 0.0f);
  std::copy(data_.begin(), data_.end(), out.begin());
  return out;
}

size_t AudioClip::allocatedBytes() const {
  std::lock_guard lock(m_);
  return data_.capacity() * sizeof(float);
}

}  // namespace engine
