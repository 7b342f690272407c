#pragma once
// A headless engine stepped with a fixed dt, fresh for each test.
#include <gtest/gtest.h>

#include <memory>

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
  std::unique_ptr<engine::Engine> engine;
};

}  // namespace testing_support
