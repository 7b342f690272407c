#pragma once

namespace content {

// The one-time migration of data stored by older versions.
struct V3Update {
  // True while it runs (the loading page shows it).
  static bool IsMigrating;
};

}  // namespace content
