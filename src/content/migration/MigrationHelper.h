#pragma once
// The start-up data migrations of stored users, experiences and telemetry from older versions.
#include "engine/core/Task.h"

namespace content {

namespace MigrationHelper {
// Runs the migrations that have not run yet; nothing to migrate on this platform yet.
engine::Task<void> MigrateDataIfNeededAsync();
}  // namespace MigrationHelper

}  // namespace content
