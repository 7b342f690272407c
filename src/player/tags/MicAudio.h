#pragma once
// The microphone tag's audio path to the recognizer: the main thread copies new samples out of
// the recording clip into a CustomAudioFileStream each frame; the recognizer's thread pulls
// them as 16-bit PCM through StreamCognitiveConfig. Appending and taking out samples hold one
// lock; a closed stream hands out what is left and then ends, so a stopped recognition never
// leaves its reader waiting.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/speech/SpeechRecognizer.h"

namespace engine {
class AudioClip;
}

namespace player {

class CustomAudioFileStream {
 public:
  explicit CustomAudioFileStream(std::shared_ptr<engine::AudioClip> clip, std::string device = "");

  std::shared_ptr<engine::AudioClip> recordedSound;
  // The clip frame up to which samples were taken (main thread).
  int LastMicPosition = 0;

  // Main thread, each frame while recording: appends the samples the microphone wrote since the
  // last call.
  void UpdateBytes();
  // Appends samples (what UpdateBytes does with the clip's new frames).
  void Append(const std::vector<float>& samples);
  // Takes out the first n samples (fewer when fewer are there).
  std::vector<float> Take(size_t n);
  void RemoveBytesAudioFile(size_t numberFloatsToRemove);
  size_t Available() const;
  // Whether any sample has arrived since the stream was made.
  bool HasReceived() const;
  // Waits until n samples are there, the stream is closed or the time is up.
  void WaitFor(size_t n, std::chrono::milliseconds timeout);
  void Close();
  bool Closed() const { return closed_.load(); }

  static std::vector<float> Concat(const std::vector<float>& x, const std::vector<float>& y);

 private:
  std::string device_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<float> bytesAudioFile;
  bool received_ = false;
  std::atomic<bool> closed_{false};
};

class StreamCognitiveConfig : public engine::PullAudioInputStreamCallback {
 public:
  static constexpr int bitsNumber = 16;
  explicit StreamCognitiveConfig(std::shared_ptr<CustomAudioFileStream> stream) : AudioFileStream(std::move(stream)) {}

  std::shared_ptr<CustomAudioFileStream> AudioFileStream;

  // Before the first sample arrives: up to 100 ms of waiting, then size bytes of silence. Then
  // waits in 100 ms steps for size / 2 samples; once closed, what is left (0: the end).
  int Read(uint8_t* buffer, int size) override;
  void Close() override;
  // Each sample times 32767, truncated toward zero, as two little-endian bytes; samples outside
  // -1..1 are clipped first rather than wrapped.
  static std::vector<uint8_t> ToByteArray(const std::vector<float>& floatArray);
};

struct MicConfigHelper {
  // PCM at the record frequency, 16 bits, one channel.
  static engine::AudioStreamFormat ReadWaveHeader();
  static std::shared_ptr<engine::AudioConfig> GetConfigFromFlux(std::shared_ptr<CustomAudioFileStream> fileStream);
};

// A RIFF WAVE file (PCM, 16 bits) of the clip's samples, converted as the PCM stream does.
std::vector<uint8_t> EncodeWav(const engine::AudioClip& clip);

}  // namespace player
