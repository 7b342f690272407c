// Whole-file writes: a write that fails part-way (here the file size limit cuts it) leaves the
// earlier content whole and no temporary file beside it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "content/StorageFixture.h"
#include "content/storage/AtomicFile.h"
#include "content/storage/StorageHelper.h"

namespace {

using namespace content;
namespace fs = std::filesystem;

// Caps the size of any file this process writes; the write past it fails with EFBIG instead of
// killing the process (SIGXFSZ ignored). Restored on destruction.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

TEST(AtomicFileTest, AWriteCutPartWayLeavesTheEarlierContentWhole) {
  const fs::path dir = content_test::MakeTempDir("atomic");
  const fs::path file = dir / "doc.json";
  const std::string first(10000, 'a');
  const std::string second(64000, 'b');
  struct Case {
    const char* name;
    void (*write)(const fs::path&, const std::string&);
  };
  const Case cases[] = {
      {"replace", [](const fs::path& p, const std::string& t) { AtomicFile::WriteAllText(p, t); }},
      {"bytes", [](const fs::path& p, const std::string& t) {
         AtomicFile::WriteAllBytes(p, std::span(reinterpret_cast<const std::uint8_t*>(t.data()), t.size()));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AtomicFile::WriteAllText(file, first);
    {
      FileSizeLimit limit(16384);
      try {
        c.write(file, second);
        ADD_FAILURE() << "a write past the size limit went through";
      } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.code(), std::errc::file_too_large) << e.what();
      }
    }
    EXPECT_EQ(AtomicFile::ReadAllText(file), first);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"doc.json"});
    // With the limit gone the same write succeeds.
    c.write(file, second);
    EXPECT_EQ(AtomicFile::ReadAllText(file), second);
  }
  fs::remove_all(dir);
}

class StaleTemporariesTest : public content_test::DataFolderFixture {};

TEST_F(StaleTemporariesTest, TemporariesOfAStoppedRunAreRemovedAtStart) {
  // A process id that is gone: a child that has exited.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child), alive = std::to_string(::getpid());
  const std::vector<fs::path> stale = {root / (".TelemetryDb.sqlite3.tmp-" + dead + "-3"),
                                       root / ("settings.json.tmp." + dead),
                                       root / "Experiences" / "e_en" / (".experienceEssentials.json.tmp-" + dead + "-0")};
  const std::vector<fs::path> kept = {root / ("settings.json.tmp." + alive), root / "notes.tmp.txt",
                                      root / "Experiences" / "e_en" / "experienceEssentials.json"};
  for (const auto& p : stale) content_test::WriteFile(p, "proxy password");
  for (const auto& p : kept) content_test::WriteFile(p, "keep");
  EXPECT_EQ(content::StorageHelper::RemoveStaleTemporaries(), 3);
  for (const auto& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
}

}  // namespace
