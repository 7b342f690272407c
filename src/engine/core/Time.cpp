/*
 * Answers clock queries from the current engine, with neutral values when there is none: 0 for
 * times and the frame count, 1 for the scale.
 */
#include "engine/core/Time.h"

#include "engine/core/Engine.h"

namespace engine {

float Time::deltaTime() { auto* e = Engine::Current(); return e ? e->deltaTime() : 0.f; }
float Time::unscaledDeltaTime() { auto* e = Engine::Current(); return e ? e->unscaledDeltaTime() : 0.f; }
// Narrowing costs precision as the clock grows: from 65536 seconds on, neighbouring floats are at
// least 1/128 second apart.
float Time::time() { return static_cast<float>(timeAsDouble()); }
float Time::unscaledTime() { return static_cast<float>(unscaledTimeAsDouble()); }
double Time::timeAsDouble() { auto* e = Engine::Current(); return e ? e->time() : 0.0; }
double Time::unscaledTimeAsDouble() { auto* e = Engine::Current(); return e ? e->unscaledTime() : 0.0; }
// Frame-clock based, so headless runs stay deterministic.
float Time::realtimeSinceStartup() { return unscaledTime(); }
float Time::timeScale() { auto* e = Engine::Current(); return e ? e->timeScale() : 1.f; }
// Goes through Get() rather than Current(), with no fallback here.
void Time::set_timeScale(float s) { Engine::Get().set_timeScale(s); }
uint64_t Time::frameCount() { auto* e = Engine::Current(); return e ? e->frameCount() : 0; }

}  // namespace engine
