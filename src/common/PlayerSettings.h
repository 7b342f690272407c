#pragma once
// The user's settings, persisted as "settings.json" in the data folder (compact JSON, members in
// the order of the table below). Setting Host derives IsClassroomContext, IsProd, IsDev and
// IsLocal; the four flags are written but never read back. Setting EnableLogging switches the
// engine log.
//
// The file holds the proxy address, which may carry credentials: it is written atomically and
// readable by its owner only. A file that does not parse is set aside as "settings.json.bad" and
// the run starts from the defaults.
#include <filesystem>
#include <optional>
#include <string>

namespace app {

class PlayerSettings {
 public:
  // The server endpoints of the build. Internet is the production service and the default host.
  struct Endpoints {
    std::string Internet;
    std::string Development;
    std::string Shadow;
    std::string Local;
  };
  static Endpoints BuildEndpoints();
  static Endpoints GetEndpoints();
  // Tests point the known endpoints at their own servers; ResetEndpoints restores the build's.
  static void SetEndpoints(Endpoints endpoints);
  static void ResetEndpoints();

  static std::string DefaultHost();
  static constexpr bool DefaultHideController = false;
  static constexpr bool DefaultCanSwitchScenes = false;
  static constexpr bool DefaultUseProxyCheckbox = false;
  static constexpr bool DefaultHandMode = false;
  static constexpr bool DefaultCheckUpdate = true;
  static constexpr bool DefaultEnableEditor = false;
  static constexpr bool DefaultEnableGyroscope = true;
  static constexpr bool DefaultEnableLogging = true;

  static constexpr const char* FileName = "settings.json";
  static constexpr const char* SetAsideSuffix = ".bad";

  bool HideController = false;
  bool CanSwitchScenes = false;
  bool UseProxyCheckbox = false;
  std::optional<std::string> ProxyInput;
  bool HandMode = false;
  bool CheckForUpdate = true;
  bool PreloadImages = false;
  std::optional<std::string> LocaleCode;
  bool OfflineMode = false;
  bool EnableEditor = false;
  bool EnableGyroscope = true;
  // Extra trusted certificates (PEM file) for a classroom server with its own authority;
  // verification stays on either way.
  std::optional<std::string> CaBundlePath;
  // The plain-http server ("http://host:port/") the user agreed to send credentials to in clear;
  // any other http server gets none.
  std::optional<std::string> PlainHttpConfirmedHost;
  // Where the usage telemetry goes instead of the build's ingestion endpoint (a classroom's own
  // collector); absent: the build's endpoint.
  std::optional<std::string> InsightsEndpoint;

  const std::optional<std::string>& Host() const { return host_; }
  // A null host changes nothing else; otherwise the four flags follow from the text.
  void set_Host(std::optional<std::string> host);
  bool IsClassroomContext() const { return isClassroomContext_; }
  bool IsProd() const { return isProd_; }
  bool IsDev() const { return isDev_; }
  bool IsLocal() const { return isLocal_; }

  bool EnableLogging() const { return enableLogging_; }
  void set_EnableLogging(bool enabled);

  // The settings of a first run (no file): production host, defaults; nothing is written.
  static PlayerSettings Defaults();

  std::string ToJson() const;
  // Throws engine::json::JsonException for text that is not a settings object.
  static PlayerSettings FromJson(const std::string& text);

  // none when the file does not exist; throws JsonException when it does not parse and
  // std::filesystem::filesystem_error when it cannot be read.
  static std::optional<PlayerSettings> ReadFile(const std::filesystem::path& file);
  // Atomic (temporary file, then rename), owner-only permissions. Throws filesystem_error.
  static void WriteFile(const PlayerSettings& settings, const std::filesystem::path& file);

  // The start of a run: the stored settings, or the defaults when there are none or they cannot
  // be read (a file that does not parse is renamed with SetAsideSuffix); an empty host becomes
  // the default host, and scene switching is off.
  static PlayerSettings LoadForRun(const std::filesystem::path& file);
  // <data folder>/settings.json
  static std::filesystem::path DefaultFile();

  static auto JsonMembers();

 private:
  std::optional<std::string> host_;
  bool isClassroomContext_ = false;
  bool isProd_ = false;
  bool isLocal_ = false;
  bool isDev_ = false;
  bool enableLogging_ = false;
};

}  // namespace app
