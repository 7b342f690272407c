#pragma once
// Frame time of the running engine. Scaled time follows timeScale; unscaled time does not.
#include <cstdint>

namespace engine {

struct Time {
  static float deltaTime();
  static float unscaledDeltaTime();
  static float time();
  static float unscaledTime();
  static double timeAsDouble();
  static double unscaledTimeAsDouble();
  static float realtimeSinceStartup();
  static float timeScale();
  static void set_timeScale(float s);
  static uint64_t frameCount();
};

}  // namespace engine
