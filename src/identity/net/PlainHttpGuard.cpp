/*
 * Decides whether credentials may go to an address, judging a normalized host and port instead of
 * the raw text. Origin builds that form, and IsLoopback and IsConfirmed both work from it.
 * ThrowIfCredentialsInClear joins the answers: other schemes and loopback hosts pass before the
 * settings are read, and any other http address must match the confirmed origin.
 */
#include "identity/net/PlainHttpGuard.h"

#include <algorithm>
#include <cctype>

#include "common/Config.h"
#include "common/PlayerSettings.h"

namespace identity::PlainHttpGuard {

namespace {
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
}  // namespace

bool IsPlainHttp(const std::string& url) { return Lower(url.substr(0, 7)) == "http://"; }

std::optional<std::string> Origin(const std::string& url) {
  if (!IsPlainHttp(url)) return std::nullopt;
  const std::string rest = url.substr(7);
  std::string authority = rest.substr(0, rest.find_first_of("/?#"));
  // Credentials in the address itself are no part of the server's name.
  if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (authority.empty()) return std::nullopt;
  std::string host = authority, port = "80";
  const auto bracket = authority.rfind(']');
  const auto colon = authority.rfind(':');
  // A colon starts the port only after the closing bracket of an IPv6 host: "[::1]:8080" splits
  // there, while "[::1]" stays whole and keeps port 80.
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (port.empty()) port = "80";
  }
  return "http://" + Lower(host) + ":" + port + "/";
}

bool IsLoopback(const std::string& url) {
  const auto origin = Origin(url);
  if (!origin) return false;
  const std::string host = origin->substr(7, origin->rfind(':') - 7);
  if (host == "localhost" || host == "[::1]") return true;
  if (host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0) return true;
  // 127.0.0.0/8, written as four decimal parts.
  if (host.rfind("127.", 0) != 0) return false;
  int parts = 0;
  size_t start = 0;
  for (size_t i = 0; i <= host.size(); ++i) {
    if (i < host.size() && host[i] != '.') {
      if (!std::isdigit(static_cast<unsigned char>(host[i])) || i - start >= 3) return false;
      continue;
    }
    if (i == start) return false;
    ++parts;
    start = i + 1;
  }
  return parts == 4;
}

bool TravelsInClear(const std::string& url) { return IsPlainHttp(url) && !IsLoopback(url); }

bool IsConfirmed(const std::string& url) {
  const auto origin = Origin(url);
  if (!origin) return false;
  auto settings = app::Config::settings();
  if (!settings || !settings->PlainHttpConfirmedHost) return false;
  // Both sides are normalized, so a setting with host "Server" and no port matches "server:80"; a
  // setting that is not an http address gives none and matches nothing.
  return Origin(*settings->PlainHttpConfirmedHost) == origin;
}

void ThrowIfCredentialsInClear(const std::string& url) {
  if (!TravelsInClear(url) || IsConfirmed(url)) return;
  throw PlainHttpRefusedException(Origin(url).value_or("an http server"));
}

}  // namespace identity::PlainHttpGuard
