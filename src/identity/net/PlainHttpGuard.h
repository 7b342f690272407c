#pragma once
// Passwords, access codes and refresh tokens never travel in clear on the network unless the user
// agreed to it for that one server: every request that carries them asks here first. A loopback
// server (localhost, 127.0.0.0/8, ::1) is reached without the network and needs no agreement.
// Any thread (it reads the settings snapshot only).
#include <optional>
#include <stdexcept>
#include <string>

namespace identity::PlainHttpGuard {

// The refusal of a credential request to a plain-http server the user did not confirm.
class PlainHttpRefusedException : public std::runtime_error {
 public:
  explicit PlainHttpRefusedException(const std::string& origin)
      : std::runtime_error("Credentials are not sent in clear to " + origin +
                           ": confirm this server in the settings to use it over http") {}
};

// Whether the address's scheme is http (any case).
bool IsPlainHttp(const std::string& url);
// "http://host:port/" of an http address (host in lower case, 80 when no port is written); none
// for any other address.
std::optional<std::string> Origin(const std::string& url);
// Whether the address's server is this machine itself.
bool IsLoopback(const std::string& url);
// Whether credentials sent to this http address would cross the network in clear (a plain-http,
// not loopback server).
bool TravelsInClear(const std::string& url);
// Whether the settings hold the user's agreement for the server of this address.
bool IsConfirmed(const std::string& url);
// Throws PlainHttpRefusedException when credentials would travel in clear to a server that is
// not confirmed.
void ThrowIfCredentialsInClear(const std::string& url);

}  // namespace identity::PlainHttpGuard
