#pragma once
// The one-time migration of what version 2 stored: its telemetry file ("data.json") into the
// telemetry tables, and its user file ("user.json") into the catalogue and the stored identity.
// Guarded by the secure preference "ExperiencesMigrated". Main thread only.
#include <string>

#include "engine/core/Task.h"

namespace identity {
class OldUserData;
}

namespace content {

struct V3Update {
  // True while it runs (the loading page shows it).
  static bool IsMigrating;

  // The service's own e-mail domain: its staff get ViewAdvancedSettings when their legacy roles
  // are converted. A setting; the default is the service's production domain.
  static std::string ServiceEmailDomain();
  static void SetServiceEmailDomain(std::string domain);

  static engine::Task<void> MigrateDataIfNeededAsync();

  // Whether the user id is an address of the service's own domain: "@" then the domain, exactly
  // (letter case aside).
  static bool IsServiceAddress(const std::string& userId);
  // Fills the current forms of the legacy user's identity members (steps 6 to 8).
  static void ConvertIdentity(identity::OldUserData& user);

  static void Reset();
};

}  // namespace content
