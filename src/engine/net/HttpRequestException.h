#pragma once
// A request that failed: no answer (network, TLS, truncated body) or, after a status check, an
// answer outside 200 to 299. Messages name the address without its query string or user info.
#include <optional>
#include <stdexcept>
#include <string>

namespace engine {

class HttpRequestException : public std::runtime_error {
 public:
  explicit HttpRequestException(const std::string& message, std::optional<int> statusCode = std::nullopt)
      : std::runtime_error(message), StatusCode(statusCode) {}
  // The answer's status when the failure is a status check.
  std::optional<int> StatusCode;
  // The transport's error code (libcurl's CURLcode) when no answer came.
  std::optional<int> TransportCode;
};

}  // namespace engine
