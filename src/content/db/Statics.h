#pragma once
// The holders of the open databases and of the shared catalogue queries, read by every table
// user. The databases are published by content::Databases at start.
#include <memory>

namespace content {
class Databases;
class Queries;
}  // namespace content

namespace app {

struct Statics {
  // The open databases; none before they are opened at start.
  static std::shared_ptr<content::Databases> Databases();
  // The one shared catalogue-query object, created at the first use.
  static content::Queries& Queries();
};

}  // namespace app
