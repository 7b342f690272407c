/*
 * Builds user-facing errors by pairing a headline with a detail, both read from Strings at the
 * moment of the call. The fixed kinds are one-line factories; the others insert a media id, a file
 * name or a list of names into the detail. Sign-in failures take a separate path: the code is
 * mapped to a text key, and the key is looked up through Strings.
 */
#include "identity/Error.h"

#include <algorithm>

#include "common/Strings.h"
#include "engine/core/Log.h"

namespace identity {

using app::Strings;

Error Error::DownloadError() { return {Strings::DownloadErrorMessage, Strings::DownloadErrorDetail}; }
Error Error::PushError() { return {Strings::PushErrorMessage, Strings::PushErrorDetail}; }
Error Error::ConflictError() { return {Strings::ConflictErrorMessage, Strings::ConflictErrorDetails}; }
Error Error::OfflineError() { return {Strings::OfflineErrorMessage, Strings::OfflineErrorDetail}; }
// The five content errors from here to WorldMediaMissing differ only in their headline; they share
// one detail text, so a change to it shows in all five.
Error Error::DuplicateTopicError() { return {Strings::DuplicateTopicErrorMessage, Strings::CheckExperienceChecker}; }
Error Error::DuplicateResourceError() { return {Strings::DuplicateResourceErrorMessage, Strings::CheckExperienceChecker}; }
Error Error::Object3DTargetMissing() { return {Strings::Object3DTargetMissingMessage, Strings::CheckExperienceChecker}; }
Error Error::SlidesMediaMissing() { return {Strings::SlidesMediaMissing, Strings::CheckExperienceChecker}; }
Error Error::WorldMediaMissing() { return {Strings::WorldMediaMissingMessage, Strings::CheckExperienceChecker}; }
Error Error::NoSpaceError() { return {Strings::NoSpaceErrorMessage, Strings::NoSpaceErrorDetails}; }

Error Error::Get3dObjectError(const std::string& mediaId) {
  return {Strings::ThreeDObjectErrorMessage, Strings::ThreeDObjectErrorDetail({mediaId})};
}

Error Error::DownloadFileError(FileFailure failure, const std::string& fileName) {
  // Each failure kind needs its own case below, because an unmatched value would leave this text
  // empty.
  std::string detail;
  switch (failure) {
    case FileFailure::NotFound: detail = Strings::DownloadFileNotFoundDetail({fileName}); break;
    case FileFailure::Refused: detail = Strings::DownloadFileRefusedDetail({fileName}); break;
    case FileFailure::Damaged: detail = Strings::DownloadFileDamagedDetail({fileName}); break;
    case FileFailure::ConnectionLost: detail = Strings::DownloadConnectionLostDetail({fileName}); break;
  }
  // Starting from the general download error keeps both headlines the same; only the detail is
  // replaced.
  Error error = DownloadError();
  error.MoreInformation = std::move(detail);
  return error;
}

Error Error::GetMissingResourcesError(const std::vector<MissingDownload>& missingResources) {
  std::vector<std::string> names;
  for (const auto& record : missingResources) {
    if (record.isMedia) {
      // An empty name counts as no name, so both end up under "Unknown" and are listed once
      // between them.
      std::string name = record.resourceName && !record.resourceName->empty() ? *record.resourceName : "Unknown";
      // The linear search keeps first-seen order, which a set would lose: media records "Intro",
      // unnamed, "Intro" give "Intro, Unknown".
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    } else {
      engine::Log::Error("Missing resource: " + record.localPath);
    }
  }
  std::string joined;
  // The separator goes before each name but the first, so an empty list gives an empty argument.
  for (size_t i = 0; i < names.size(); ++i) joined += (i ? ", " : "") + names[i];
  return {Strings::MissingResourceErrorMessage, Strings::MissingResourceErrorDetail({joined})};
}

namespace AuthenticationErrorExtension {

// DefaultError, InvalidRequest, InvalidClientId and UnknownTokenType have no case of their own and
// share the "UnknownError" key.
const char* DescriptionKey(AuthenticationErrors errorCode) {
  switch (errorCode) {
    case AuthenticationErrors::UnknownUser: return "UnknownUser";
    case AuthenticationErrors::InvalidPassword: return "InvalidPassword";
    case AuthenticationErrors::TokenNotFound: return "TokenNotFound";
    case AuthenticationErrors::EmailNotValidated: return "EmailNotValidated";
    case AuthenticationErrors::PasswordExpired: return "PasswordExpired";
    case AuthenticationErrors::MustChangePassword: return "MustChangePassword";
    case AuthenticationErrors::OfflineCode: return "OfflineCode";
    case AuthenticationErrors::OfflineLogin: return "OfflineLogin";
    default: return "UnknownError";
  }
}

std::string GetDescription(AuthenticationErrors errorCode) { return Strings::Get(DescriptionKey(errorCode)).ToString(); }

}  // namespace AuthenticationErrorExtension

}  // namespace identity
