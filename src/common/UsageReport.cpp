/*
 * Forwards sign-in steps to one installed function, loading the pointer once so that test and call
 * use the same value.
 */
#include "common/UsageReport.h"

#include <atomic>

namespace app {

namespace {
std::atomic<UsageReport::Sink> g_sink{nullptr};
}

void UsageReport::Install(Sink sink) noexcept { g_sink.store(sink); }

void UsageReport::SignIn(SignInActivity activity, const std::optional<std::string>& text) noexcept {
  if (auto sink = g_sink.load()) sink(activity, text);
}

}  // namespace app
