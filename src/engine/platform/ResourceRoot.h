#pragma once
// Where the player's resources folder (shaders, localization tables, initial databases, samples)
// is, looked up in order:
//   1. $MORVEL_RESOURCES_DIR;
//   2. <folder of the executable>/../share/morvel-player (an installed player);
//   3. the source tree's resources/, only for an executable inside its own build tree.
// A folder counts when it holds every file of kRequiredFiles, so a stale or empty folder is passed
// over rather than failing later on a missing table.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine::ResourceRoot {

inline constexpr const char* kEnvironmentVariable = "MORVEL_RESOURCES_DIR";
inline constexpr const char* kInstalledFolder = "share/morvel-player";
inline const std::vector<std::string> kRequiredFiles = {"localization/en.json", "db/ExperienceDb.sqlite3",
                                                        "db/TelemetryDb.sqlite3"};

struct Candidate {
  std::string origin;  // said in the log and in the failure message
  std::filesystem::path folder;
  bool fromEnvironment = false;
};

struct Development {
  std::filesystem::path sourceResources;  // <source tree>/resources
  std::filesystem::path buildTree;        // the build folder the executable was made in
};

// The folders to try, in order. environmentValue may be null or empty (not set).
std::vector<Candidate> Candidates(const char* environmentValue, const std::filesystem::path& executable,
                                  const std::optional<Development>& development);

bool Holds(const std::filesystem::path& folder);

struct Lookup {
  std::optional<Candidate> found;
  std::vector<Candidate> tried;  // every candidate looked at, the found one last
  // Why nothing was found, naming each folder tried and how to mend it.
  std::string FailureMessage() const;
};
Lookup Find(const std::vector<Candidate>& candidates);

// The running executable (/proc/self/exe), or argv0 made absolute when that cannot be read.
std::filesystem::path CurrentExecutable(const char* argv0);

// The start of a run: looks the folder up for this executable and the environment, logs the one
// used and points engine::Resources at it. When none holds them, prints the failure message to
// stderr and returns false.
bool Select(const char* argv0, const std::optional<Development>& development);

}  // namespace engine::ResourceRoot
