// The HTTP client against the fake web service: answers, redirects and credentials, time-outs,
// cancellation, TLS verification, proxies, forms and broken answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/Cancellation.h"
#include "engine/net/HttpClient.h"
#include "support/FakeWebService.h"

namespace {

using namespace engine;
using testing_support::FakeWebService;
using namespace std::chrono_literals;

HttpRequest Get(const std::string& url) {
  HttpRequest r;
  r.url = url;
  return r;
}

TEST(HttpClient, BuffersAnswersWhateverTheirStatus) {
  FakeWebService web;
  web.AddFile("/files/hello.txt", "hello");
  HttpClient client;
  HttpResponse ok = client.Send(Get(web.Url("/files/hello.txt")));
  EXPECT_EQ(ok.statusCode, 200);
  EXPECT_EQ(ok.body, "hello");
  EXPECT_EQ(ok.headers.Get("content-length"), "5");

  HttpResponse missing = client.Send(Get(web.Url("/status/404?code=SECRET")));
  EXPECT_EQ(missing.statusCode, 404);
  EXPECT_FALSE(missing.IsSuccessStatusCode());
  try {
    missing.EnsureSuccessStatusCode();
    FAIL() << "no failure";
  } catch (const HttpRequestException& e) {
    EXPECT_EQ(e.StatusCode, 404);
    std::string what = e.what();
    EXPECT_NE(what.find("404"), std::string::npos);
    EXPECT_EQ(what.find("SECRET"), std::string::npos) << what;
  }
}

TEST(HttpClient, RedirectsKeepTheBearerOnTheSameOriginAndDropItElsewhere) {
  FakeWebService web, other;
  web.AddFile("/files/a", "same");
  other.AddFile("/files/b", "other");
  web.AddRedirect("/go/same", "/files/a");
  web.AddRedirect("/go/other", other.Url("/files/b"), 307);
  web.AddRedirect("/go/other-then-back", other.Url("/go/back"));
  other.AddRedirect("/go/back", web.Url("/files/a"));

  HttpClientOptions options;
  options.defaultHeaders.Set("Authorization", "Bearer default-token");
  HttpClient client(options);

  EXPECT_EQ(client.Send(Get(web.Url("/go/same"))).body, "same");
  ASSERT_EQ(web.RequestsTo("/files/a").size(), 1u);
  EXPECT_EQ(web.RequestsTo("/files/a")[0].Header("Authorization"), "Bearer default-token");

  // Both the client's default header and a header set on the request stay behind.
  HttpRequest r = Get(web.Url("/go/other"));
  r.headers.Set("Authorization", "Bearer request-token");
  r.headers.Set("Cookie", "session=1");
  HttpResponse answer = client.Send(r);
  EXPECT_EQ(answer.body, "other");
  EXPECT_EQ(answer.url, other.Url("/files/b"));
  ASSERT_EQ(web.RequestsTo("/go/other").size(), 1u);
  EXPECT_EQ(web.RequestsTo("/go/other")[0].Header("Authorization"), "Bearer request-token");
  ASSERT_EQ(other.RequestsTo("/files/b").size(), 1u);
  EXPECT_FALSE(other.RequestsTo("/files/b")[0].HasHeader("Authorization"));
  EXPECT_FALSE(other.RequestsTo("/files/b")[0].HasHeader("Cookie"));

  // Once dropped, the credentials do not come back on the way home.
  web.ClearRequests();
  EXPECT_EQ(client.Send(Get(web.Url("/go/other-then-back"))).body, "same");
  EXPECT_FALSE(other.RequestsTo("/go/back")[0].HasHeader("Authorization"));
  EXPECT_FALSE(web.RequestsTo("/files/a")[0].HasHeader("Authorization"));
}

TEST(HttpClient, RedirectsChangeOrKeepTheMethodAsTheStatusSays) {
  FakeWebService web;
  web.AddRedirect("/post/302", "/status/200", 302);
  web.AddRedirect("/post/307", "/status/201", 307);
  HttpClient client;
  HttpRequest post;
  post.method = "POST";
  post.body = "payload";
  post.headers.Set("Content-Type", "text/plain");

  post.url = web.Url("/post/302");
  EXPECT_EQ(client.Send(post).statusCode, 200);
  ASSERT_EQ(web.RequestsTo("/status/200").size(), 1u);
  EXPECT_EQ(web.RequestsTo("/status/200")[0].method, "GET");
  EXPECT_EQ(web.RequestsTo("/status/200")[0].body, "");

  post.url = web.Url("/post/307");
  EXPECT_EQ(client.Send(post).statusCode, 201);
  ASSERT_EQ(web.RequestsTo("/status/201").size(), 1u);
  EXPECT_EQ(web.RequestsTo("/status/201")[0].method, "POST");
  EXPECT_EQ(web.RequestsTo("/status/201")[0].body, "payload");
}

TEST(HttpClient, RefusesRedirectLoopsDowngradesAndOtherSchemes) {
  FakeWebService web;
  web.AddRedirect("/loop", "/loop");
  HttpClientOptions options;
  options.maxRedirects = 3;
  HttpClient client(options);
  EXPECT_THROW(client.Send(Get(web.Url("/loop"))), HttpRequestException);
  EXPECT_EQ(web.RequestsTo("/loop").size(), 4u);

  FakeWebService secure(FakeWebService::Tls::On);
  secure.AddRedirect("/down", web.Url("/status/200"));
  secure.AddRedirect("/file", "file:///etc/passwd");
  HttpClientOptions trusting;
  trusting.caBundle = secure.certificatePath();
  HttpClient tls(trusting);
  EXPECT_EQ(tls.Send(Get(secure.Url("/down"))).statusCode, 302);  // answered, not followed
  EXPECT_TRUE(web.RequestsTo("/status/200").empty());
  EXPECT_EQ(tls.Send(Get(secure.Url("/file"))).statusCode, 302);

  EXPECT_THROW(client.Send(Get("file:///etc/passwd")), HttpRequestException);
  EXPECT_THROW(client.Send(Get("ftp://127.0.0.1/")), HttpRequestException);
}

TEST(HttpClient, TimeOutsGiveAClearErrorWithoutWaitingForTheServer) {
  FakeWebService web;
  web.SetFault("/slow", {.delayMs = 10000});
  web.AddFile("/stalls", FakeWebService::MakeContent(100000));
  web.SetFault("/stalls", {.truncateAfter = 70000, .stallAfterMs = 10000});

  HttpClientOptions options;
  options.timeout = 300ms;
  HttpClient client(options);
  auto start = std::chrono::steady_clock::now();
  try {
    client.Send(Get(web.Url("/slow?code=SECRET")));
    FAIL() << "no time-out";
  } catch (const TimeoutException& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("timed out"), std::string::npos) << what;
    EXPECT_NE(what.find("/slow"), std::string::npos) << what;
    EXPECT_EQ(what.find("SECRET"), std::string::npos) << what;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  // Streamed: the time-out covers the wait for the headers, then a pause longer than the read
  // time-out ends the transfer.
  HttpStreamHandler handler;
  handler.onData = [](const char*, size_t) { return true; };
  EXPECT_THROW(client.SendStreamed(Get(web.Url("/slow")), handler), TimeoutException);
  HttpRequest stalled = Get(web.Url("/stalls"));
  stalled.timeout = 5000ms;
  stalled.readTimeout = 300ms;
  start = std::chrono::steady_clock::now();
  try {
    client.SendStreamed(stalled, handler);
    FAIL() << "no time-out";
  } catch (const TimeoutException& e) {
    EXPECT_NE(std::string(e.what()).find("stopped for more than 300 ms"), std::string::npos) << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(HttpClient, CancellationEndsATransferAtOnce) {
  FakeWebService web;
  web.SetFault("/slow", {.delayMs = 10000});
  HttpClient client;
  CancellationTokenSource cts;
  std::thread canceller([&] {
    std::this_thread::sleep_for(100ms);
    cts.Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(client.Send(Get(web.Url("/slow")), cts.Token()), OperationCanceledException);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  canceller.join();
  // A token cancelled beforehand sends nothing.
  web.ClearRequests();
  EXPECT_THROW(client.Send(Get(web.Url("/status/200")), cts.Token()), OperationCanceledException);
  EXPECT_TRUE(web.Requests().empty());
}

TEST(HttpClient, VerifiesTlsPeersAndTrustsAConfiguredBundle) {
  FakeWebService secure(FakeWebService::Tls::On);
  HttpClient plain;
  try {
    plain.Send(Get(secure.Url("/api/Health")));
    FAIL() << "an unknown certificate was accepted";
  } catch (const HttpRequestException& e) {
    EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
  }
  HttpClientOptions options;
  options.caBundle = secure.certificatePath();
  HttpClient trusting(options);
  EXPECT_EQ(trusting.Send(Get(secure.Url("/api/Health"))).body, "Healthy");
  // The bundle is checked against the name too: a name the certificate does not carry fails.
  EXPECT_THROW(trusting.Send(Get("https://127.0.0.2:" + std::to_string(secure.port()) + "/api/Health")),
               HttpRequestException);
}

TEST(HttpClient, SendsThroughTheConfiguredProxyWithItsOwnCredentials) {
  FakeWebService proxy;
  proxy.RequireProxyCredentials(true);
  HttpClientOptions options;
  options.proxy = "http://proxyuser:proxypass@127.0.0.1:" + std::to_string(proxy.port());
  options.defaultHeaders.Set("Authorization", "Bearer token");
  HttpClient client(options);
  HttpResponse r = client.Send(Get("http://service.invalid/api/Health"));
  EXPECT_EQ(r.body, "Healthy");
  // The proxy's challenge is answered with its credentials, in Proxy-Authorization only.
  auto got = proxy.RequestsTo("/api/Health");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_FALSE(got[0].HasHeader("Proxy-Authorization"));
  EXPECT_TRUE(got[1].viaProxy);
  EXPECT_EQ(got[1].target, "http://service.invalid/api/Health");
  EXPECT_EQ(got[1].Header("Proxy-Authorization"), "Basic cHJveHl1c2VyOnByb3h5cGFzcw==");  // proxyuser:proxypass
  EXPECT_EQ(got[1].Header("Authorization"), "Bearer token");

  HttpClientOptions direct;
  direct.proxy = "";
  EXPECT_THROW(HttpClient(direct).Send(Get("http://service.invalid/api/Health")), HttpRequestException);
}

TEST(HttpClient, PostsFormsThroughMimeAndFilesFromDisk) {
  FakeWebService web;
  const auto dir = std::filesystem::temp_directory_path() / ("morvel-http-client-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "clip.wav";
  std::ofstream(file, std::ios::binary) << "RIFF-bytes";

  HttpClient client;
  HttpRequest form;
  form.method = "POST";
  form.url = web.Url("/status/200");
  form.form = {{.name = "experienceId", .data = "exp 1"},
               {.name = "file", .file = file, .contentType = "audio/wav"}};
  EXPECT_EQ(client.Send(form).statusCode, 200);
  auto got = web.RequestsTo("/status/200");
  ASSERT_EQ(got.size(), 1u);
  std::string type = got[0].Header("Content-Type").value_or("");
  EXPECT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u) << type;
  ASSERT_EQ(got[0].parts.size(), 2u);
  EXPECT_EQ(got[0].parts[0].name, "experienceId");
  EXPECT_EQ(got[0].parts[0].content, "exp 1");
  EXPECT_EQ(got[0].parts[1].name, "file");
  EXPECT_EQ(got[0].parts[1].fileName, "clip.wav");
  EXPECT_EQ(got[0].parts[1].contentType, "audio/wav");
  EXPECT_EQ(got[0].parts[1].content, "RIFF-bytes");

  HttpRequest upload;
  upload.method = "PUT";
  upload.url = web.Url("/status/201");
  upload.bodyFile = file;
  EXPECT_EQ(client.Send(upload).statusCode, 201);
  EXPECT_EQ(web.RequestsTo("/status/201")[0].body, "RIFF-bytes");
  EXPECT_FALSE(web.RequestsTo("/status/201")[0].HasHeader("Content-Type"));
  std::filesystem::remove_all(dir);
}

TEST(HttpClient, BrokenAnswersAreFailuresNeverSuccesses) {
  FakeWebService web;
  const std::string content = FakeWebService::MakeContent(200000);
  web.AddFile("/files/cl", content, FakeWebService::SizeMode::ContentLength);
  web.AddFile("/files/chunked", content, FakeWebService::SizeMode::Chunked);
  web.SetFault("/files/cl", {.truncateAfter = 100000});
  web.SetFault("/files/chunked", {.truncateAfter = 100000});
  HttpClient client;
  for (const char* path : {"/files/cl", "/files/chunked"}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(client.Send(Get(web.Url(path))), HttpRequestException);
    HttpStreamHandler handler;
    size_t received = 0;
    handler.onData = [&](const char*, size_t n) {
      received += n;
      return true;
    };
    EXPECT_THROW(client.SendStreamed(Get(web.Url(path)), handler), HttpRequestException);
    EXPECT_LT(received, content.size());
  }
  // Nothing listening: a failure naming the address.
  FakeWebService* gone = new FakeWebService;
  const std::string url = gone->Url("/api/Health");
  delete gone;
  EXPECT_THROW(client.Send(Get(url)), HttpRequestException);
  // An answer larger than the client buffers.
  HttpClientOptions small;
  small.maxBufferedBodyBytes = 1000;
  web.ClearFaults();
  EXPECT_THROW(HttpClient(small).Send(Get(web.Url("/files/cl"))), HttpRequestException);
}

TEST(HttpClient, RefusesHeadersThatWouldSplitTheRequest) {
  HttpHeaders h;
  EXPECT_THROW(h.Add("X-A", "v\r\nInjected: 1"), std::invalid_argument);
  EXPECT_THROW(h.Add("Bad Name", "v"), std::invalid_argument);
  EXPECT_THROW(h.Set("", "v"), std::invalid_argument);
  h.Add("X-A", "1");
  h.Add("x-a", "2");
  EXPECT_EQ(h.GetAll("X-A"), (std::vector<std::string>{"1", "2"}));
  h.Set("X-a", "3");
  EXPECT_EQ(h.GetAll("x-A"), (std::vector<std::string>{"3"}));
}

TEST(HttpClient, ServesConcurrentSendsFromOneClient) {
  FakeWebService web;
  for (int i = 0; i < 8; ++i) web.AddFile("/files/" + std::to_string(i), FakeWebService::MakeContent(50000, i));
  HttpClient client;
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 8; ++i) {
        HttpResponse r = client.Send(Get(web.Url("/files/" + std::to_string((i + t) % 8))));
        if (r.body == FakeWebService::MakeContent(50000, (i + t) % 8)) ++good;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 32);
}

}  // namespace
