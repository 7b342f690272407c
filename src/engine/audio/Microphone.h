#pragma once
// Recording into a clip: Start gives a mono clip of lengthSec * frequency frames that fills as
// time passes (a ring when looping); its memory grows with what was recorded, not with its length. GetPosition is the frame the next sample will be written
// to. Where the samples come from is a MicrophoneSource: the OpenAL capture device, or a sound
// file played as if it were spoken now (tests, machines without a microphone). Main thread only.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioClip;

class MicrophoneSource {
 public:
  virtual ~MicrophoneSource() = default;
  virtual std::vector<std::string> devices() = 0;
  // Opens the device at this rate (mono). False when it cannot.
  virtual bool Open(const std::string& device, int frequency) = 0;
  // Appends the samples captured since the last call.
  virtual void Read(std::vector<float>& out) = 0;
  virtual void Close() = 0;
};

// Samples of a sound file, mixed to mono, resampled, delivered at the pace of the sound clock;
// silence after its end.
class FileMicrophoneSource : public MicrophoneSource {
 public:
  explicit FileMicrophoneSource(std::filesystem::path file, std::string deviceName = "File Microphone");
  std::vector<std::string> devices() override { return {deviceName_}; }
  bool Open(const std::string& device, int frequency) override;
  void Read(std::vector<float>& out) override;
  void Close() override { open_ = false; }

 private:
  std::filesystem::path file_;
  std::string deviceName_;
  std::vector<float> samples_;  // at the open rate
  int frequency_ = 0;
  double start_ = 0;
  long long delivered_ = 0;
  bool open_ = false;
};

class Microphone {
 public:
  static std::vector<std::string> devices();
  // Empty deviceName: the first device. Returns none when no device opens (logged).
  static std::shared_ptr<AudioClip> Start(const std::string& deviceName, bool loop, int lengthSec, int frequency);
  static void End(const std::string& deviceName);
  static bool IsRecording(const std::string& deviceName);
  static int GetPosition(const std::string& deviceName);

  // Where samples come from (default: OpenAL capture, openal/OpenALMicrophoneSource.h). Ends a
  // running recording.
  static void SetSource(std::shared_ptr<MicrophoneSource> source);
  static void Reset();
};

}  // namespace engine
