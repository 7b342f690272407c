#include "content/migration/V3Update.h"

namespace content {

bool V3Update::IsMigrating = false;

}  // namespace content
