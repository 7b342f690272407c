#pragma once
// A headless engine stepped with a fixed dt, fresh for each test.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/core/Engine.h"

namespace testing_support {

class TestEngine : public ::testing::Test {
 protected:
  static constexpr float kDt = 1.0f / 60.0f;
  void SetUp() override { engine = std::make_unique<engine::Engine>(); }
  void TearDown() override { engine.reset(); }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine->Step(kDt);
  }
  bool StepUntil(const std::function<bool()>& pred, int maxFrames = 10000) {
    return engine->StepUntil(pred, maxFrames, kDt);
  }
  // For work on other threads (pool, sockets): steps frames, pausing a little between them,
  // until pred holds or the wall-clock limit passes.
  bool StepUntilReal(const std::function<bool()>& pred, double seconds = 20.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      engine->Step(kDt);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
  }
  std::unique_ptr<engine::Engine> engine;
};

}  // namespace testing_support
