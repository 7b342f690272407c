#pragma once
// The OAuth 2.0 device authorization grant (RFC 8628) and the refresh-token grant of the device,
// against the authorization server that DeviceUrlHelper picks. The requests block: callers run
// them on the pool. A transport failure throws (HttpRequestException); an error answer of the
// server is returned with its "error" text.
#include <optional>
#include <string>

#include "common/ServerUrls.h"
#include "engine/core/Clock.h"

namespace identity {

struct DeviceAuthorizationResponse {
  bool IsError = false;
  std::optional<std::string> Error;
  std::string UserCode;
  std::string DeviceCode;
  // Seconds between polls (RFC 8628: 5 when the server gives none), at most MaxInterval: a
  // huge value would leave the page polling never (or overflow the wait).
  static constexpr int MaxInterval = 60;
  int Interval = 5;
};

struct TokenResponse {
  bool IsError = false;
  std::optional<std::string> Error;
  std::optional<std::string> ErrorDescription;
  std::optional<std::string> AccessToken;
  std::optional<std::string> RefreshToken;
  // Lifetime in seconds; 0 when the answer gives none.
  int ExpiresIn = 0;
};

// A token answer with the time its request was sent.
struct AugmentedTokenResponse {
  engine::Clock::TimePoint RequestTime{};
  TokenResponse Token;
};

namespace DeviceUrlHelper {
// The authorization server is the configured service itself (without a trailing "/"), whatever
// the context: a classroom or custom host never registers the device against another service.
std::string GetDeviceHost();
std::string GetDeviceUrlFormat(DeviceAuthenticationApiUrl apiUrl);
}  // namespace DeviceUrlHelper

namespace DeviceAuthenticationRequestHelper {
inline constexpr const char* ClientId = "morvel_player";
inline constexpr const char* Scope = "offline_access";
inline constexpr const char* DeviceCodeGrant = "urn:ietf:params:oauth:grant-type:device_code";

DeviceAuthorizationResponse GetDeviceAuthorization();
AugmentedTokenResponse RequestDeviceToken(const std::string& deviceCode);
AugmentedTokenResponse RefreshToken(const std::string& refreshToken);
// Reads a token endpoint answer (any status); a body that is not JSON is an error answer.
TokenResponse ParseTokenResponse(int status, const std::string& body);
}  // namespace DeviceAuthenticationRequestHelper

}  // namespace identity
