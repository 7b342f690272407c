// The resources folder lookup: order of the candidates, what counts as a resources folder, and the
// failure message naming every folder tried.
#include "engine/platform/ResourceRoot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"

namespace {

namespace fs = std::filesystem;
using namespace engine::ResourceRoot;

// Each test works in one scratch folder named after the process. Most executable paths in the
// tests are never created, since Candidates can work from the path alone.
class ResourceRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("morvel-resource-root-" + std::to_string(::getpid()));
    // An earlier run that was cut short may have had the same process id, so leftovers are cleared
    // before the folder is made.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // A folder holding the given files (each with some text).
  fs::path Folder(const std::string& name, const std::vector<std::string>& files) {
    fs::path f = dir / name;
    fs::create_directories(f);
    for (const auto& file : files) {
      // A listed name may contain folders, such as "localization/en.json", so its parent is
      // created first.
      fs::create_directories((f / file).parent_path());
      std::ofstream(f / file) << "x";
    }
    return f;
  }
  // Built from the code's own list of required files, so a file added to that list needs no change
  // here.
  fs::path Complete(const std::string& name) { return Folder(name, kRequiredFiles); }

  static std::vector<std::string> Origins(const std::vector<Candidate>& c) {
    std::vector<std::string> out;
    for (const auto& x : c) out.push_back(x.origin);
    return out;
  }

  fs::path dir;
};

TEST_F(ResourceRootTest, CandidatesInOrderOfPrecedence) {
  const fs::path build = dir / "build";
  // The first path is the source tree's resources, offered only when the executable lies inside
  // the second, the build folder.
  const Development dev{dir / "src" / "resources", build};
  struct Case {
    const char* name;
    const char* environment;
    fs::path executable;
    std::vector<std::string> origins;
  };
  const std::string env = std::string("$") + kEnvironmentVariable;
  const std::vector<Case> cases = {
      {"installed, no environment", nullptr, dir / "usr" / "bin" / "morvel-player", {"beside the executable"}},
      {"empty environment counts as not set", "", dir / "usr" / "bin" / "morvel-player", {"beside the executable"}},
      {"environment first", "/opt/res", dir / "usr" / "bin" / "morvel-player", {env, "beside the executable"}},
      {"build tree adds the source tree", nullptr, build / "src" / "morvel-player",
       {"beside the executable", "the source tree, development build"}},
      {"all three", "/opt/res", build / "src" / "morvel-player",
       {env, "beside the executable", "the source tree, development build"}},
      // A sibling whose name starts like the build folder is not inside it.
      {"look-alike folder", nullptr, dir / "build-copy" / "morvel-player", {"beside the executable"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Origins(Candidates(c.environment, c.executable, dev)), c.origins);
  }
}

TEST_F(ResourceRootTest, CandidateFolders) {
  const auto c = Candidates("relative/res", dir / "usr" / "bin" / "morvel-player",
                            Development{dir / "src" / "resources", dir / "build"});
  // A development tree is given, but the executable lies outside its build folder, so only the
  // environment's folder and the one beside the executable remain.
  ASSERT_EQ(c.size(), 2u);
  // A relative environment value is taken from the working folder.
  EXPECT_EQ(c[0].folder, (fs::current_path() / "relative" / "res").lexically_normal());
  EXPECT_TRUE(c[0].fromEnvironment);
  // The folder is found by going up from bin to its parent and into share: usr/bin/morvel-player
  // leads to usr/share/morvel-player.
  EXPECT_EQ(c[1].folder, dir / "usr" / "share" / "morvel-player");
  EXPECT_FALSE(c[1].fromEnvironment);
  // No development tree given: never the source tree.
  EXPECT_EQ(Candidates(nullptr, dir / "build" / "src" / "morvel-player", std::nullopt).size(), 1u);
}

TEST_F(ResourceRootTest, ExecutableReachedThroughALinkIntoTheBuildTree) {
  // Folder returns "build/src", so its parent is the build folder itself.
  const fs::path build = Folder("build/src", {}).parent_path();
  std::ofstream(build / "src" / "morvel-player") << "x";
  fs::create_directories(dir / "bin");
  // The link lies in "bin", outside the build tree, and only its target is inside. The source tree
  // is offered only if the link is resolved before the path is compared.
  fs::create_symlink(build / "src" / "morvel-player", dir / "bin" / "morvel-player");
  const auto c = Candidates(nullptr, dir / "bin" / "morvel-player", Development{dir / "src-resources", build});
  EXPECT_EQ(Origins(c), (std::vector<std::string>{"beside the executable", "the source tree, development build"}));
}

TEST_F(ResourceRootTest, HoldsOnlyWithEveryRequiredFile) {
  EXPECT_TRUE(Holds(Complete("complete")));
  EXPECT_FALSE(Holds(dir / "absent"));
  EXPECT_FALSE(Holds(Folder("empty", {})));
  // Each round leaves out one required file and keeps the others, so dropping the check for a
  // single file would be noticed. The index in the folder name keeps files from earlier rounds
  // out.
  for (size_t missing = 0; missing < kRequiredFiles.size(); ++missing) {
    std::vector<std::string> files = kRequiredFiles;
    files.erase(files.begin() + static_cast<long>(missing));
    EXPECT_FALSE(Holds(Folder("without-" + std::to_string(missing), files))) << kRequiredFiles[missing];
  }
  // A folder where a file is expected does not count.
  fs::path odd = Folder("odd", {});
  // Every required name exists here, but as a folder, so a check for mere existence would wrongly
  // pass.
  for (const auto& f : kRequiredFiles) fs::create_directories(odd / f);
  EXPECT_FALSE(Holds(odd));
}

TEST_F(ResourceRootTest, FindTakesTheFirstFolderThatHoldsThem) {
  const fs::path empty = Folder("empty", {});
  const fs::path first = Complete("first");
  const fs::path second = Complete("second");
  const auto lookup = Find({{"a", empty}, {"b", first}, {"c", second}});
  ASSERT_TRUE(lookup.found);
  EXPECT_EQ(lookup.found->folder, first);
  // The list holds the empty folder and the one that matched. The third is complete as well but is
  // never looked at.
  EXPECT_EQ(lookup.tried.size(), 2u);  // stops at the first
}

TEST_F(ResourceRootTest, FailureNamesEveryFolderTriedAndTheRemedy) {
  const auto without = Find({{"beside the executable", dir / "share" / "morvel-player"}});
  EXPECT_FALSE(without.found);
  const std::string m = without.FailureMessage();
  EXPECT_NE(m.find((dir / "share" / "morvel-player").string() + " (beside the executable)"), std::string::npos) << m;
  EXPECT_NE(m.find("MORVEL_RESOURCES_DIR is not set"), std::string::npos) << m;
  EXPECT_NE(m.find("localization/en.json"), std::string::npos) << m;
  EXPECT_NE(m.find("Set MORVEL_RESOURCES_DIR"), std::string::npos) << m;

  // Neither folder exists, so the lookup fails again, this time with the variable set. The message
  // must then name its folder and drop the "is not set" part.
  const auto named = Find(Candidates((dir / "mine").c_str(), dir / "bin" / "morvel-player", std::nullopt));
  const std::string n = named.FailureMessage();
  EXPECT_NE(n.find((dir / "mine").string() + " ($MORVEL_RESOURCES_DIR)"), std::string::npos) << n;
  EXPECT_EQ(n.find("is not set"), std::string::npos) << n;

  // With no candidates the lookup simply finds nothing.
  EXPECT_FALSE(Find({}).found);
}

TEST_F(ResourceRootTest, SelectPointsTheResourcesAtTheFolderFoundAndSaysWhich) {
  // The root and the environment variable belong to the whole process, so both are remembered here
  // and restored at the end.
  const fs::path previousRoot = engine::Resources::Root();
  const char* previousEnv = std::getenv(kEnvironmentVariable);
  // The value is copied because the pointer from getenv may no longer be valid after the setenv
  // calls below.
  const std::string saved = previousEnv ? previousEnv : "";
  const fs::path named = Complete("named");
  {
    ::setenv(kEnvironmentVariable, named.c_str(), 1);
    engine::Log::Capture log;
    EXPECT_TRUE(Select(nullptr, std::nullopt));
    EXPECT_EQ(engine::Resources::Root(), named);
    EXPECT_TRUE(log.Contains("Resources: " + named.string() + " ($MORVEL_RESOURCES_DIR)"));
  }
  {
    // Named but empty: passed over with a warning; this test executable has no share/ beside it.
    ::setenv(kEnvironmentVariable, Folder("empty", {}).c_str(), 1);
    engine::Log::Capture log;
    EXPECT_FALSE(Select(nullptr, std::nullopt));
    EXPECT_EQ(log.Count(engine::Log::Level::Warning), 1u);
    // A failed Select leaves the root from the first block in place instead of clearing it.
    EXPECT_EQ(engine::Resources::Root(), named);  // left as it was
  }
  // The old pointer is used only to tell whether the variable was set; the value comes from the
  // copy. A variable that was not set is removed, not left empty.
  if (previousEnv) ::setenv(kEnvironmentVariable, saved.c_str(), 1);
  else ::unsetenv(kEnvironmentVariable);
  engine::Resources::SetRoot(previousRoot);
}

}  // namespace
