// Credentials and plain http: passwords, codes and the device's tokens are refused to an http
// server the user did not agree to, and go once they agreed for that server. The fake service
// stands as the configured proxy, so a request to a LAN-like http name arrives there when sent.
#include <gtest/gtest.h>

#include "common/Config.h"
#include "identity/AuthenticationHelper.h"
#include "identity/DeviceAuthenticationRequestHelper.h"
#include "identity/net/HttpClientHelpers.h"
#include "identity/net/PlainHttpGuard.h"
#include "support/FakeWebService.h"
#include "support/TestEngine.h"
#include "telemetry/ErrorManager.h"

namespace {

namespace guard = identity::PlainHttpGuard;
using identity::HttpClientHelpers;
using testing_support::FakeWebService;

// Checks the rule that keeps credentials off unencrypted connections, first on bare addresses and
// then through the helpers that send passwords and tokens. The fixture configures an http host
// that is not loopback and routes it through the fake service as proxy, so a refused request
// leaves the log empty and an allowed one shows up in it. The user's agreement is a setting, which
// Confirm changes between attempts within one test. Settings and the error manager are static
// state and are reset after each test.
TEST(PlainHttpGuard, OriginsLoopbackAndClearTravel) {
  // Origin drops user info, path and query, lowers the case of the host and writes out port 80
  // when none is given. Loopback is judged on the whole host, so 127.evil.example, a name that
  // merely starts like a loopback address, still travels in clear. An address without a host has
  // no origin, yet counts as clear.
  struct Case {
    const char* url;
    std::optional<std::string> origin;
    bool loopback, clear;
  } cases[] = {
      {"http://school.local:8080/MorvelToken", "http://school.local:8080/", false, true},
      {"HTTP://School.Local/x?y=1", "http://school.local:80/", false, true},
      {"http://user:pw@192.168.1.20:8000/", "http://192.168.1.20:8000/", false, true},
      {"http://[fd00::1]:8080/", "http://[fd00::1]:8080/", false, true},
      {"http://127.0.0.1:44300/MorvelToken", "http://127.0.0.1:44300/", true, false},
      {"http://localhost:8080/", "http://localhost:8080/", true, false},
      {"http://[::1]:8080/", "http://[::1]:8080/", true, false},
      {"http://127.evil.example:80/", "http://127.evil.example:80/", false, true},
      {"https://school.local:8080/", std::nullopt, false, false},
      {"http://", std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(guard::Origin(c.url), c.origin);
    EXPECT_EQ(guard::IsLoopback(c.url), c.loopback);
    EXPECT_EQ(guard::TravelsInClear(c.url), c.clear);
  }
}

class PlainHttpTest : public testing_support::TestEngine {
 protected:
  // The closing slash lets a test append a path directly.
  static constexpr const char* kHost = "http://school.example:8080/";
  void SetUp() override {
    TestEngine::SetUp();
    app::PlayerSettings s = app::PlayerSettings::Defaults();
    s.set_Host(kHost);
    s.UseProxyCheckbox = true;
    s.ProxyInput = web.base();
    app::Config::set_settings(s);
  }
  void TearDown() override {
    // Gives pending reports up to five seconds to finish before the manager and the settings they
    // were started under are reset.
    telemetry::ErrorManager::WaitForPendingReports(std::chrono::seconds(5));
    telemetry::ErrorManager::Reset();
    app::Config::Reset();
    TestEngine::TearDown();
  }
  // Handlers are tried in order, so the refusal stands before the general one. Its prefix tells a
  // refusal from a network failure, and "sent" means that the task completed without an exception.
  std::string FailureOf(engine::Task<engine::HttpResponse> task) {
    EXPECT_TRUE(testing_support::StepUntilReal(*engine, [&] { return task.IsCompleted(); }));
    try {
      task.Result();
    } catch (const guard::PlainHttpRefusedException& e) {
      return std::string("refused: ") + e.what();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "sent";
  }
  void Confirm(const std::string& host) {
    app::Config::UpdateSettings([&](app::PlayerSettings& s) { s.PlainHttpConfirmedHost = host; });
  }
  FakeWebService web;
};

TEST_F(PlainHttpTest, TokenRequestsAreRefusedUntilTheUserAgreedForThatServer) {
  const std::string url = std::string(kHost) + "MorvelToken";
  // A reverse search from position 0 that yields 0 means that the text starts with the prefix.
  EXPECT_EQ(FailureOf(HttpClientHelpers::PostAsync(url, "username=ann&password=secret")).rfind("refused: ", 0), 0u);
  // Agreement for another server, or the same name on another port, is none for this one.
  Confirm("http://school.example:9090/");
  EXPECT_EQ(FailureOf(HttpClientHelpers::PostAsync(url, "username=ann&password=secret")).rfind("refused: ", 0), 0u);
  Confirm("http://other.example:8080/");
  EXPECT_EQ(FailureOf(HttpClientHelpers::PostAsync(url, "username=ann&password=secret")).rfind("refused: ", 0), 0u);
  // One check covers all three refused attempts, since the log has not been cleared.
  EXPECT_TRUE(web.Requests().empty()) << "a refused request reached the network";

  Confirm(kHost);
  EXPECT_EQ(FailureOf(HttpClientHelpers::PostAsync(url, "username=ann&password=secret")), "sent");
  ASSERT_EQ(web.RequestsTo("/MorvelToken").size(), 1u);
  EXPECT_TRUE(web.RequestsTo("/MorvelToken")[0].viaProxy);
}

TEST_F(PlainHttpTest, APasswordSignInToAnUnconfirmedHttpServerSendsNothingAndSaysSo) {
  // The callback holds this list by reference, so the list has to outlive the task.
  std::vector<identity::AuthenticationErrors> errors;
  auto task = identity::AuthenticationHelper::LoginCredentialsAsync(
      "ann@example.org", "secret", false, [&](identity::AuthenticationErrors e) { errors.push_back(e); }, {});
  EXPECT_TRUE(testing_support::StepUntilReal(*engine, [&] { return task.IsCompleted(); }));
  EXPECT_EQ(errors.size(), 1u) << "the form is told";
  // The sign-in itself completes; the refusal shows in the single reported error and in the
  // absence of a token request.
  EXPECT_TRUE(web.RequestsTo("/MorvelToken").empty());
}

TEST_F(PlainHttpTest, TheDevicesRefreshTokenAndDeviceCodeAreRefusedToo) {
  // Unlike the HTTP helpers, these calls throw directly, so there is no task to step.
  EXPECT_THROW(identity::DeviceAuthenticationRequestHelper::RefreshToken("drt-1"), guard::PlainHttpRefusedException);
  EXPECT_THROW(identity::DeviceAuthenticationRequestHelper::RequestDeviceToken("dc-1"), guard::PlainHttpRefusedException);
  EXPECT_TRUE(web.Requests().empty());
  Confirm(kHost);
  (void)identity::DeviceAuthenticationRequestHelper::RefreshToken("drt-1");
  // Exactly one request after three calls: only the one made after the agreement went out.
  EXPECT_EQ(web.RequestsTo("/connect/token").size(), 1u);
}

}  // namespace
