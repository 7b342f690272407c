#pragma once
// The process-wide sound output: which backend AudioSources play through.
// Starts on the null backend; UseOpenAL switches to OpenAL Soft and falls back to the null backend
// (with a warning) when no device opens. Sources made before a switch keep their old voice until
// they play again. Main thread only.
#include <memory>
#include <string>

#include "engine/audio/AudioBackend.h"

namespace engine {

class AudioSystem {
 public:
  static std::shared_ptr<AudioBackend> backend();
  static void Use(std::shared_ptr<AudioBackend> backend);
  // Opens the default OpenAL device (loopback: a device mixed by the engine clock). Returns
  // whether OpenAL is now in use.
  static bool UseOpenAL(bool loopback = false);
  static void UseNull();
  // Seconds of the clock sound follows: the running engine's unscaled time (0 without engine).
  static double Now();
  // Back to a fresh null backend (tests).
  static void Reset();
  // Incremented by every switch of backend.
  static uint64_t generation();
};

}  // namespace engine
