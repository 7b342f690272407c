/*
 * Keeps the user's settings and moves them between memory, JSON text and disk. At the start of a
 * run LoadForRun reads the file through ReadFile and FromJson, or falls back to Defaults, then
 * corrects the host and scene switching; WriteFile goes the other way through ToJson. Both
 * directions share the member table in JsonMembers. The known endpoints are process-wide behind
 * their own mutex, and set_Host compares a host with them when it is set, so a later endpoint
 * change leaves the flags of existing objects as they are.
 */
#include "common/PlayerSettings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/json/Json.h"
#include "engine/platform/DataFolder.h"

// The endpoints are values of the build; a packaged build defines its own.
#ifndef MORVEL_PRODUCTION_HOST
#define MORVEL_PRODUCTION_HOST "https://api.morvel.example"
#endif
#ifndef MORVEL_DEVELOPMENT_HOST
#define MORVEL_DEVELOPMENT_HOST "https://dev.morvel.example"
#endif
#ifndef MORVEL_SHADOW_HOST
#define MORVEL_SHADOW_HOST "https://shadow.morvel.example"
#endif
#ifndef MORVEL_LOCAL_HOST
#define MORVEL_LOCAL_HOST "https://localhost:44300"
#endif

namespace app {

namespace fs = std::filesystem;

namespace {
std::mutex g_endpointsMutex;
// Empty means that the endpoints of the build apply.
std::optional<PlayerSettings::Endpoints> g_endpoints;
}  // namespace

PlayerSettings::Endpoints PlayerSettings::BuildEndpoints() {
  return {MORVEL_PRODUCTION_HOST, MORVEL_DEVELOPMENT_HOST, MORVEL_SHADOW_HOST, MORVEL_LOCAL_HOST};
}

PlayerSettings::Endpoints PlayerSettings::GetEndpoints() {
  std::lock_guard lock(g_endpointsMutex);
  return g_endpoints ? *g_endpoints : BuildEndpoints();
}

void PlayerSettings::SetEndpoints(Endpoints endpoints) {
  std::lock_guard lock(g_endpointsMutex);
  g_endpoints = std::move(endpoints);
}

void PlayerSettings::ResetEndpoints() {
  std::lock_guard lock(g_endpointsMutex);
  g_endpoints.reset();
}

std::string PlayerSettings::DefaultHost() { return GetEndpoints().Internet; }

void PlayerSettings::set_Host(std::optional<std::string> host) {
  host_ = std::move(host);
  if (!host_) return;
  const Endpoints e = GetEndpoints();
  const std::string& h = *host_;
  isClassroomContext_ = h != e.Internet && h != e.Development && h != e.Shadow && h != e.Local;
  // An empty address is ruled out first, because find would locate it in every host.
  auto contains = [&](const std::string& address) { return !address.empty() && h.find(address) != std::string::npos; };
  isLocal_ = contains(e.Local);
  isDev_ = contains(e.Development);
  isProd_ = contains(e.Internet);
}

// The log level is process-wide, so Defaults and parsing a stored EnableLogging change it too,
// while copying a settings object does not.
void PlayerSettings::set_EnableLogging(bool enabled) {
  enableLogging_ = enabled;
  // Errors always reach the log; switching it off silences the rest.
  engine::Log::SetMinimumLevel(enabled ? engine::Log::Level::Debug : engine::Log::Level::Error);
}

// The order here is the order in the file. The computed entries have no setter, so they are output
// only. CheckForUpdate is omitted when true and filled with true when absent; those two values
// must stay equal or a saved setting would change on reload. The return type is deduced, so keep
// this definition above ToJson and FromJson.
inline auto PlayerSettings::JsonMembers() {
  using namespace engine::json;
  using S = PlayerSettings;
  return members<S>(field("HideController", &S::HideController),          //
                    field("CanSwitchScenes", &S::CanSwitchScenes),        //
                    field("UseProxyCheckbox", &S::UseProxyCheckbox),      //
                    field("ProxyInput", &S::ProxyInput),                  //
                    field("HandMode", &S::HandMode),                      //
                    field("CheckForUpdate", &S::CheckForUpdate, Fill(true), OmitWhenEqual(true)),
                    field("PreloadImages", &S::PreloadImages, OmitWhenEqual(false)),
                    property("Host", &S::Host, &S::set_Host),                       //
                    computed("IsClassroomContext", &S::IsClassroomContext),        //
                    computed("IsProd", &S::IsProd),                                //
                    computed("IsLocal", &S::IsLocal),                              //
                    computed("IsDev", &S::IsDev),                                  //
                    field("LocaleCode", &S::LocaleCode),                           //
                    field("OfflineMode", &S::OfflineMode),                         //
                    field("EnableEditor", &S::EnableEditor),                       //
                    property("EnableLogging", &S::EnableLogging, &S::set_EnableLogging),
                    field("EnableGyroscope", &S::EnableGyroscope, Fill(true)),  //
                    field("CaBundlePath", &S::CaBundlePath, OmitWhenNull),  //
                    field("PlainHttpConfirmedHost", &S::PlainHttpConfirmedHost, OmitWhenNull),  //
                    field("InsightsEndpoint", &S::InsightsEndpoint, OmitWhenNull));
}

PlayerSettings PlayerSettings::Defaults() {
  // A plain object has no host and has logging off; going through the setters also derives the
  // host flags and sets the log level.
  PlayerSettings s;
  s.set_Host(DefaultHost());
  s.HideController = DefaultHideController;
  s.CanSwitchScenes = DefaultCanSwitchScenes;
  s.UseProxyCheckbox = DefaultUseProxyCheckbox;
  s.HandMode = DefaultHandMode;
  s.CheckForUpdate = DefaultCheckUpdate;
  s.EnableEditor = DefaultEnableEditor;
  s.EnableGyroscope = DefaultEnableGyroscope;
  s.set_EnableLogging(DefaultEnableLogging);
  return s;
}

std::string PlayerSettings::ToJson() const { return engine::json::Write(*this); }

PlayerSettings PlayerSettings::FromJson(const std::string& text) {
  // Members are assigned in document order, so the host setter derives the flags from the
  // stored host; absent members keep the values of a plain object or take their fill.
  return engine::json::Read<PlayerSettings>(text);
}

std::optional<PlayerSettings> PlayerSettings::ReadFile(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    // exists also returns false when the check itself fails; only the error code tells that apart
    // from a missing file, which is a normal first run.
    if (ec) throw fs::filesystem_error("Cannot read the settings", file, ec);
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw fs::filesystem_error("Cannot read the settings", file, std::make_error_code(std::errc::io_error));
  std::stringstream buffer;
  // An empty file reaches the parser as empty text and is not treated as missing.
  buffer << in.rdbuf();
  if (in.bad()) throw fs::filesystem_error("Cannot read the settings", file, std::make_error_code(std::errc::io_error));
  return FromJson(buffer.str());
}

void PlayerSettings::WriteFile(const PlayerSettings& settings, const fs::path& file) {
  // Serialised before the disk is touched, so a failure here leaves the stored file as it was.
  const std::string text = settings.ToJson();
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  // The temporary file sits beside the target because rename cannot cross file systems; the
  // process id keeps two running processes from sharing it.
  fs::path tmp = file;
  tmp += ".tmp." + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw fs::filesystem_error("Cannot write the settings", tmp, std::error_code(errno, std::generic_category()));
  // Takes the error code as an argument, so it is read before close and remove can overwrite
  // errno. It always throws, so no caller continues past it.
  auto fail = [&](int err) {
    ::close(fd);
    std::error_code ignored;
    fs::remove(tmp, ignored);
    throw fs::filesystem_error("Cannot write the settings", file, std::error_code(err, std::generic_category()));
  };
  size_t written = 0;
  // write may accept only part of the data: if 600 of 1000 bytes go out, the next pass sends the
  // remaining 400 from offset 600. An interrupted call is repeated.
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    written += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the new name pointing at
  // incomplete content.
  if (::fsync(fd) != 0) fail(errno);
  // Does not use fail, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    throw fs::filesystem_error("Cannot write the settings", file, std::error_code(errno, std::generic_category()));
  }
  std::error_code ec;
  fs::rename(tmp, file, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    throw fs::filesystem_error("Cannot write the settings", file, ec);
  }
}

PlayerSettings PlayerSettings::LoadForRun(const fs::path& file) {
  std::optional<PlayerSettings> stored;
  try {
    stored = ReadFile(file);
  } catch (const engine::json::JsonException& e) {
    fs::path aside = file;
    aside += SetAsideSuffix;
    std::error_code ec;
    // Only a parse failure moves the file, replacing any earlier one set aside under that name; a
    // read failure leaves it in place.
    fs::rename(file, aside, ec);
    if (ec)
      engine::Log::Warning("settings.json does not parse ({}) and could not be set aside: the defaults are used",
                           e.what());
    else
      engine::Log::Warning("settings.json does not parse ({}): kept as {} and the defaults are used", e.what(),
                           aside.filename().string());
  } catch (const std::exception& e) {
    engine::Log::Warning("settings.json could not be read ({}): the defaults are used", e.what());
  }
  PlayerSettings s = stored ? std::move(*stored) : Defaults();
  if (!s.Host() || s.Host()->empty()) s.set_Host(DefaultHost());
  // Overrides whatever the file stored.
  s.CanSwitchScenes = false;
  return s;
}

fs::path PlayerSettings::DefaultFile() { return engine::DataFolder::Path() / FileName; }

}  // namespace app
