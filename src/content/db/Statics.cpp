/*
 * Forwards each call to content::Databases or content::Queries and keeps no state of its own.
 */
#include "content/db/Statics.h"

#include "content/db/Databases.h"
#include "content/db/Queries.h"

namespace app {

std::shared_ptr<content::Databases> Statics::Databases() { return content::Databases::Current(); }

content::Queries& Statics::Queries() { return content::Queries::Shared(); }

}  // namespace app
