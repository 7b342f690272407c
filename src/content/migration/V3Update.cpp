/*
 * Moves version 2's data over once: first the telemetry, then the user's experiences, then the
 * identity and rights. The converted identity is written before the old user file is deleted, and
 * the secure preference is set last, so a run cut short is started again with its source still
 * there. A missing or unreadable user file also counts as finished.
 */
#include "content/migration/V3Update.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "content/db/Queries.h"
#include "content/storage/ErrorReport.h"
#include "content/storage/SPrefs.h"
#include "content/storage/StorageHelper.h"
#include "identity/OldUserData.h"
#include "identity/StoredIdentity.h"

namespace content {

bool V3Update::IsMigrating = false;

namespace {
constexpr const char* kDefaultDomain = "morvel.example";
std::string& Domain() {
  static std::string domain = kDefaultDomain;
  return domain;
}

// The unsigned char parameter matters: std::tolower is undefined for negative values, which a
// plain char may hold for non-ASCII bytes.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
}  // namespace

std::string V3Update::ServiceEmailDomain() { return Domain(); }
void V3Update::SetServiceEmailDomain(std::string domain) { Domain() = std::move(domain); }

void V3Update::Reset() {
  IsMigrating = false;
  Domain() = kDefaultDomain;
}

bool V3Update::IsServiceAddress(const std::string& userId) {
  const std::string& domain = Domain();
  // Without this check an empty domain would match an id that ends in "@".
  if (domain.empty()) return false;
  const auto at = userId.rfind('@');
  if (at == std::string::npos || at == 0) return false;
  return Lower(userId.substr(at + 1)) == Lower(domain);
}

void V3Update::ConvertIdentity(identity::OldUserData& user) {
  // An Id that is already set wins. This must come before the rights below, which test the Id for
  // a service address.
  if (user.Id.empty() && user.AuthenticatedUser) {
    user.Id = *user.AuthenticatedUser;
    user.DisplayName = user.TrackedUser;
    user.AuthenticatedUser.reset();
    user.TrackedUser.reset();
  }
  user.WorkspaceNames = user.Groups;
  // Existing GroupRights are never recomputed from the roles.
  if (!user.GroupRights && !user.Roles.empty()) {
    std::map<std::string, std::vector<identity::WorkspaceRights>> rights;
    for (const auto& [workspace, roles] : user.Roles) {
      // {"learner"} gives Read and {"learner", "author"} gives Read and ReadDraft; an empty list
      // gives Read, since all_of holds for it.
      const bool learnerOnly = std::all_of(roles.begin(), roles.end(), [](const std::string& r) { return r == "learner"; });
      if (learnerOnly) rights[workspace] = {identity::WorkspaceRights::Read};
      else rights[workspace] = {identity::WorkspaceRights::Read, identity::WorkspaceRights::ReadDraft};
    }
    user.GroupRights = std::move(rights);
    std::vector<identity::SystemRights> system;
    if (IsServiceAddress(user.Id)) system.push_back(identity::SystemRights::ViewAdvancedSettings);
    user.SystemRights = std::move(system);
    user.Roles.clear();
  }
}

engine::Task<void> V3Update::MigrateDataIfNeededAsync() {
  if (identity::SPrefs::HasKey(identity::SecurePreferences::MigratedToV3)) co_return;
  IsMigrating = true;
  auto telemetry = Queries::ConvertOldTelemetryDataIfPresentAsync(true);
  // A failed conversion is reported there and not rethrown, so the user data still gets its turn.
  co_await telemetry;

  std::optional<identity::OldUserData> user;
  try {
    user = StorageHelper::ReadOldStoredUser();
  } catch (const std::exception&) {
    // Reported once and set aside: the file will not read better at the next start, and the
    // other migrations must run.
    ReportError(std::current_exception(), "The legacy user file is unreadable and was set aside");
    std::error_code ec;
    const std::filesystem::path old = StorageHelper::OldUserPath();
    // The error-code overloads do not throw. If the renaming fails the file is removed instead, so
    // it is not met again.
    std::filesystem::rename(old, std::filesystem::path(old.string() + ".unreadable"), ec);
    if (ec) std::filesystem::remove(old, ec);
    user.reset();
  }
  if (!user) {
    identity::SPrefs::SetBool(identity::SecurePreferences::MigratedToV3, true);
    IsMigrating = false;
    co_return;
  }
  // The user lives in this coroutine's frame, which outlasts the awaited task that holds the
  // pointer.
  auto experiences = Queries::ConvertOldDataExperienceInTablesAsync(&*user);
  co_await experiences;
  ConvertIdentity(*user);
  StorageHelper::WriteUserIdentity(*user);
  StorageHelper::DeleteOldUserData();
  IsMigrating = false;
  identity::SPrefs::SetBool(identity::SecurePreferences::MigratedToV3, true);
}

}  // namespace content
