// A player process killed with SIGKILL at random moments of a package extraction, then started
// again: no killed run leaves an experience folder that is not whole, and the next start gives
// complete experiences.
//
// The test runs this executable again as the player (MORVEL_EXTRACT_CHILD set to the archive):
// a global test environment then extracts it into the data folder and exits with 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "content/StorageFixture.h"
#include "content/migration/DecompressAssetsFiles.h"
#include "content/migration/ZipFixture.h"
#include "content/storage/StorageHelper.h"
#include "support/ChildProcess.h"
#include "support/FakeWebService.h"

namespace {

namespace fs = std::filesystem;
namespace SH = content::StorageHelper;

[[noreturn]] void RunChild(const std::string& archive) {
  int code = 2;
  {
    engine::Engine eng;
    auto task = content::DecompressAssetsFiles::ExtractZipFileAsync(archive, SH::ExperiencesDirectory());
    testing_support::StepUntilReal(eng, [&] { return task.IsCompleted(); }, std::chrono::seconds(60));
    code = task.IsCompletedSuccessfully() ? 0 : 1;
  }
  std::fflush(nullptr);
  ::_exit(code);
}

class ChildEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (const char* archive = std::getenv("MORVEL_EXTRACT_CHILD")) RunChild(archive);
  }
};
[[maybe_unused]] testing::Environment* const g_child = testing::AddGlobalTestEnvironment(new ChildEnvironment);

class ExtractionKillTest : public content_test::DataFolderFixture {
 protected:
  void SetUp() override {
    DataFolderFixture::SetUp();
    archive = tmp / "packages" / "big.zip";
    std::vector<migration_test::Entry> entries;
    for (const char* folder : {"first_en", "second_en"}) {
      for (int i = 0; i < 24; ++i) {
        const std::string name = std::string(folder) + "/Pic2D/m" + std::to_string(i) + ".png";
        expected[name] = testing_support::FakeWebService::MakeContent(400000 + 1000 * i, static_cast<unsigned>(i + 1));
        entries.push_back({name, expected[name]});
      }
      const std::string doc = std::string(folder) + "/experienceEssentials.json";
      expected[doc] = "{\"experience\":{\"id\":\"" + std::string(folder) + "\"}}";
      entries.push_back({doc, expected[doc]});
    }
    migration_test::WriteZip(archive, entries);
  }
  pid_t Start() { return testing_support::SpawnSelf("MORVEL_EXTRACT_CHILD=" + archive.string(), "ExtractionKillTest.*"); }
  int RunToEnd() {
    const pid_t pid = Start();
    if (pid <= 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  // Each experience folder is absent or holds every file of the archive, whole. Returns the
  // number of folders present.
  int ExpectNoHalfExperience() {
    int present = 0;
    for (const char* folder : {"first_en", "second_en"}) {
      const fs::path dir = fs::path(SH::ExperiencesDirectory()) / folder;
      if (!fs::exists(dir)) continue;
      ++present;
      for (const auto& [name, content] : expected) {
        if (name.rfind(folder, 0) != 0) continue;
        const fs::path file = fs::path(SH::ExperiencesDirectory()) / name;
        EXPECT_TRUE(fs::exists(file)) << name << " is missing from a folder that looks stored";
        if (fs::exists(file)) {
          EXPECT_TRUE(content_test::ReadFile(file) == content) << name << " is not whole";
        }
      }
    }
    return present;
  }
  fs::path archive;
  std::map<std::string, std::string> expected;
};

TEST_F(ExtractionKillTest, AKilledExtractionNeverLeavesAHalfExperienceAndTheNextStartCompletes) {
  // How long one whole extraction takes here, start-up included.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunToEnd(), 0);
  const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(ExpectNoHalfExperience(), 2);

  std::mt19937 rng(20261227);
  int interrupted = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all(SH::ExperiencesDirectory());
    fs::remove(fs::path(SH::Root()) / content::DecompressAssetsFiles::StampFileName);
    // Now and then one experience is there already and only the other is missing.
    if (round % 3 == 1) {
      for (const auto& [name, content] : expected)
        if (name.rfind("first_en", 0) == 0) content_test::WriteFile(fs::path(SH::ExperiencesDirectory()) / name, content);
    }
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<long>(0, std::max<long>(1, whole.count()))(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) ++interrupted;

    ExpectNoHalfExperience();
    ASSERT_EQ(RunToEnd(), 0) << "the next start did not complete the extraction";
    EXPECT_EQ(ExpectNoHalfExperience(), 2);
    EXPECT_FALSE(fs::exists(fs::path(SH::Root()) / content::DecompressAssetsFiles::StagingFolderName));
  }
  EXPECT_GT(interrupted, 0) << "no run was killed before its end";
}

}  // namespace
