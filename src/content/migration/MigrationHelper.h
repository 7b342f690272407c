#pragma once
// The start-up data migrations, in order: the version-3 migration (its failure ends the task),
// the stored identity's completion from its legacy token (every start), the style migration and
// the selected-workspace migration (each until it completes once; their errors are swallowed).
// Main thread only.
#include <memory>

#include "engine/core/Task.h"

namespace engine {
class PlayerPrefsStore;
}

namespace content {

namespace MigrationFlag {
inline constexpr const char* MIGRATED_TO_STYLE = "MigratedToStyle";
inline constexpr const char* MIGRATED_TO_SELECTED_WORKSPACE_OBJECT = "MigratedToSelectedWorkspaceObject";
}  // namespace MigrationFlag

namespace MigrationHelper {

engine::Task<void> MigrateDataIfNeededAsync();
void MigrateStoredUserIdentity();
engine::Task<void> MigrateToStyleIfNeeded();
void MigrateFromSelectedWorkspaceStringToSelectedWorkspaceObjectIfNeeded();

// The plain player preferences that hold the one-time flags: the data folder's file unless a
// test sets another store.
engine::PlayerPrefsStore& Prefs();
void SetPrefs(std::shared_ptr<engine::PlayerPrefsStore> prefs);
void Reset();

}  // namespace MigrationHelper

}  // namespace content
