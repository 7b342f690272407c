#pragma once
// Links that start the player on one experience or on an access code: the application's own
// scheme, or web links to the service's hosts. On Linux the link arrives as the first
// command-line argument (the desktop entry registers the scheme); the manager recognises it,
// waits for the end of the one-time start-up without holding the main thread, and runs its
// command there.
//
//   zeruradorero://<host>/<segment>/<command>?<query>     command: LaunchExperience, Launch
//   https://<host>/<segment>/<command>?<query>             (query "id", optional "lang"), Code,
//                                                          CodeConnect (query "code")
//
// The whole link must have this form (anchored) and the host must be one of the three
// configured hosts. Experience ids and languages must be folder-safe names. Failures end in a
// pop-up; their reports never carry the link's query (access codes travel there).
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "content/db/ExperienceMetadataLanguages.h"
#include "engine/core/Event.h"
#include "engine/core/Task.h"

namespace model {
class ExperienceEssentials;
}

namespace engine {
class DeepLinkSource;
}

namespace app::DeepLinking {

enum class CommandType { LaunchExperience = 0, Launch = 1, Code = 2, CodeConnect = 3 };

class InvalidParamsException : public std::runtime_error {
 public:
  static constexpr const char* DefaultMessage = "The deep link call misses some parameters";
  InvalidParamsException() : std::runtime_error(DefaultMessage) {}
  explicit InvalidParamsException(const std::string& message) : std::runtime_error(message) {}
};

// A link as the platform hands it over: its text and its decoded query parameters.
struct LinkActivation {
  std::string Url;
  std::map<std::string, std::string> QueryString;
  // The query after the first "?" ("a=1&b=x%20y", "+" for a space); a repeated name keeps its
  // first value.
  static LinkActivation FromUrl(const std::string& url);
};

using Params = std::map<std::string, std::string>;

class Command {
 public:
  virtual ~Command() = default;
  virtual bool ValidParams(const Params& params) const = 0;
  virtual engine::Task<void> Execute() = 0;
  virtual CommandType Kind() const = 0;
};

namespace Commands {

class LaunchExperience : public Command {
 public:
  static constexpr const char* UnauthorizedTitle = "Unauthorized";
  static constexpr const char* UnauthorizedBody = "To launch this experience, please connect first with an authorized account.";
  static constexpr const char* OfflineTitle = "You are offline";
  static constexpr const char* OfflineBody = "The experience was not already downloaded, and you are offline.";
  static constexpr const char* PermissionReport = "Permission error on deeplink experience opening";
  static constexpr const char* UnknownTitle = "Unknown experience";
  static constexpr const char* UnknownOfflineBody = "This device knows no experience by this link, and you are offline.";
  static constexpr const char* UnknownOnlineBody = "The service knows no experience by this link.";

  explicit LaunchExperience(const Params& params);
  bool ValidParams(const Params& params) const override;
  engine::Task<void> Execute() override;
  CommandType Kind() const override { return CommandType::LaunchExperience; }
  void Launch();
  void PermissionError();
  void OfflineError();
  // The link names an experience that the catalogue (offline) or the service (online) lacks.
  void UnknownError(bool online);
  // For a link without a language: the stored language launched last, else the stored default
  // one, else any stored one, else the default one; "" when the catalogue has none.
  static std::string LanguageFor(const std::optional<content::ExperienceMetadataLanguages>& entry);

  std::string _id;
  std::string _lang;
  // The server's document of an experience not stored yet: the launch downloads from it.
  std::shared_ptr<model::ExperienceEssentials> _fetched;

 private:
  std::optional<content::ExperienceMetadataLanguages> CatalogueEntry() const;
};

class Code : public Command {
 public:
  static constexpr const char* LeaveTitle = "Leave this experience?";
  static constexpr const char* LeaveBody = "The link opens an experience by its access code.";

  explicit Code(const Params& params);
  bool ValidParams(const Params& params) const override;
  engine::Task<void> Execute() override;
  CommandType Kind() const override { return CommandType::Code; }
  // Shows the access-code page and submits the code on it.
  void Submit();

  std::string _code;
};

}  // namespace Commands

class Manager {
 public:
  static constexpr const char* Scheme = "zeruradorero";
  static constexpr const char* ErrorTitle = "Error";
  static constexpr const char* ErrorBody = "An error occurred while opening your link.";
  static constexpr const char* ErrorReport = "Error opening a deeplink: ";

  // The hosts of links (configuration values; tests set their own).
  static std::string ProdDomain, DevDomain, AppDomain;
  static std::string LinkDomain();

  // The command of the link, or none when the link is not recognised; throws
  // InvalidParamsException when a required parameter is missing or unfit.
  static std::unique_ptr<Command> TreatLink(const LinkActivation& link);
  static engine::Task<void> ExecuteLink(LinkActivation link);

  // Where links come from (the command line in the application); Register subscribes to it and
  // handles the link the player was started with, once per source.
  static void SetSource(std::shared_ptr<engine::DeepLinkSource> source);
  static void Register();
  static void Unregister();
  // The link without its query and fragment, as reports carry it.
  static std::string Redact(const std::string& url);
  static void Reset();

 private:
  static engine::Subscription subscription_;
};

}  // namespace app::DeepLinking
