/*
 * Holds the last published page name in one process-wide string and logs only when a publish
 * changes it.
 */
#include "engine/platform/ShownPage.h"

#include "engine/core/Log.h"

namespace engine::ShownPage {

namespace {
std::string g_name;
}

void Publish(const std::string& name) {
  if (name == g_name) return;
  g_name = name;
  Log::Info("Page now: {}", name);
}

const std::string& Name() { return g_name; }

void Reset() { g_name.clear(); }

}  // namespace engine::ShownPage
