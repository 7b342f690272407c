#pragma once
// The user-facing error catalogue: a localized headline and detail per failure kind, and the
// localized descriptions of sign-in failures. Every call builds a new Error from the current
// texts of "Main UI", so a change of language shows at the next call. Main thread (the strings
// follow the selected locale there).
#include <optional>
#include <string>
#include <vector>

#include "engine/json/EnumNames.h"

namespace identity {

class Error {
 public:
  Error(std::string message, std::string moreInformation)
      : Message(std::move(message)), MoreInformation(std::move(moreInformation)) {}

  std::string Message;
  std::string MoreInformation;

  static Error DownloadError();
  static Error PushError();
  static Error ConflictError();
  static Error OfflineError();
  static Error DuplicateTopicError();
  static Error DuplicateResourceError();
  static Error Object3DTargetMissing();
  static Error SlidesMediaMissing();
  static Error WorldMediaMissing();
  static Error NoSpaceError();
  static Error Get3dObjectError(const std::string& mediaId);
  // One file of a download failed: the headline of DownloadError, the detail says which file
  // and what happened to it.
  enum class FileFailure { NotFound, Refused, Damaged, ConnectionLost };
  static Error DownloadFileError(FileFailure failure, const std::string& fileName);

  // What the catalogue reads of a download record that did not complete.
  struct MissingDownload {
    bool isMedia = false;                     // a media record (else a data file, slide or gradient)
    std::optional<std::string> resourceName;  // none when the record has no resource or it has no name
    std::string localPath;
  };
  // Detail argument: the names of the media records, each once in first-seen order ("Unknown"
  // for an unnamed one), joined by ", "; the other records are logged as missing resources.
  static Error GetMissingResourcesError(const std::vector<MissingDownload>& missingResources);
};

// How a sign-in or token request can fail; the server's "error" member carries these names.
enum class AuthenticationErrors {
  DefaultError = 0,
  InvalidRequest = 1,
  UnknownUser = 2,
  InvalidPassword = 3,
  TokenNotFound = 4,
  EmailNotValidated = 5,
  PasswordExpired = 6,
  MustChangePassword = 7,
  InvalidClientId = 8,
  UnknownTokenType = 9,
  OfflineCode = 10,
  OfflineLogin = 11,
};
ENGINE_JSON_ENUM(AuthenticationErrors, DefaultError, InvalidRequest, UnknownUser, InvalidPassword, TokenNotFound,
                 EmailNotValidated, PasswordExpired, MustChangePassword, InvalidClientId, UnknownTokenType, OfflineCode,
                 OfflineLogin)

namespace AuthenticationErrorExtension {
// The localized sentence of a failure; any value outside the table gives "UnknownError"'s text.
std::string GetDescription(AuthenticationErrors errorCode);
// The "Main UI" key of that sentence.
const char* DescriptionKey(AuthenticationErrors errorCode);
}  // namespace AuthenticationErrorExtension

}  // namespace identity
