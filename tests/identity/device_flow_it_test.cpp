// The device flow through the registration page against the fake authorization server: the
// user code in its six slots, the polling waits (slow_down adds 5 s for good), the terminal
// errors, a network failure with its retry, and leaving the page.
#include <gtest/gtest.h>

#include <limits>

#include "app/MainScript.h"
#include "app/pages/DevicePages.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "identity/DeviceAuthenticationRequestHelper.h"
#include "identity/DeviceFixture.h"
#include "identity/DeviceRegisterScript.h"

namespace identity_test {

namespace {

class DeviceFlowIt : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    auto* canvas = engine::SceneObject::Create("Canvas");
    canvas->AddComponent<engine::RectTransform>()->set_sizeDelta({1280, 720});
    canvas->AddComponent<engine::Canvas>();
    parent = &canvas->transform();
    app::MainScript::set_State(app::ApplicationState::DeviceRegister);
  }
  identity::DeviceRegisterScript* OpenPage() {
    page = app::DevicePages::DeviceRegisterPage(parent);
    auto* script = page->GetComponent<identity::DeviceRegisterScript>();
    script->Manager = manager.get();
    Step();
    script->StartDeviceRegistration();
    return script;
  }
  engine::SceneObject* Find(const std::string& name) {
    std::vector<engine::SceneObject*> stack{page};
    while (!stack.empty()) {
      auto* o = stack.back();
      stack.pop_back();
      if (o->name == name) return o;
      for (int i = 0; i < o->transform().childCount(); ++i) stack.push_back(o->transform().GetChild(i)->sceneObject());
    }
    return nullptr;
  }
  std::string Letters() {
    std::string s;
    for (int i = 0; i < 6; ++i) s += Find("Letter" + std::to_string(i))->GetComponentInChildren<engine::Text>()->text();
    return s;
  }
  std::string ErrorText() { return Find("ErrorText")->GetComponent<engine::Text>()->text(); }
  // Steps 100 ms frames until the fake has seen `grants` more device-code grants; the engine time of each.
  std::vector<double> PollTimes(int before, int grants, double maxSeconds = 60) {
    std::vector<double> times;
    int seen = before;
    grants += before;
    for (int i = 0; i < maxSeconds * 10 && seen < grants; ++i) {
      engine->Step(0.1f);
      // A request still on its way when the engine steps on counts a step late.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
      while (web.authorization().DeviceCodeGrants() == seen && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      for (int n = web.authorization().DeviceCodeGrants(); seen < n; ++seen) times.push_back(engine->unscaledTime());
    }
    return times;
  }
  static std::vector<double> Gaps(const std::vector<double>& t) {
    std::vector<double> g;
    for (size_t i = 1; i < t.size(); ++i) g.push_back(t[i] - t[i - 1]);
    return g;
  }

  engine::Transform* parent = nullptr;
  engine::SceneObject* page = nullptr;
};

TEST_F(DeviceFlowIt, PollingWaitsFollowTheServerUntilRegistered) {
  struct Case {
    std::vector<std::string> script;
    std::vector<double> gaps;
  } cases[] = {
      {{"authorization_pending", "slow_down", "authorization_pending"}, {5, 10, 10}},
      {{"slow_down", "slow_down"}, {10, 15}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script.size());
    manager->Logout(std::nullopt);
    app::MainScript::set_State(app::ApplicationState::DeviceRegister);
    web.ClearRequests();
    const int before = web.authorization().DeviceCodeGrants();
    web.authorization().ScriptDeviceToken(c.script);
    auto* script = OpenPage();
    ASSERT_TRUE(StepUntilReal([&] { return Letters() == "AB3X9K"; }));
    EXPECT_FALSE(Find("LoadingIcon")->activeSelf());
    const auto times = PollTimes(before, static_cast<int>(c.script.size()) + 1);
    ASSERT_EQ(web.authorization().DeviceCodeGrants() - before, static_cast<int>(c.script.size()) + 1);
    const auto gaps = Gaps(times);
    ASSERT_EQ(gaps.size(), c.gaps.size());
    // Waits differ by whole 5 s steps; a loaded machine can make a request a few frames late.
    for (size_t i = 0; i < gaps.size(); ++i) EXPECT_NEAR(gaps[i], c.gaps[i], 1.0) << i;
    ASSERT_TRUE(StepUntilReal([&] { return app::MainScript::State() == app::ApplicationState::Group; }));
    EXPECT_EQ(manager->DeviceId(), "dev-1");
    EXPECT_FALSE(Find("ErrorMessage")->activeSelf());
    EXPECT_EQ(script->PollInterval().TotalSeconds(), c.gaps.empty() ? 5 : c.gaps.back());
    engine::Destroy(page);
    Step();
  }
  // The device requests went to the configured service, with the client id and scope.
  const auto auth = web.RequestsTo("/connect/deviceauthorization");
  ASSERT_EQ(auth.size(), 1u);
  EXPECT_EQ(auth[0].body, "client_id=morvel_player&scope=offline_access");
}

// The server's polling interval is taken as given up to a minute; a huge one (which would leave
// the page waiting for ever, or overflow the wait) is brought down to it.
TEST_F(DeviceFlowIt, AHugePollingIntervalIsClamped) {
  struct Case {
    std::optional<int> given;
    int taken;
  } cases[] = {{30, 30}, {std::nullopt, 5}, {0, 5}, {86400, 60}, {std::numeric_limits<int>::max(), 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.value_or(-1));
    web.authorization().SetInterval(c.given);
    const auto answer = identity::DeviceAuthenticationRequestHelper::GetDeviceAuthorization();
    ASSERT_FALSE(answer.IsError);
    EXPECT_EQ(answer.Interval, c.taken);
  }
}

TEST_F(DeviceFlowIt, TerminalErrorsShowTheirTextAndStopPolling) {
  struct Case {
    std::vector<std::string> script;
    std::string text;
  } cases[] = {
      {{"authorization_pending", "expired_token"}, "en:ExpiredDeviceToken"},
      {{"access_denied"}, "en:UnknownDeviceIdentitficationError"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    web.authorization().SetInterval(1);
    const int before = web.authorization().DeviceCodeGrants();
    web.authorization().ScriptDeviceToken(c.script);
    OpenPage();
    ASSERT_TRUE(StepUntilReal([&] { return Find("ErrorMessage")->activeSelf(); }));
    EXPECT_EQ(ErrorText(), c.text);
    Seconds(5);
    EXPECT_EQ(web.authorization().DeviceCodeGrants() - before, static_cast<int>(c.script.size()));
    EXPECT_FALSE(manager->IsRegistered());
    engine::Destroy(page);
    Step();
  }
}

TEST_F(DeviceFlowIt, AuthorizationErrorShowsTheUnknownText) {
  web.authorization().SetAuthorizationError("invalid_client");
  OpenPage();
  ASSERT_TRUE(StepUntilReal([&] { return Find("ErrorMessage")->activeSelf(); }));
  EXPECT_EQ(ErrorText(), "en:UnknownDeviceIdentitficationError");
  EXPECT_EQ(web.authorization().DeviceCodeGrants(), 0);
}

// The user reads the catalogue's message alone: the failed request's own words (its method and
// address) go to the log.
TEST_F(DeviceFlowIt, NetworkFailureShowsTheCatalogueMessageLogsTheDetailAndRetryStartsAgain) {
  web.SetFault("/connect/deviceauthorization", {.drop = true});
  engine::Log::Capture log;
  OpenPage();
  ASSERT_TRUE(StepUntilReal([&] { return Find("ErrorMessage")->activeSelf(); }));
  EXPECT_EQ(ErrorText(), "en:UnknownDeviceIdentitficationError");
  EXPECT_TRUE(log.Contains("Device registration failed: "));
  ASSERT_TRUE(Find("RetryButton")->activeSelf());
  web.ClearFaults();
  Find("RetryButton")->GetComponent<engine::Button>()->onClick.Invoke();
  EXPECT_FALSE(Find("ErrorMessage")->activeSelf());
  ASSERT_TRUE(StepUntilReal([&] { return Letters() == "AB3X9K"; }));
}

TEST_F(DeviceFlowIt, LeavingThePageStopsPollingAtOnce) {
  web.authorization().ScriptDeviceToken({"authorization_pending", "authorization_pending"});
  OpenPage();
  ASSERT_TRUE(StepUntilReal([&] { return web.authorization().DeviceCodeGrants() == 1; }));
  Seconds(2);
  page->SetActive(false);
  Seconds(10);
  EXPECT_EQ(web.authorization().DeviceCodeGrants(), 1);
  EXPECT_FALSE(manager->IsRegistered());
}

TEST_F(DeviceFlowIt, CodeIsUpperCasedInAsciiOnly) {
  page = app::DevicePages::DeviceRegisterPage(parent);
  Step();
  auto* code = Find("Code")->GetComponent<identity::SixLettersMorvelCode>();
  code->FillCode("ab3x9k");
  EXPECT_EQ(Letters(), "AB3X9K");
  // A letter outside ASCII stays as sent, in one slot (a dotless i never becomes a dotted I).
  code->FillCode("\xc4\xb1" "bcdef");
  EXPECT_EQ(Letters(), "\xc4\xb1" "BCDEF");
  code->ResetCode("abcdef");
  EXPECT_EQ(Letters(), "______");
  EXPECT_FALSE(code->CurrentCode);
}

TEST_F(DeviceFlowIt, AuthorizationHostIsTheConfiguredService) {
  struct Case {
    std::string host, token;
  } cases[] = {
      {"https://classroom.example.org/", "https://classroom.example.org/connect/token"},
      {"https://custom.example.net", "https://custom.example.net/connect/token"},
  };
  for (const auto& c : cases) {
    auto settings = app::PlayerSettings::Defaults();
    settings.set_Host(c.host);
    app::Config::set_settings(settings);
    EXPECT_EQ(identity::DeviceUrlHelper::GetDeviceUrlFormat(identity::DeviceAuthenticationApiUrl::RequestToken), c.token);
  }
}

}  // namespace

}  // namespace identity_test
