/*
 * Records from a replaceable sample source into a clip without a thread of its own: captured
 * samples move when a call such as IsRecording, GetPosition or End runs Pump. One shared Recording
 * holds the source, clip, write position and flags, so a single recording runs at a time and Start
 * ends the previous one. The file source decodes and resamples its whole file on Open, then hands
 * out as many samples as the sound clock makes due.
 */
#include "engine/audio/Microphone.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/openal/OpenALMicrophoneSource.h"
#include "engine/core/Log.h"

namespace engine {

// ---- file source ----

FileMicrophoneSource::FileMicrophoneSource(std::filesystem::path file, std::string deviceName)
    : file_(std::move(file)), deviceName_(std::move(deviceName)) {}

bool FileMicrophoneSource::Open(const std::string& device, int frequency) {
  if (!device.empty() && device != deviceName_) return false;
  std::shared_ptr<AudioClip> clip;
  try {
    clip = AudioDecoder::Load(file_);
  } catch (const AudioDecodeException& e) {
    Log::Error("Microphone: {}", e.what());
    return false;
  }
  std::vector<float> in = clip->CopyData();
  int ch = clip->channels();
  size_t frames = static_cast<size_t>(clip->samples());
  std::vector<float> mono(frames);
  for (size_t f = 0; f < frames; ++f) {
    float s = 0;
    for (int c = 0; c < ch; ++c) s += in[f * static_cast<size_t>(ch) + static_cast<size_t>(c)];
    mono[f] = s / static_cast<float>(ch);
  }
  // Linear resampling to the recording rate.
  double ratio = static_cast<double>(clip->frequency()) / frequency;
  // The ratio is input frames per output frame: a 48000 Hz file opened at 16000 Hz has ratio 3, so
  // 48000 frames become 16000.
  size_t outFrames = static_cast<size_t>(std::floor(static_cast<double>(frames) / ratio));
  samples_.resize(outFrames);
  for (size_t i = 0; i < outFrames; ++i) {
    double src = static_cast<double>(i) * ratio;
    size_t a = static_cast<size_t>(src);
    // The last frame has no successor and blends with itself; without the limit this index would
    // run past the end of mono.
    size_t b = std::min(a + 1, frames ? frames - 1 : 0);
    float t = static_cast<float>(src - static_cast<double>(a));
    // With ratio 1.5, output frame 1 lies at source position 1.5 and takes half of frame 1 and
    // half of frame 2.
    samples_[i] = frames ? mono[a] * (1 - t) + mono[b] * t : 0.0f;
  }
  frequency_ = frequency;
  start_ = AudioSystem::Now();
  delivered_ = 0;
  open_ = true;
  return true;
}

void FileMicrophoneSource::Read(std::vector<float>& out) {
  if (!open_) return;
  double elapsed = AudioSystem::Now() - start_;
  if (elapsed < 0) {  // a new engine restarted the clock
    // Moves the start back by the time already delivered, so the count stays valid: 8000 samples
    // at 16000 Hz put it half a second before now, and nothing is due in this call.
    start_ = AudioSystem::Now() - static_cast<double>(delivered_) / frequency_;
    elapsed = static_cast<double>(delivered_) / frequency_;
  }
  // Counted from the start rather than from the previous call, so rounding does not add up over
  // many reads.
  long long due = std::llround(elapsed * frequency_);
  for (; delivered_ < due; ++delivered_) {
    size_t i = static_cast<size_t>(delivered_);
    out.push_back(i < samples_.size() ? samples_[i] : 0.0f);
  }
}

// ---- Microphone ----

namespace {
struct Recording {
  std::shared_ptr<MicrophoneSource> source;
  std::shared_ptr<AudioClip> clip;
  std::string device;
  bool loop = false;
  bool recording = false;
  int position = 0;
};
Recording& R() {
  static Recording r;
  return r;
}
MicrophoneSource& Source() {
  if (!R().source) R().source = std::make_shared<OpenALMicrophoneSource>();
  return *R().source;
}
bool Matches(const std::string& name) { return name.empty() || name == R().device; }

// Moves captured samples into the clip.
void Pump() {
  Recording& r = R();
  if (!r.recording || !r.clip) return;
  std::vector<float> got;
  r.source->Read(got);
  int length = r.clip->samples();
  size_t i = 0;
  while (i < got.size() && r.recording) {
    // Splits a batch at the clip's end: at position 90 of 100, 25 samples become 10 here and 15
    // from frame 0 when looping. Without looping the 15 are discarded.
    size_t room = static_cast<size_t>(length - r.position);
    size_t n = std::min(room, got.size() - i);
    r.clip->SetData(got.data() + i, n, r.position);
    r.position += static_cast<int>(n);
    i += n;
    if (r.position >= length) {
      if (r.loop) {
        r.position = 0;
      } else {
        r.recording = false;  // a clip that does not loop ends the recording when full
        r.source->Close();
      }
    }
  }
}
}  // namespace

std::vector<std::string> Microphone::devices() { return Source().devices(); }

std::shared_ptr<AudioClip> Microphone::Start(const std::string& deviceName, bool loop, int lengthSec, int frequency) {
  // The stored name matches itself, so this ends a running recording whatever device was asked
  // for, even when the arguments are then rejected.
  End(R().device);
  if (lengthSec <= 0 || frequency <= 0) {
    Log::Error("Microphone: length and frequency must be positive");
    return nullptr;
  }
  if (lengthSec > 3600) lengthSec = 3600;
  std::string device = deviceName;
  if (device.empty()) {
    auto list = Source().devices();
    if (!list.empty()) device = list.front();
  }
  if (!Source().Open(device, frequency)) {
    Log::Warning("Microphone: no capture device \"{}\"", device);
    return nullptr;
  }
  Recording& r = R();
  r.clip = AudioClip::Create("Microphone", lengthSec * frequency, 1, frequency);
  r.device = device;
  r.loop = loop;
  r.position = 0;
  r.recording = true;
  return r.clip;
}

void Microphone::End(const std::string& deviceName) {
  Recording& r = R();
  if (!r.recording || !Matches(deviceName)) return;
  // Collects what was captured before the source closes. This can fill the clip and close the
  // source already, so a source must accept a second Close.
  Pump();
  r.recording = false;
  if (r.source) r.source->Close();
}

bool Microphone::IsRecording(const std::string& deviceName) {
  // Comes first because filling a clip that does not loop turns the recording flag off.
  Pump();
  return R().recording && Matches(deviceName);
}

int Microphone::GetPosition(const std::string& deviceName) {
  if (!Matches(deviceName)) return 0;
  Pump();
  return R().clip ? R().position : 0;
}

void Microphone::SetSource(std::shared_ptr<MicrophoneSource> source) {
  // Must precede the swap, so that the old source gets its last read and its Close.
  End(R().device);
  R().source = std::move(source);
}

void Microphone::Reset() {
  End(R().device);
  // Clears the source as well, so the next use creates the OpenAL one again.
  R() = Recording{};
}

}  // namespace engine
