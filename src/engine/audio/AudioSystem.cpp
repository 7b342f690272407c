/*
 * Holds the process-wide sound backend and a counter of its changes. A null backend is created on
 * first demand, and the switching calls all end in Use, which replaces the backend and raises the
 * counter, so code that remembers an older count can tell that a switch happened.
 */
#include "engine/audio/AudioSystem.h"

#include "engine/audio/null/NullAudioBackend.h"
#include "engine/audio/openal/OpenALBackend.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
struct State {
  std::shared_ptr<AudioBackend> backend;
  uint64_t generation = 1;
};
State& S() {
  static State s;
  return s;
}
}  // namespace

std::shared_ptr<AudioBackend> AudioSystem::backend() {
  if (!S().backend) S().backend = std::make_shared<NullAudioBackend>();
  return S().backend;
}

void AudioSystem::Use(std::shared_ptr<AudioBackend> b) {
  S().backend = b ? std::move(b) : std::make_shared<NullAudioBackend>();
  ++S().generation;
}

bool AudioSystem::UseOpenAL(bool loopback) {
  try {
    OpenALBackend::Options o;
    o.loopback = loopback;
    // A failure throws before Use is reached, so a failed switch raises the counter once, through
    // UseNull.
    auto b = OpenALBackend::Open(o);
    // The name is read before the move below leaves b empty.
    Log::Info("Audio: OpenAL device \"{}\"", b->deviceName());
    Use(std::move(b));
    return true;
  } catch (const AudioDeviceException& e) {
    Log::Warning("Audio: {}; sound is off (null backend)", e.what());
    UseNull();
    return false;
  }
}

void AudioSystem::UseNull() { Use(std::make_shared<NullAudioBackend>()); }

double AudioSystem::Now() {
  Engine* e = Engine::Current();
  return e ? e->unscaledTime() : 0.0;
}

void AudioSystem::Reset() { UseNull(); }

uint64_t AudioSystem::generation() { return S().generation; }

}  // namespace engine
