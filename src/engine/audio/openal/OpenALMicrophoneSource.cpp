/*
 * Records 16-bit mono from an OpenAL capture device and delivers it as floats. Open starts
 * capturing, Read drains what has arrived, and Close stops it; a null device_ means nothing is
 * open.
 */
#include "engine/audio/openal/OpenALMicrophoneSource.h"

#include <AL/al.h>
#include <AL/alc.h>

namespace engine {

OpenALMicrophoneSource::~OpenALMicrophoneSource() { Close(); }

std::vector<std::string> OpenALMicrophoneSource::devices() {
  std::vector<std::string> out;
  const ALCchar* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  while (list && *list) {
    out.emplace_back(list);
    // Names are zero-terminated and an empty one ends the list, so a two-letter name advances by
    // 3.
    list += out.back().size() + 1;
  }
  return out;
}

bool OpenALMicrophoneSource::Open(const std::string& device, int frequency) {
  Close();
  // The last argument is the capture buffer's size in frames, here one second.
  ALCdevice* d = alcCaptureOpenDevice(device.empty() ? nullptr : device.c_str(), static_cast<ALCuint>(frequency),
                                      AL_FORMAT_MONO16, frequency);
  if (!d) return false;
  alcCaptureStart(d);
  device_ = d;
  return true;
}

void OpenALMicrophoneSource::Read(std::vector<float>& out) {
  if (!device_) return;
  auto* d = static_cast<ALCdevice*>(device_);
  ALCint n = 0;
  alcGetIntegerv(d, ALC_CAPTURE_SAMPLES, 1, &n);
  if (n <= 0) return;
  std::vector<ALshort> pcm(static_cast<size_t>(n));
  alcCaptureSamples(d, pcm.data(), n);
  // Dividing by 32768 maps the lowest sample, -32768, to exactly -1.
  for (ALshort s : pcm) out.push_back(static_cast<float>(s) / 32768.0f);
}

void OpenALMicrophoneSource::Close() {
  if (!device_) return;
  auto* d = static_cast<ALCdevice*>(device_);
  alcCaptureStop(d);
  alcCaptureCloseDevice(d);
  device_ = nullptr;
}

}  // namespace engine
