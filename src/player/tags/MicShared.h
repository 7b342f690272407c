#pragma once
// State the microphone tag shares with its recognizer's handlers and timers (internal to the tag).
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/Cancellation.h"
#include "engine/core/Clock.h"
#include "model/ActionRule.h"
#include "player/tags/Mic.h"

namespace player {

namespace mic_internal {

// The one-shot stop signal of one recognition; the first giver wins.
struct StopSignal {
  std::atomic<bool> given{false};
  std::atomic<int> method{0};
  bool Give(Mic::StopMethodRecognition m) {
    bool expected = false;
    if (!given.compare_exchange_strong(expected, true)) return false;
    method = static_cast<int>(m);
    return true;
  }
};

}  // namespace mic_internal

struct Mic::Shared {
  mutable std::mutex m;
  std::string Result;
  std::string liveResult;
  bool isRecognitionStopped = false;
  std::deque<std::shared_ptr<model::ActionRule>> liveActions;
  std::shared_ptr<engine::CancellationTokenSource> speechCancellationSource;
  std::shared_ptr<engine::CancellationTokenSource> sourceDuration;
  std::shared_ptr<mic_internal::StopSignal> stop;
  engine::Clock::TimePoint dateStartRecord{};
  float pauseLength = 0;
  int minimalDuration = 0;
  bool hasSmartStop = false;
};

}  // namespace player
