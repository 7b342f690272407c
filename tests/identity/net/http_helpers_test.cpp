// The HTTP helpers against the fake web service: offline refusal, tokens, GET and POST forms,
// the health probe and the configured proxy.
#include <gtest/gtest.h>

#include "common/Config.h"
#include "identity/net/HttpClientHelpers.h"
#include "support/FakeWebService.h"
#include "support/TestEngine.h"

namespace {

using engine::Task;
using identity::HttpClientHelpers;
using identity::TokenSource;
using testing_support::FakeWebService;

// Runs HttpClientHelpers against a fake web service and checks both what the caller gets back and
// what the service recorded. A test starts a request, and Await or FailureOf steps the engine
// until the task completes, then hands back the result or the failure text. Pong and ErrorBody are
// the typed bodies that the JSON forms read and write. Settings and endpoints are static state
// that the helpers consult, so SetUp points them at the fake service and TearDown puts them back.
// Tests change the settings between requests to switch offline mode, host and proxy.
struct Pong {
  std::string status;
  static auto JsonMembers() {
    using namespace engine::json;
    return members<Pong>(field("status", &Pong::status));
  }
};

struct ErrorBody {
  std::string error;
  static auto JsonMembers() {
    using namespace engine::json;
    return members<ErrorBody>(field("error", &ErrorBody::error));
  }
};

// The token is captured by value, so the source stays usable after this function returns. The task
// it gives is already completed, and nullopt stands for an identity that has no token.
TokenSource Token(std::optional<std::string> token) {
  return [token]() { return Task<std::optional<std::string>>::FromResult(token); };
}

class HttpHelpersTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    // The default host comes from the first endpoint, which is why IsConnected reaches the fake
    // service without a test naming a host. The other three use the reserved .invalid domain,
    // which does not resolve, so a request sent there by mistake fails.
    app::PlayerSettings::SetEndpoints({web.base(), "https://dev.invalid", "https://shadow.invalid", "https://local.invalid"});
    app::Config::set_settings(app::PlayerSettings::Defaults());
    web.SetResponse("GET", "/ping", {.status = 200, .body = R"({"status":"ok"})"});
  }
  void TearDown() override {
    // Settings and endpoints outlive the fixture object, so without these resets the next test
    // would inherit the offline flag, host or proxy of this one.
    app::Config::Reset();
    app::PlayerSettings::ResetEndpoints();
    TestEngine::TearDown();
  }
  // Result rethrows the task's exception, so an unexpected failure ends the test with its own
  // message. Running out of time is recorded first as a failed expectation.
  template <class T>
  T Await(Task<T> task) {
    EXPECT_TRUE(testing_support::StepUntilReal(*engine, [&] { return task.IsCompleted(); }));
    return task.Result();
  }
  // Result is called only for its exception; without it a faulted task would pass unnoticed.
  void Await(Task<void> task) {
    EXPECT_TRUE(testing_support::StepUntilReal(*engine, [&] { return task.IsCompleted(); }));
    task.Result();
  }
  // Turns the outcome into text. The marker "no failure" keeps a request that wrongly succeeds
  // from matching an expected message.
  template <class T>
  std::string FailureOf(Task<T> task) {
    EXPECT_TRUE(testing_support::StepUntilReal(*engine, [&] { return task.IsCompleted(); }));
    try {
      task.Result();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no failure";
  }
  // Edits the current settings in place, so the endpoints and the other choices of the test stay
  // as they were.
  void SetOffline(bool offline) {
    app::Config::UpdateSettings([&](app::PlayerSettings& s) { s.OfflineMode = offline; });
  }

  // Built with the fixture, before SetUp asks for its base address, and new for each test, so the
  // request log starts empty.
  FakeWebService web;
};

TEST_F(HttpHelpersTest, OfflineModeRefusesEveryRequestWithoutSendingIt) {
  SetOffline(true);
  EXPECT_EQ(FailureOf(HttpClientHelpers::GetAsync(web.Url("/ping"))), "You are in offline mode");
  EXPECT_EQ(FailureOf(HttpClientHelpers::GetAsync<Pong>(web.Url("/ping"))), "You are in offline mode");
  EXPECT_EQ(FailureOf(HttpClientHelpers::PostAsync(web.Url("/status/200"), "a=1")), "You are in offline mode");
  EXPECT_EQ(FailureOf(HttpClientHelpers::PostAsync<Pong>(web.Url("/status/200"), "a=1")), "You are in offline mode");
  EXPECT_EQ(FailureOf(HttpClientHelpers::PostJsonAsync(web.Url("/status/200"), std::string("{}"))),
            "You are in offline mode");
  EXPECT_EQ(FailureOf(HttpClientHelpers::PostJsonAsync<Pong, Pong>(web.Url("/status/200"), Pong{"x"})),
            "You are in offline mode");
  // The probe reports the refusal as false and does not pass the exception on.
  EXPECT_FALSE(Await(HttpClientHelpers::IsConnected()));
  EXPECT_TRUE(web.Requests().empty());
  // The refusal is a failure of the task, not of the call.
  auto task = HttpClientHelpers::GetAsync(web.Url("/ping"));
  // Checked without stepping the engine: the task is already faulted when the call returns.
  EXPECT_TRUE(task.IsFaulted());
  EXPECT_THROW(task.Result(), identity::OfflineModeException);
}

TEST_F(HttpHelpersTest, GetSendsTheIdentitysBearerTokenAndRequiresSuccess) {
  EXPECT_EQ(Await(HttpClientHelpers::GetAsync(web.Url("/ping"), Token("tok-1"))), R"({"status":"ok"})");
  EXPECT_EQ(Await(HttpClientHelpers::GetAsync<Pong>(web.Url("/ping"))).status, "ok");
  auto got = web.RequestsTo("/ping");
  // An assertion that stops the test, because the next lines index into the list.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Header("Authorization"), "Bearer tok-1");
  EXPECT_FALSE(got[1].HasHeader("Authorization"));
  // An identity without a token sends no header.
  Await(HttpClientHelpers::GetAsync(web.Url("/ping"), Token(std::nullopt)));
  EXPECT_FALSE(web.RequestsTo("/ping")[2].HasHeader("Authorization"));

  // The failure text must name the status but leave out the query, which can carry access codes.
  const std::string notFound = FailureOf(HttpClientHelpers::GetAsync<Pong>(web.Url("/status/404?code=SECRET")));
  EXPECT_NE(notFound.find("404"), std::string::npos) << notFound;
  EXPECT_EQ(notFound.find("SECRET"), std::string::npos) << notFound;
  EXPECT_NE(FailureOf(HttpClientHelpers::GetAsync(web.Url("/status/500"))).find("500"), std::string::npos);
  // A truncated body is a failure too.
  web.SetFault("/broken", {.truncateAfter = 10});
  // Only the marker is compared, since the wording of a cut-off transfer is not part of the
  // contract.
  EXPECT_NE(FailureOf(HttpClientHelpers::GetAsync(web.Url("/broken"))), "no failure");
}

TEST_F(HttpHelpersTest, TextPostReturnsTheAnswerWhateverItsStatus) {
  auto r = Await(HttpClientHelpers::PostAsync(web.Url("/status/404"), "grant_type=password&username=a%40b"));
  EXPECT_EQ(r.statusCode, 404);
  auto got = web.RequestsTo("/status/404");
  ASSERT_EQ(got.size(), 1u);
  // The body goes out exactly as given: %40 is neither decoded nor encoded a second time.
  EXPECT_EQ(got[0].body, "grant_type=password&username=a%40b");
  EXPECT_EQ(got[0].Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(Await(HttpClientHelpers::ToStringAsync(r)), R"({"error":"status 404"})");
  // Typed: the error body is parsed when the status is not checked, else the call fails.
  EXPECT_EQ(Await(HttpClientHelpers::PostAsync<ErrorBody>(web.Url("/status/404"), "x", false)).error, "status 404");
  EXPECT_NE(FailureOf(HttpClientHelpers::PostAsync<ErrorBody>(web.Url("/status/404"), "x")).find("404"),
            std::string::npos);
}

TEST_F(HttpHelpersTest, JsonPostSendsTextAsItIsAndObjectsAsJson) {
  Await(HttpClientHelpers::PostJsonAsync(web.Url("/status/200"), std::string(R"({"raw": true})"), Token("tok")));
  // The token source offers "tok" while the explicit value says "Bearer other". The explicit value
  // replaces the whole header, scheme included, so it must bring its own "Bearer".
  Await(HttpClientHelpers::PostJsonAsync(web.Url("/status/201"), Pong{"sent"}, Token("tok"), std::string("Bearer other"),
                                         identity::HeaderList{{"X-First", "1"}, {"X-Second", "2"}}));
  auto first = web.RequestsTo("/status/200");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].body, R"({"raw": true})");
  EXPECT_EQ(first[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(first[0].Header("Authorization"), "Bearer tok");
  auto second = web.RequestsTo("/status/201");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].body, R"({"status":"sent"})");
  EXPECT_EQ(second[0].Header("Authorization"), "Bearer other");  // the explicit value wins
  EXPECT_EQ(second[0].Header("X-First"), "1");
  EXPECT_EQ(second[0].Header("X-Second"), "2");

  // Status check on by default; off, the answer comes back as it is.
  EXPECT_NE(FailureOf(HttpClientHelpers::PostJsonAsync(web.Url("/status/409"), std::string("{}"))).find("409"),
            std::string::npos);
  auto r = Await(HttpClientHelpers::PostJsonAsync(web.Url("/status/409"), std::string("{}"), {}, std::nullopt,
                                                  std::nullopt, false));
  EXPECT_EQ(r.statusCode, 409);
  web.SetResponse("POST", "/echo", {.status = 200, .body = R"({"status":"pong"})"});
  // The request says "ping" and the answer "pong", so a helper that handed back its own input
  // would fail here.
  EXPECT_EQ((Await(HttpClientHelpers::PostJsonAsync<Pong, Pong>(web.Url("/echo"), Pong{"ping"})).status), "pong");
}

TEST_F(HttpHelpersTest, HealthProbeAsksTheConfiguredHost) {
  EXPECT_TRUE(Await(HttpClientHelpers::IsConnected()));
  ASSERT_EQ(web.RequestsTo("/api/Health").size(), 1u);
  // An answer with an error status counts as not connected and raises nothing.
  web.SetFault("/api/Health", {.status = 503});
  EXPECT_FALSE(Await(HttpClientHelpers::IsConnected()));
  // A classroom server answers its health file.
  app::Config::UpdateSettings([&](app::PlayerSettings& s) { s.set_Host(web.base() + "/"); });
  // The added slash makes the host text differ from the web-service endpoint, though both lead to
  // the same fake service. Asserted first because the probe's path depends on this context.
  ASSERT_TRUE(app::Config::settings()->IsClassroomContext());
  EXPECT_TRUE(Await(HttpClientHelpers::IsConnected()));
  EXPECT_EQ(web.RequestsTo("/Health.txt").size(), 1u);
  // Nothing listening.
  app::Config::UpdateSettings([&](app::PlayerSettings& s) { s.set_Host("http://127.0.0.1:1"); });
  EXPECT_FALSE(Await(HttpClientHelpers::IsConnected()));
}

TEST_F(HttpHelpersTest, ClientsUseTheConfiguredProxyWhenItsBoxIsOn) {
  FakeWebService proxy;
  app::Config::UpdateSettings([&](app::PlayerSettings& s) {
    s.UseProxyCheckbox = true;
    s.ProxyInput = proxy.base();
  });
  // The name does not resolve, so "Healthy" can only have come through the proxy.
  EXPECT_EQ(Await(HttpClientHelpers::GetAsync("http://service.invalid/api/Health")), "Healthy");
  EXPECT_FALSE(proxy.Requests().empty());
  EXPECT_TRUE(proxy.Requests()[0].viaProxy);
  EXPECT_TRUE(web.Requests().empty());
  // Box off: the address text is ignored.
  app::Config::UpdateSettings([&](app::PlayerSettings& s) { s.UseProxyCheckbox = false; });
  // Cleared so that the empty log below speaks only of the request made after the box was turned
  // off.
  proxy.ClearRequests();
  EXPECT_EQ(Await(HttpClientHelpers::GetAsync<Pong>(web.Url("/ping"))).status, "ok");
  EXPECT_TRUE(proxy.Requests().empty());
}

TEST_F(HttpHelpersTest, EveryClientHasATimeOut) {
  EXPECT_EQ(HttpClientHelpers::GetHttpClient().options().timeout, HttpClientHelpers::DefaultTimeout);
  EXPECT_EQ(HttpClientHelpers::GetHttpClient(std::chrono::milliseconds(1234)).options().timeout.count(), 1234);
  // The answer is held back for 10000 ms against a limit of 200 ms, so the client's own limit ends
  // the request.
  web.SetFault("/slow", {.delayMs = 10000});
  const std::string failure =
      FailureOf(HttpClientHelpers::GetAsync(web.Url("/slow?code=SECRET"), {}, std::chrono::milliseconds(200)));
  EXPECT_NE(failure.find("timed out"), std::string::npos) << failure;
  EXPECT_EQ(failure.find("SECRET"), std::string::npos) << failure;
}

}  // namespace
