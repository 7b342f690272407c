// A player process killed with SIGKILL at random moments of an experience download, then
// started again: the next download completes, every stored file is whole, and no file is
// taken as present that is not.
//
// The test runs this executable again as the player (MORVEL_DOWNLOAD_CHILD set to the fake
// service's address): a global test environment then downloads the experience and exits with
// 0 when it completed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "content/StorageFixture.h"
#include "content/download/DownloadFixture.h"
#include "content/download/ExperienceDownloader.h"
#include "content/storage/StorageHelper.h"
#include "model/ExperienceEssentials.h"
#include "support/ChildProcess.h"

namespace {

using content_test::ImagePath;
using download_test::Experience;
using testing_support::FakeWebService;
namespace fs = std::filesystem;
namespace SH = content::StorageHelper;

constexpr const char* kId = "killexp";

Experience TheExperience() {
  Experience e;
  e.id = kId;
  e.loadingScreen = "loading";
  e.media.push_back({"Pic360", "loading", FakeWebService::MakeContent(70000, 1)});
  e.media.push_back({"Pic360", "sky", FakeWebService::MakeContent(150000, 2)});
  for (int i = 0; i < 24; ++i)
    e.media.push_back({i % 3 == 0 ? "Sound" : "Pic2D", "m" + std::to_string(i), FakeWebService::MakeContent(50000 + i * 997, 10 + i)});
  e.media.push_back({"Video2D", "clip", FakeWebService::MakeContent(200000, 3)});
  e.media.push_back({"Slideshow", "deck", FakeWebService::MakeContent(30000, 4), "h1", 3});
  return e;
}

[[noreturn]] void RunChild(const std::string& base) {
  int code = 2;
  {
    engine::Engine eng;
    app::PlayerSettings::SetEndpoints({base, "https://dev.invalid", "https://shadow.invalid", "https://local.invalid"});
    auto s = app::PlayerSettings::Defaults();
    s.set_Host(base);
    app::Config::set_settings(s);
    auto db = std::make_shared<content::Databases>(ImagePath("TelemetryDb.sqlite3"), ImagePath("ExperienceDb.sqlite3"),
                                                   SH::Root());
    db->InitializeSQLite();
    content::ExperienceDownloaderHelper::SetAvailableSpaceSource([] { return std::int64_t{0}; });
    content::ExperienceDownloader d(content::ExperienceMetadataDownloadStrategy::ForceUpdate,
                                    content::ExperienceMediaDownloadStrategy::UsedMedia, kId, "", nullptr);
    auto t = d.DownloadExperienceAsync();
    testing_support::StepUntilReal(eng, [&] { return d.IsFinished(); }, std::chrono::seconds(30));
    code = d.Status() == content::ExperienceDownloadStatus::Completed ? 0 : 1;
  }
  std::fflush(nullptr);
  ::_exit(code);
}

class ChildEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (const char* base = std::getenv("MORVEL_DOWNLOAD_CHILD")) RunChild(base);
  }
};
[[maybe_unused]] testing::Environment* const g_child = testing::AddGlobalTestEnvironment(new ChildEnvironment);

class DownloadKillTest : public content_test::DataFolderFixture {
 protected:
  pid_t StartPlayer() {
    return testing_support::SpawnSelf("MORVEL_DOWNLOAD_CHILD=" + web.base(), "DownloadKillTest.*");
  }

  // The expected bytes of every media id (slides under their slide ids).
  std::map<std::string, std::string> Expected(const Experience& e) {
    std::map<std::string, std::string> out;
    for (const auto& m : e.media) {
      if (m.slides) {
        for (int i = 0; i < m.slides; ++i) out[m.name + "-" + std::to_string(i)] = m.content;
      } else {
        out[m.name] = m.content;
      }
    }
    return out;
  }

  // What a new download would take as present must be whole; the number of files it would
  // fetch (none known without a stored document).
  size_t ExpectPresentFilesWhole(const std::map<std::string, std::string>& expected) {
    size_t toFetch = std::string::npos;
    auto db = std::make_shared<content::Databases>(ImagePath("TelemetryDb.sqlite3"), ImagePath("ExperienceDb.sqlite3"), root);
    db->InitializeSQLite();
    auto read = SH::ReadExperienceDataAsync(kId, "", false);
    EXPECT_TRUE(WaitFor([&] { return read.IsCompleted(); }));
    auto doc = read.Result();
    if (doc) {
      content::ExperienceDownloaderHelper helper(kId, "");
      helper.ExpData = doc;
      auto paths = helper.ComputeFilesToDownloadAndPathMapping(
          model::Metadata::GetReachableScenes(doc->Experience.get(), false));
      toFetch = helper.FilesToDownload.size();
      for (const auto& [id, path] : paths) {
        if (helper.FilesToDownload.Contains(id)) continue;
        if (id == "deck") continue;
        EXPECT_TRUE(expected.count(id)) << id;
        if (!expected.count(id)) continue;
        EXPECT_EQ(content_test::ReadFile(path), expected.at(id)) << id << " is taken as present but is not whole";
      }
    }
    db.reset();
    content::Databases::Reset();
    return toFetch;
  }

  int RunToEnd() {
    pid_t pid = StartPlayer();
    if (pid <= 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  FakeWebService web;
};

TEST_F(DownloadKillTest, AKilledDownloadResumesWholeEveryTime) {
  const Experience e = TheExperience();
  e.Publish(web);
  web.SetMediaPieceDelay(1);
  const auto expected = Expected(e);
  std::mt19937 rng(20240101);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Start from nothing now and then, else from a device missing about half the media, so each
    // killed run has files to fetch.
    if (round % 5 == 0) {
      fs::remove_all(SH::ExperiencesDirectory());
    } else {
      std::vector<fs::path> media;
      for (const auto& entry : fs::recursive_directory_iterator(SH::ExperiencesDirectory()))
        if (entry.is_regular_file() && entry.path().filename().string().find("._") != std::string::npos)
          media.push_back(entry.path());
      for (const auto& p : media)
        if (rng() % 2) fs::remove(p);
    }
    web.ClearRequests();
    pid_t pid = StartPlayer();
    ASSERT_GT(pid, 0);
    // Killed somewhere between the document and the last file.
    web.WaitForRequests("/api/Experience/GetExperienceData", 1, std::chrono::seconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 40)(rng)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    ExpectPresentFilesWhole(expected);
    ASSERT_EQ(RunToEnd(), 0) << "the next download did not complete";

    EXPECT_EQ(ExpectPresentFilesWhole(expected), 0u);
    // Everything is on the device: nothing left to fetch, no partial file anywhere.
    for (const auto& entry : fs::recursive_directory_iterator(SH::ExperiencesDirectory()))
      EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  }
}

}  // namespace
