#pragma once
// HTTP client on libcurl. Copies share one client; Send may be called from several threads at
// once (each call uses its own curl handle; idle handles and their connections are reused).
// Calls block: run them on the thread pool.
//
// Invariants:
//   - TLS peers are always verified (certificate chain and host name); caBundle adds trusted
//     certificates to the system's, it never turns verification off.
//   - Every request has time-outs: connecting, the whole exchange (buffered requests) or until the
//     answer's headers (streamed requests), and the longest pause between two received blocks.
//   - Redirects are followed by the client itself: the Authorization header (the client's default
//     and the request's) and cookies are dropped as soon as a redirect leaves the original origin
//     (scheme, host, port); an https address never redirects to http; only http and https.
//   - Proxy credentials go to the proxy only (Proxy-Authorization), never to a server.
//   - Error messages carry addresses redacted (no query string, no user info).
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Cancellation.h"
#include "engine/net/HttpHeaders.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpRequestException.h"
#include "engine/net/HttpResponse.h"

namespace engine {

struct HttpClientOptions {
  // none: the system's default proxy (http_proxy, https_proxy, no_proxy); "": no proxy; else the
  // proxy's address, used for every request.
  std::optional<std::string> proxy;
  std::optional<std::string> proxyUserName;
  std::optional<std::string> proxyPassword;

  std::chrono::milliseconds timeout{100000};
  std::chrono::milliseconds connectTimeout{30000};
  std::chrono::milliseconds readTimeout{30000};

  bool followRedirects = true;
  int maxRedirects = 20;

  // Extra trusted certificates (PEM), for example a classroom server's own.
  std::optional<std::filesystem::path> caBundle;

  HttpHeaders defaultHeaders;

  // A buffered answer larger than this fails instead of exhausting memory.
  size_t maxBufferedBodyBytes = size_t{256} << 20;
};

// Receives a streamed answer on the calling thread.
struct HttpStreamHandler {
  // The final answer's status and headers, before any body byte; may throw to refuse it.
  std::function<void(const HttpResponse& head)> onHeaders;
  // Each block of the body as it arrives (at most 64 KiB); return false to stop reading early
  // (not an error). May throw.
  std::function<bool(const char* data, size_t size)> onData;
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&);
  HttpClient& operator=(const HttpClient&);
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;

  // A copy of the options in force.
  HttpClientOptions options() const;
  void SetDefaultHeader(const std::string& name, const std::string& value);
  void RemoveDefaultHeader(const std::string& name);
  std::optional<std::string> DefaultHeader(const std::string& name) const;
  void set_timeout(std::chrono::milliseconds t);

  // Sends the request and buffers the answer, whatever its status. Throws HttpRequestException
  // (no answer), TimeoutException, OperationCanceledException.
  HttpResponse Send(const HttpRequest& request, CancellationToken ct = {}) const;
  // Sends the request and streams the answer's body to the handler; the returned head has no body.
  HttpResponse SendStreamed(const HttpRequest& request, const HttpStreamHandler& handler,
                            CancellationToken ct = {}) const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace engine
