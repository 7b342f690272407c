/*
 * Carries microphone samples from the main thread to a recognizer that pulls bytes, and encodes
 * finished clips as WAV. UpdateBytes copies what the device has written since the last call into a
 * locked queue; Read takes samples from it, waiting if needed, and converts them to 16-bit PCM.
 * Close wakes a waiting reader, which then drains the rest and gets 0 as the end of the stream.
 * EncodeWav uses the same conversion, so both outputs hold identical sample values.
 */
#include "player/tags/MicAudio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "common/Config.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/Microphone.h"

namespace player {

CustomAudioFileStream::CustomAudioFileStream(std::shared_ptr<engine::AudioClip> clip, std::string device)
    : recordedSound(std::move(clip)), device_(std::move(device)) {}

void CustomAudioFileStream::UpdateBytes() {
  if (!recordedSound) return;
  const int position = engine::Microphone::GetPosition(device_);
  // Nothing new, or a position that moved back as when the device has stopped. With 1600 already
  // read and a position of 2400, the 800 samples from offset 1600 are copied.
  if (position <= LastMicPosition) return;
  std::vector<float> samples(static_cast<size_t>(position - LastMicPosition));
  recordedSound->GetData(samples.data(), samples.size(), LastMicPosition);
  Append(samples);
  LastMicPosition = position;
}

void CustomAudioFileStream::Append(const std::vector<float>& samples) {
  {
    std::lock_guard lock(m_);
    bytesAudioFile.insert(bytesAudioFile.end(), samples.begin(), samples.end());
    // Stays true once set, even when the queue runs empty, so Read gives silence only before the
    // first sample.
    if (!samples.empty()) received_ = true;
  }
  cv_.notify_all();
}

std::vector<float> CustomAudioFileStream::Take(size_t n) {
  std::lock_guard lock(m_);
  // Asking for more than is queued returns what there is, without waiting.
  n = std::min(n, bytesAudioFile.size());
  std::vector<float> out(bytesAudioFile.begin(), bytesAudioFile.begin() + static_cast<std::ptrdiff_t>(n));
  bytesAudioFile.erase(bytesAudioFile.begin(), bytesAudioFile.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

void CustomAudioFileStream::RemoveBytesAudioFile(size_t numberFloatsToRemove) { (void)Take(numberFloatsToRemove); }

size_t CustomAudioFileStream::Available() const {
  std::lock_guard lock(m_);
  return bytesAudioFile.size();
}

bool CustomAudioFileStream::HasReceived() const {
  std::lock_guard lock(m_);
  return received_;
}

void CustomAudioFileStream::WaitFor(size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_);
  // Also returns on timeout with fewer than n samples, so callers check again.
  cv_.wait_for(lock, timeout, [&] { return closed_.load() || bytesAudioFile.size() >= n; });
}

void CustomAudioFileStream::Close() {
  {
    std::lock_guard lock(m_);
    // Set under the lock although it is atomic: a waiter between its test and its sleep would
    // otherwise miss the notification.
    closed_ = true;
  }
  cv_.notify_all();
}

std::vector<float> CustomAudioFileStream::Concat(const std::vector<float>& x, const std::vector<float>& y) {
  std::vector<float> r;
  r.reserve(x.size() + y.size());
  r.insert(r.end(), x.begin(), x.end());
  r.insert(r.end(), y.begin(), y.end());
  return r;
}

int StreamCognitiveConfig::Read(uint8_t* buffer, int size) {
  if (!AudioFileStream || size <= 0) return 0;
  // Two bytes per sample, so a 3200-byte buffer asks for 1600 samples.
  const size_t wanted = static_cast<size_t>(size / 2);
  if (!AudioFileStream->HasReceived()) {
    // Nothing recorded yet: silence, at no more than the pace of real time.
    AudioFileStream->WaitFor(1, std::chrono::milliseconds(100));
    if (!AudioFileStream->HasReceived()) {
      if (AudioFileStream->Closed()) return 0;
      std::memset(buffer, 0, static_cast<size_t>(size));
      return size;
    }
  }
  // A short read happens only after Close. Until then this blocks the calling thread, so it must
  // not be the one that feeds the queue.
  while (AudioFileStream->Available() < wanted && !AudioFileStream->Closed())
    AudioFileStream->WaitFor(wanted, std::chrono::milliseconds(100));
  const std::vector<uint8_t> bytes = ToByteArray(AudioFileStream->Take(wanted));
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

void StreamCognitiveConfig::Close() {
  if (AudioFileStream) AudioFileStream->Close();
}

std::vector<uint8_t> StreamCognitiveConfig::ToByteArray(const std::vector<float>& floatArray) {
  std::vector<uint8_t> out(floatArray.size() * 2);
  for (size_t i = 0; i < floatArray.size(); ++i) {
    // Clamping keeps the cast within 16 bits. 0.5 becomes 16383 (0x3FFF), stored low byte first as
    // FF 3F; anything below -1 becomes -32767.
    const float s = std::clamp(floatArray[i], -1.0f, 1.0f);
    const auto v = static_cast<int16_t>(std::trunc(s * 32767.0f));
    const auto u = static_cast<uint16_t>(v);
    out[2 * i] = static_cast<uint8_t>(u & 0xff);
    out[2 * i + 1] = static_cast<uint8_t>(u >> 8);
  }
  return out;
}

engine::AudioStreamFormat MicConfigHelper::ReadWaveHeader() {
  // Must agree with the bytes Read delivers: one channel at the rate the microphone is started
  // with.
  return engine::AudioStreamFormat{app::Config::recordFrequency, StreamCognitiveConfig::bitsNumber, 1};
}

std::shared_ptr<engine::AudioConfig> MicConfigHelper::GetConfigFromFlux(std::shared_ptr<CustomAudioFileStream> fileStream) {
  return engine::AudioConfig::FromStreamInput(std::make_shared<StreamCognitiveConfig>(std::move(fileStream)),
                                              ReadWaveHeader());
}

namespace {
void Put32(std::vector<uint8_t>& o, uint32_t v) {
  // Low byte first: 16 is written as 10 00 00 00.
  for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& o, uint16_t v) {
  o.push_back(static_cast<uint8_t>(v & 0xff));
  o.push_back(static_cast<uint8_t>(v >> 8));
}
}  // namespace

// For one second of mono at 16000, the samples take 32000 bytes, the first size field holds 32036
// and the whole result is 32044 bytes. An empty clip gives the 44-byte header alone.
std::vector<uint8_t> EncodeWav(const engine::AudioClip& clip) {
  const std::vector<uint8_t> pcm = StreamCognitiveConfig::ToByteArray(clip.CopyData());
  // At least one channel, so the byte rate and the frame size below never become 0 through the
  // channel count.
  const auto channels = static_cast<uint16_t>(std::max(1, clip.channels()));
  const auto rate = static_cast<uint32_t>(clip.frequency());
  std::vector<uint8_t> o;
  o.reserve(44 + pcm.size());
  for (char c : std::string("RIFF")) o.push_back(static_cast<uint8_t>(c));
  Put32(o, static_cast<uint32_t>(36 + pcm.size()));
  for (char c : std::string("WAVEfmt ")) o.push_back(static_cast<uint8_t>(c));
  Put32(o, 16);
  Put16(o, 1);  // PCM
  Put16(o, channels);
  Put32(o, rate);
  Put32(o, rate * channels * 2);
  Put16(o, static_cast<uint16_t>(channels * 2));
  Put16(o, 16);
  for (char c : std::string("data")) o.push_back(static_cast<uint8_t>(c));
  Put32(o, static_cast<uint32_t>(pcm.size()));
  o.insert(o.end(), pcm.begin(), pcm.end());
  return o;
}

}  // namespace player
