#pragma once
// A device against the fake authorization server: the sign-in fixture (databases, secure store,
// localized key texts) with a refresh scheduler, a DeviceManager whose shell calls are recorded,
// and a wall clock the test moves.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/MainThread.h"
#include "engine/core/SceneObject.h"
#include "identity/DeviceManager.h"
#include "identity/RefreshAccessTokenScheduler.h"
#include "identity/SignInFixture.h"

namespace identity_test {

class DeviceFixture : public SignInFixture {
 protected:
  void SetUp() override {
    SignInFixture::SetUp();
    now = engine::Clock::UtcNow();
    engine::Clock::Set([this] { return now; });
    holder = engine::SceneObject::Create("Main");
    scheduler = holder->AddComponent<identity::RefreshAccessTokenScheduler>();
    manager = std::make_unique<identity::DeviceManager>(
        scheduler, identity::DeviceManager::Shell{[this](std::optional<std::string> m) {
                                                    mainStates.push_back(m);
                                                    shellOffMainThread |= !engine::MainThread::IsMainThread();
                                                  },
                                                  [this] { ++pushRegistrations; }, [this] { ++pushDestructions; }});
    web.authorization().AddWorkspace({.id = "w1", .name = "Safety", .rights = {{"experiences/read", true}}});
  }
  void TearDown() override {
    EXPECT_FALSE(shellOffMainThread);
    manager.reset();
    SignInFixture::TearDown();
  }

  // A registration straight from a token answer (the device flow's last step).
  bool Register(int expiresIn = 3600) {
    web.authorization().SetExpiresIn(expiresIn);
    identity::AugmentedTokenResponse answer;
    // One device-code grant, so the fake server knows the refresh token.
    auto authorize = identity::DeviceAuthenticationRequestHelper::GetDeviceAuthorization();
    answer = identity::DeviceAuthenticationRequestHelper::RequestDeviceToken(authorize.DeviceCode);
    EXPECT_FALSE(answer.Token.IsError) << answer.Token.Error.value_or("");
    return Await(manager->InitDevice(answer));
  }

  // Steps the engine by whole seconds of engine time (10 frames a second), real time passing too.
  void Seconds(double s) {
    for (int i = 0; i < static_cast<int>(s * 10 + 0.5); ++i) {
      engine->Step(0.1f);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  engine::Clock::TimePoint now;
  engine::SceneObject* holder = nullptr;
  identity::RefreshAccessTokenScheduler* scheduler = nullptr;
  std::unique_ptr<identity::DeviceManager> manager;
  std::vector<std::optional<std::string>> mainStates;
  // The manager's shell calls (logout, page changes) come on the main thread only.
  bool shellOffMainThread = false;
  int pushRegistrations = 0;
  int pushDestructions = 0;
};

}  // namespace identity_test
