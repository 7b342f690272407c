// Whole-file writes: a write that fails part-way (here the file size limit cuts it) leaves the
// earlier content whole and no temporary file beside it.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "content/StorageFixture.h"
#include "content/storage/AtomicFile.h"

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

}  // namespace
