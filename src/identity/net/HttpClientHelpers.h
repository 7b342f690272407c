#pragma once
// Every request of the system goes through these helpers: clients with the configured proxy,
// redirects and time-outs, the Bearer token of an identity, GET, text POST and JSON POST, the
// offline refusal and the health probe.
//
// The ...Async forms are tasks (main thread): the blocking exchange runs on the thread pool and
// the task resumes on the main thread; failures (offline refusal included) are delivered through
// the task. Pool code uses GetHttpClient and the blocking Send* functions instead.
//
// Safe forms: every client verifies TLS peers (a configured CA bundle adds trusted certificates)
// and has time-outs (DefaultTimeout when the caller gives none); a redirect to another origin
// drops the Authorization header; error texts carry addresses without their query string.
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Async.h"
#include "engine/core/Task.h"
#include "engine/json/Json.h"
#include "engine/net/HttpClient.h"

namespace identity {

// The access token of an identity, asked for when a request is built (a device identity may
// renew its token first); an empty function stands for no identity.
using TokenSource = std::function<engine::Task<std::optional<std::string>>()>;

// Adapts anything pointer-like whose pointee has GetAccessTokenAsync() (an identity) to a
// TokenSource; a shared pointer keeps the identity alive until the request is built.
template <class P>
TokenSource TokenSourceOf(P identity) {
  if (!identity) return {};
  return [identity]() -> engine::Task<std::optional<std::string>> { return identity->GetAccessTokenAsync(); };
}

// The refusal of every HTTP function while the offline mode is on.
class OfflineModeException : public std::runtime_error {
 public:
  OfflineModeException() : std::runtime_error("You are in offline mode") {}
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpClientHelpers {
  static constexpr const char* OfflineMessage = "You are in offline mode";
  // The time-out of a client built without one (the whole exchange of a buffered request, or
  // until the headers of a streamed one).
  static constexpr std::chrono::milliseconds DefaultTimeout{100000};
  static constexpr std::chrono::milliseconds HealthTimeout{5000};

  // --- Any thread -------------------------------------------------------------------------
  // A new client: the configured proxy when the settings' proxy box is on (else the system's),
  // redirects followed, the settings' CA bundle, the time-out (DefaultTimeout when none).
  static engine::HttpClient GetHttpClient(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  static bool IsOfflineMode();
  // Throws OfflineModeException while the offline mode is on.
  static void ThrowIfOffline();
  // Blocking POST of a JSON text with Content-Type exactly "application/json".
  static engine::HttpResponse SendJson(const engine::HttpClient& client, const std::string& url, const std::string& json,
                                       const HeaderList& headers = {}, bool ensureSuccess = true,
                                       engine::CancellationToken ct = {});

  // --- Main thread ------------------------------------------------------------------------
  // "Bearer <token>", or none when the identity has no token.
  static engine::Task<std::optional<std::string>> GetAuthenticationHeaderValue(TokenSource identity);
  static engine::Task<engine::HttpClient> GetIdentityHttpClient(
      TokenSource identity, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  // GET; the body as text. Fails on a status outside 200 to 299.
  static engine::Task<std::string> GetAsync(std::string url, TokenSource identity = {},
                                            std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  template <class T>
  static engine::Task<T> GetAsync(std::string url, TokenSource identity = {},
                                  std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
    auto get = GetAsync(std::move(url), std::move(identity), timeout);
    std::string text = co_await get;
    co_return engine::json::Read<T>(text);
  }

  // POST of a text body ("text/plain; charset=utf-8"), no identity, the default time-out; the
  // response whatever its status. The body carries credentials: refused to an http server the
  // user did not confirm (PlainHttpGuard).
  static engine::Task<engine::HttpResponse> PostAsync(std::string url, std::string data);
  template <class T>
  static engine::Task<T> PostAsync(std::string url, std::string data, bool ensureSuccess = true) {
    auto post = PostAsync(std::move(url), std::move(data));
    engine::HttpResponse response = co_await post;
    if (ensureSuccess) response.EnsureSuccessStatusCode();
    co_return engine::json::Read<T>(response.body);
  }

  // POST of JSON: data as it is when it is text, else its JSON. authorization (a whole header
  // value such as "Bearer abc") replaces the identity's; additionalHeaders are added in order.
  template <class T>
  static engine::Task<engine::HttpResponse> PostJsonAsync(std::string url, T data, TokenSource identity = {},
                                                          std::optional<std::string> authorization = std::nullopt,
                                                          std::optional<HeaderList> additionalHeaders = std::nullopt,
                                                          bool ensureSuccess = true) {
    std::string body = BodyText(data);
    auto post = PostJsonTextAsync(std::move(url), std::move(body), std::move(identity), std::move(authorization),
                                  std::move(additionalHeaders), ensureSuccess);
    co_return co_await post;
  }
  template <class T, class TResult>
  static engine::Task<TResult> PostJsonAsync(std::string url, T data, TokenSource user = {}, bool ensureSuccess = true) {
    auto post = PostJsonAsync<T>(std::move(url), std::move(data), std::move(user), std::nullopt, std::nullopt, ensureSuccess);
    engine::HttpResponse response = co_await post;
    co_return engine::json::Read<TResult>(response.body);
  }

  static engine::Task<std::string> ToStringAsync(engine::HttpResponse response);
  template <class T>
  static engine::Task<T> ToJsonAsync(engine::HttpResponse response) {
    co_return engine::json::Read<T>(response.body);
  }

  // Whether the server answers its health address within 5 s with a success status. Never fails.
  static engine::Task<bool> IsConnected();

  // The JSON text of a body: text as it is, JSON values dumped, other values written by their
  // member table.
  template <class T>
  static std::string BodyText(const T& data) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>)
      return std::string(std::string_view(data));
    else if constexpr (std::is_same_v<T, engine::json::Json>)
      return engine::json::Dump(data);
    else
      return engine::json::Write(data);
  }

 private:
  static engine::Task<engine::HttpResponse> PostJsonTextAsync(std::string url, std::string body, TokenSource identity,
                                                              std::optional<std::string> authorization,
                                                              std::optional<HeaderList> additionalHeaders,
                                                              bool ensureSuccess);
};

}  // namespace identity
