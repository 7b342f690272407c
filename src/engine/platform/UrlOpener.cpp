/*
 * Checks an address as text and then starts xdg-open with it as a separate argument. OpenURL
 * reaches Run, the step a subclass supplies, only after IsOpenableUrl has accepted the address.
 * Success means that the program started, not that a page opened.
 */
#include "engine/platform/UrlOpener.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <thread>

#include "engine/core/Log.h"

extern char** environ;

namespace engine {

namespace {

// Only s is lowered, so prefix must be lower case already.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// Returns false so that a check can set the reason and leave in one statement; reason may be null.
bool Refuse(std::string* reason, const char* why) {
  if (reason) *reason = why;
  return false;
}

}  // namespace

bool IsOpenableUrl(const std::string& url, std::string* reason) {
  size_t rest;
  if (StartsWithNoCase(url, "https://")) rest = 8;
  else if (StartsWithNoCase(url, "http://")) rest = 7;
  else return Refuse(reason, "only http and https addresses are opened");
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f || std::isspace(c)) return Refuse(reason, "the address holds whitespace or control characters");
    if (std::strchr("`$;|<>\\\"'", c)) return Refuse(reason, "the address holds shell characters");
  }
  size_t hostEnd = url.find_first_of("/?#", rest);
  std::string host = url.substr(rest, hostEnd == std::string::npos ? std::string::npos : hostEnd - rest);
  if (host.empty() || host.front() == '@' || host.front() == ':')
    return Refuse(reason, "the address has no host");
  return true;
}

bool UrlOpener::OpenURL(const std::string& url) {
  std::string reason;
  if (!IsOpenableUrl(url, &reason)) {
    Log::Warning("Not opening the address: {}", reason);
    return false;
  }
  if (!Run({"xdg-open", url})) {
    Log::Warning("Could not start xdg-open for {}", url);
    return false;
  }
  return true;
}

bool XdgUrlOpener::Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // These pointers borrow argv's text, so argv must live until the spawn returns. The list has to
  // end with a null pointer.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // Looks the program up in PATH and returns the error number itself, so zero is success.
  int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) return false;
  // Reap it off the main thread; xdg-open returns once the browser has been asked.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace engine
