/*
 * Picks the resources folder at startup. Select gathers the environment value and the executable's
 * path, Candidates turns them into an ordered list, and Find stops at the first folder that Holds
 * accepts. The resulting Lookup feeds both the log lines and the failure message, and the root is
 * set on success alone.
 */
#include "engine/platform/ResourceRoot.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"

namespace engine::ResourceRoot {

namespace fs = std::filesystem;

namespace {

// Inside means below it once symbolic links are resolved: an installed copy never reads the
// source tree, even when the build folder still exists.
bool IsInside(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  // The weak form accepts a path whose last parts do not exist. An error counts as not inside,
  // which leaves the source tree out.
  const fs::path f = fs::weakly_canonical(file, ec);
  if (ec) return false;
  const fs::path d = fs::weakly_canonical(folder, ec);
  if (ec || d.empty()) return false;
  auto fi = f.begin();
  for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
    if (di->empty()) continue;  // a trailing separator
    // Whole path components are compared, not text, so /a/build2/app is not inside /a/build.
    if (fi == f.end() || *fi != *di) return false;
  }
  // Something must remain after the folder's own components: a folder is not inside itself.
  return fi != f.end();
}

}  // namespace

std::vector<Candidate> Candidates(const char* environmentValue, const fs::path& executable,
                                  const std::optional<Development>& development) {
  std::vector<Candidate> out;
  if (environmentValue && *environmentValue) {
    std::error_code ec;
    // A relative value is taken from the current directory: "res" while in /work becomes
    // /work/res.
    fs::path p = fs::absolute(environmentValue, ec);
    out.push_back({std::string("$") + kEnvironmentVariable, ec ? fs::path(environmentValue) : p.lexically_normal(), true});
  }
  // For /usr/bin/app this gives /usr/bin/../share/morvel-player, normalized to
  // /usr/share/morvel-player.
  if (!executable.empty())
    out.push_back({"beside the executable", (executable.parent_path() / ".." / kInstalledFolder).lexically_normal()});
  if (development && !development->sourceResources.empty() && IsInside(executable, development->buildTree))
    out.push_back({"the source tree, development build", development->sourceResources.lexically_normal()});
  return out;
}

bool Holds(const fs::path& folder) {
  // The error code is not looked at: a file that cannot be examined counts as missing.
  std::error_code ec;
  for (const auto& f : kRequiredFiles)
    if (!fs::is_regular_file(folder / f, ec)) return false;
  return true;
}

Lookup Find(const std::vector<Candidate>& candidates) {
  Lookup result;
  for (const auto& c : candidates) {
    // Recorded before the test, so a found candidate is the last entry of tried; Select relies on
    // that.
    result.tried.push_back(c);
    if (Holds(c.folder)) {
      result.found = c;
      break;
    }
  }
  return result;
}

std::string Lookup::FailureMessage() const {
  std::string files;
  for (const auto& f : kRequiredFiles) files += (files.empty() ? "" : ", ") + f;
  std::string m = "cannot find the resources folder (one holding " + files + "). Looked in:\n";
  bool environment = false;
  for (const auto& c : tried) {
    m += "  " + c.folder.string() + " (" + c.origin + ")\n";
    environment = environment || c.fromEnvironment;
  }
  if (!environment) m += std::string("  $") + kEnvironmentVariable + " is not set\n";
  m += std::string("Set ") + kEnvironmentVariable + " to the folder of the resources, or reinstall the player.";
  return m;
}

fs::path CurrentExecutable(const char* argv0) {
  std::error_code ec;
  // The kernel's link names the binary itself, even when it was started through a symbolic link or
  // a PATH search.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !self.empty()) return self;
  if (argv0 && *argv0) {
    fs::path p = fs::absolute(argv0, ec);
    if (!ec) return p;
  }
  return {};
}

bool Select(const char* argv0, const std::optional<Development>& development) {
  const Lookup lookup = Find(Candidates(std::getenv(kEnvironmentVariable), CurrentExecutable(argv0), development));
  // Only a folder the user named is worth a warning when it is passed over.
  for (size_t i = 0; i + (lookup.found ? 1 : 0) < lookup.tried.size(); ++i) {
    // A found folder is last in tried and is left out here: with three tried, i runs over 0 and 1
    // after a hit, and over 0 to 2 without one.
    const Candidate& c = lookup.tried[i];
    if (c.fromEnvironment)
      Log::Warning("Resources: {} ({}) does not hold them", c.folder.string(), c.origin);
    else
      Log::Info("Resources: not in {} ({})", c.folder.string(), c.origin);
  }
  if (!lookup.found) {
    std::fprintf(stderr, "morvel-player: %s\n", lookup.FailureMessage().c_str());
    return false;
  }
  Log::Info("Resources: {} ({})", lookup.found->folder.string(), lookup.found->origin);
  Resources::SetRoot(lookup.found->folder);
  return true;
}

}  // namespace engine::ResourceRoot
