/*
 * Builds HTTP clients from the current settings and runs requests through them. The coroutines
 * refuse offline mode first, then collect the token, and finally pass copies of the client and
 * request to the pool, where the blocking send happens. A fresh client is made for each call, so
 * an Authorization default set on it serves that call alone.
 */
#include "identity/net/HttpClientHelpers.h"

#include "common/Config.h"
#include "common/ServerUrls.h"
#include "identity/net/PlainHttpGuard.h"

namespace identity {

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;

namespace {

HttpResponse SendOnPoolThread(HttpClient client, HttpRequest request) { return client.Send(request); }

}  // namespace

HttpClient HttpClientHelpers::GetHttpClient(std::optional<std::chrono::milliseconds> timeout) {
  engine::HttpClientOptions options;
  auto settings = app::Config::settings();
  // The proxy is assigned only when the box is on; a box that is on without an address gives an
  // empty string.
  if (settings && settings->UseProxyCheckbox) options.proxy = settings->ProxyInput.value_or(std::string());
  if (settings && settings->CaBundlePath && !settings->CaBundlePath->empty()) options.caBundle = *settings->CaBundlePath;
  options.followRedirects = true;
  // A missing, zero or negative time-out becomes DefaultTimeout, so passing 0 does not mean
  // waiting without limit, while 5000 ms is kept as it is.
  options.timeout = timeout && timeout->count() > 0 ? *timeout : DefaultTimeout;
  return HttpClient(std::move(options));
}

bool HttpClientHelpers::IsOfflineMode() {
  auto settings = app::Config::settings();
  // Settings that are not available count as online.
  return settings && settings->OfflineMode;
}

void HttpClientHelpers::ThrowIfOffline() {
  if (IsOfflineMode()) throw OfflineModeException();
}

HttpResponse HttpClientHelpers::SendJson(const HttpClient& client, const std::string& url, const std::string& json,
                                         const HeaderList& headers, bool ensureSuccess, engine::CancellationToken ct) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  for (const auto& [name, value] : headers) request.headers.Add(name, value);
  // Set comes after the caller's headers were added, so a Content-Type among them does not
  // survive.
  request.headers.Set("Content-Type", "application/json");
  request.body = json;
  HttpResponse response = client.Send(request, std::move(ct));
  // With ensureSuccess off, an error status is returned for the caller to inspect.
  if (ensureSuccess) response.EnsureSuccessStatusCode();
  return response;
}

engine::Task<std::optional<std::string>> HttpClientHelpers::GetAuthenticationHeaderValue(TokenSource identity) {
  if (!identity) co_return std::nullopt;
  auto ask = identity();
  std::optional<std::string> token = co_await ask;
  // An empty token is treated like no token, which avoids sending a bare "Bearer " value.
  if (!token || token->empty()) co_return std::nullopt;
  co_return "Bearer " + *token;
}

engine::Task<HttpClient> HttpClientHelpers::GetIdentityHttpClient(TokenSource identity,
                                                                  std::optional<std::chrono::milliseconds> timeout) {
  HttpClient client = GetHttpClient(timeout);
  if (identity) {
    auto ask = GetAuthenticationHeaderValue(std::move(identity));
    std::optional<std::string> header = co_await ask;
    if (header) client.SetDefaultHeader("Authorization", *header);
  }
  co_return client;
}

engine::Task<std::string> HttpClientHelpers::GetAsync(std::string url, TokenSource identity,
                                                      std::optional<std::chrono::milliseconds> timeout) {
  // Checked before the token is requested, so offline mode does not set off a token renewal.
  ThrowIfOffline();
  auto build = GetIdentityHttpClient(std::move(identity), timeout);
  HttpClient client = co_await build;
  HttpRequest request;
  request.url = std::move(url);
  // A named awaiter: g++ 12 mishandles capturing temporaries inside co_await expressions.
  auto work = engine::RunOnIoPool([client, request] { return SendOnPoolThread(client, request); });
  HttpResponse response = co_await work;
  // The status is checked before the body is handed over, so an error page is never returned as
  // the result.
  response.EnsureSuccessStatusCode();
  co_return std::move(response.body);
}

engine::Task<HttpResponse> HttpClientHelpers::PostAsync(std::string url, std::string data) {
  ThrowIfOffline();
  // The token requests: their bodies hold passwords, codes or refresh tokens.
  PlainHttpGuard::ThrowIfCredentialsInClear(url);
  HttpClient client = GetHttpClient();
  HttpRequest request;
  request.method = "POST";
  // The address is moved only now, because the guard above still had to read it.
  request.url = std::move(url);
  request.headers.Set("Content-Type", "text/plain; charset=utf-8");
  request.body = std::move(data);
  auto work = engine::RunOnIoPool([client, request] { return SendOnPoolThread(client, request); });
  co_return co_await work;
}

engine::Task<HttpResponse> HttpClientHelpers::PostJsonTextAsync(std::string url, std::string body, TokenSource identity,
                                                                std::optional<std::string> authorization,
                                                                std::optional<HeaderList> additionalHeaders,
                                                                bool ensureSuccess) {
  ThrowIfOffline();
  auto build = GetIdentityHttpClient(std::move(identity));
  HttpClient client = co_await build;
  // Set after the identity's header, so an explicit value wins. The identity, when given, has
  // still been asked for its token by then.
  if (authorization) client.SetDefaultHeader("Authorization", *authorization);
  HeaderList headers = additionalHeaders.value_or(HeaderList{});
  auto work = engine::RunOnIoPool(
      [client, url, body, headers, ensureSuccess] { return SendJson(client, url, body, headers, ensureSuccess); });
  co_return co_await work;
}

engine::Task<std::string> HttpClientHelpers::ToStringAsync(HttpResponse response) { co_return std::move(response.body); }

engine::Task<bool> HttpClientHelpers::IsConnected() {
  try {
    // Uses an empty token source, so the probe carries no Authorization header and waits on no
    // identity.
    auto probe = GetAsync(ServerUrls::GetUrlFormat(ApiUrl::GetHealth), {}, HealthTimeout);
    co_await probe;
    co_return true;
  } catch (...) {
    // The offline refusal, a time-out, a connection error and a failure status all end here and
    // give the same answer.
    co_return false;
  }
}

}  // namespace identity
