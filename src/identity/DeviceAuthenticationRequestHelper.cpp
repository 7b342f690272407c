/*
 * Talks to the authorization server's device endpoints: it obtains the codes, trades a device code
 * for tokens, and renews tokens. Form builds each body, PostForm sends it and waits for the
 * answer, and the answer is read into a result carrying IsError and Error. Refusals and unreadable
 * bodies thus come back as values, while PostForm may throw before or during sending.
 */
#include "identity/DeviceAuthenticationRequestHelper.h"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "common/Config.h"
#include "common/PlayerSettings.h"
#include "engine/net/Url.h"
#include "identity/net/HttpClientHelpers.h"
#include "identity/net/PlainHttpGuard.h"

namespace identity {

namespace {

// Values are escaped so that they cannot break the field structure: a value "a&b" is sent as
// "a%26b". Names go in as they are and must be plain form names.
std::string Form(std::initializer_list<std::pair<const char*, std::string>> fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += name;
    body += '=';
    body += engine::Url::EscapeDataString(value);
  }
  return body;
}

// The status is not judged here; each caller weighs it together with the body, because an error
// answer can carry a useful JSON error.
engine::HttpResponse PostForm(const std::string& url, std::string body) {
  // Device codes and the device's refresh token: never in clear to an unconfirmed http server.
  PlainHttpGuard::ThrowIfCredentialsInClear(url);
  engine::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  request.headers.Set("Accept", "application/json");
  request.body = std::move(body);
  // The client's default time-out applies: a flow never hangs on a silent server.
  return HttpClientHelpers::GetHttpClient().Send(request);
}

std::optional<std::string> Text(const nlohmann::json& j, const char* name) {
  // The library requires the key to exist before it is indexed on a const value, so contains has
  // to come first.
  if (!j.contains(name) || !j[name].is_string()) return std::nullopt;
  return j[name].get<std::string>();
}

}  // namespace

// Without settings or a host the result is "". Trailing slashes are cut, "host//" becoming "host",
// so the separator must come from the path that GetDeviceUrlFormat appends.
std::string DeviceUrlHelper::GetDeviceHost() {
  auto settings = app::Config::settings();
  std::string host = settings && settings->Host() ? *settings->Host() : std::string();
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host;
}

std::string DeviceUrlHelper::GetDeviceUrlFormat(DeviceAuthenticationApiUrl apiUrl) {
  return GetDeviceHost() + ServerUrls::GetDeviceAuthenticationUrl(apiUrl);
}

DeviceAuthorizationResponse DeviceAuthenticationRequestHelper::GetDeviceAuthorization() {
  const auto response =
      PostForm(DeviceUrlHelper::GetDeviceUrlFormat(DeviceAuthenticationApiUrl::RequestDeviceAuthorization),
               Form({{"client_id", ClientId}, {"scope", Scope}}));
  DeviceAuthorizationResponse out;
  // The last argument turns parse exceptions off: text that is not JSON gives a discarded value,
  // which the object test below catches.
  const auto j = nlohmann::json::parse(response.body, nullptr, false);
  if (!j.is_object()) {
    out.IsError = true;
    out.Error = "invalid_response";
    return out;
  }
  out.Error = Text(j, "error");
  auto user = Text(j, "user_code");
  auto device = Text(j, "device_code");
  // Success needs no error member, a 2xx status and both codes. A 200 answer without a device code
  // therefore becomes "invalid_response", while an error named by the server is kept.
  out.IsError = out.Error.has_value() || response.statusCode < 200 || response.statusCode > 299 || !user || !device;
  if (out.IsError && !out.Error) out.Error = "invalid_response";
  out.UserCode = user.value_or("");
  out.DeviceCode = device.value_or("");
  // The minimum is taken in 64 bits before narrowing, so a huge interval is capped instead of
  // wrapping. Zero, negative or non-integer values leave the default.
  if (j.contains("interval") && j["interval"].is_number_integer() && j["interval"].get<int64_t>() > 0)
    out.Interval = static_cast<int>(std::min<int64_t>(j["interval"].get<int64_t>(), DeviceAuthorizationResponse::MaxInterval));
  return out;
}

// Shared by the code exchange and the renewal, and free of network use.
TokenResponse DeviceAuthenticationRequestHelper::ParseTokenResponse(int status, const std::string& body) {
  TokenResponse out;
  const auto j = nlohmann::json::parse(body, nullptr, false);
  if (!j.is_object()) {
    out.IsError = true;
    out.Error = "invalid_response";
    return out;
  }
  out.Error = Text(j, "error");
  out.ErrorDescription = Text(j, "error_description");
  out.AccessToken = Text(j, "access_token");
  out.RefreshToken = Text(j, "refresh_token");
  if (j.contains("expires_in") && j["expires_in"].is_number_integer()) out.ExpiresIn = j["expires_in"].get<int>();
  out.IsError = out.Error.has_value() || status < 200 || status > 299 || !out.AccessToken;
  // The server's own error is kept when it gave one, so a polling caller can tell
  // "authorization_pending" from a final refusal.
  if (out.IsError && !out.Error) out.Error = "invalid_response";
  return out;
}

AugmentedTokenResponse DeviceAuthenticationRequestHelper::RequestDeviceToken(const std::string& deviceCode) {
  AugmentedTokenResponse out;
  // Noted before sending, so the lifetime is not overestimated: sent at 12:00:00 and answered at
  // 12:00:03, a token of 3600 seconds counts as expiring at 13:00:00.
  out.RequestTime = engine::Clock::UtcNow();
  const auto response = PostForm(DeviceUrlHelper::GetDeviceUrlFormat(DeviceAuthenticationApiUrl::RequestToken),
                                 Form({{"grant_type", DeviceCodeGrant}, {"device_code", deviceCode}, {"client_id", ClientId}}));
  out.Token = ParseTokenResponse(response.statusCode, response.body);
  return out;
}

// A refused renewal does not throw; it comes back with Token.IsError set, which has to be checked
// before the tokens are stored.
AugmentedTokenResponse DeviceAuthenticationRequestHelper::RefreshToken(const std::string& refreshToken) {
  AugmentedTokenResponse out;
  out.RequestTime = engine::Clock::UtcNow();
  const auto response = PostForm(DeviceUrlHelper::GetDeviceUrlFormat(DeviceAuthenticationApiUrl::RequestToken),
                                 Form({{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}, {"client_id", ClientId}}));
  out.Token = ParseTokenResponse(response.statusCode, response.body);
  return out;
}

}  // namespace identity
