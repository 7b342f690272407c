#include "content/migration/MigrationHelper.h"

namespace content {

engine::Task<void> MigrationHelper::MigrateDataIfNeededAsync() { co_return; }

}  // namespace content
