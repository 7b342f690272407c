// Whole experience downloads against the fake web service: the file tree, retries, failures,
// cancellation, offline and space refusals, hash changes, distributed links, padding, and the
// faults that used to leave a download pending or report it finished over a missing file.
#include <gtest/gtest.h>

#include "content/StorageFixture.h"
#include "content/download/DownloadFixture.h"
#include "content/storage/MediaHelper.h"
#include "devices/DeviceSettings.h"
#include "content/storage/ObfuscationHelper.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "identity/net/HttpClientWithProgress.h"
#include "model/ExperienceEssentials.h"

namespace {

using content::ExperienceDownloadStatus;
using download_test::Experience;
using download_test::Media;
using testing_support::FakeWebService;
namespace fs = std::filesystem;

// Ordinary media come from this address. Distributed experiences fetch theirs from "/cdn/"
// instead, so tests count requests here to prove either that nothing was fetched or that the other
// route was taken.
const char* kMediaPath = "/api/DownloadResource/GetResourceFromAzure";

// Tests pick entries by position, so the order matters: index 2 is "panel", 4 is "voice" and 6 is
// "chair". "photo two" has a space to exercise address escaping, and "deck" is a slideshow of
// three slides.
Experience Sample(size_t size = 20000) {
  Experience e;
  e.loadingScreen = "loading";
  e.media = {
      {"Pic360", "loading", FakeWebService::MakeContent(size, 1)},
      {"Pic360", "sky", FakeWebService::MakeContent(size * 3, 2)},
      {"Pic2D", "panel", FakeWebService::MakeContent(size, 3)},
      {"Pic2D", "photo two", FakeWebService::MakeContent(size, 4)},
      {"Sound", "voice", FakeWebService::MakeContent(size, 5)},
      {"Video2D", "clip", FakeWebService::MakeContent(size * 4, 6)},
      {"Object3D", "chair", FakeWebService::MakeContent(size, 7)},
      {"Slideshow", "deck", FakeWebService::MakeContent(size / 2, 8), "h1", 3},
  };
  return e;
}

class ExperienceDownloadTest : public download_test::DownloadFixture {
 protected:
  // Reads every media of the experience back through the storage helpers.
  void ExpectAllMediaStored(const Experience& e, const content::ExperienceDownloader& d) {
    // A failed ASSERT leaves only this helper, not the test that called it. It still guards the
    // dereference on the next line.
    ASSERT_TRUE(d.MediaLocalPaths());
    const auto& paths = *d.MediaLocalPaths();
    for (const auto& m : e.media) {
      if (m.slides) {
        // A slideshow has one path per slide, keyed by an id built from the name and a zero-based
        // index. Each slide is expected to hold the same content.
        for (int i = 0; i < m.slides; ++i) {
          auto id = content::MediaHelper::GetSlideMediaId(m.name, i);
          ASSERT_TRUE(paths.count(id)) << id;
          // Reading through the helper instead of a plain stream lets the same check serve padded
          // files, whose extra head must not appear in the result.
          auto bytes = content::ObfuscationHelper::ReadAllBytesFromFile(paths.at(id));
          EXPECT_EQ(std::string(bytes.begin(), bytes.end()), m.content) << id;
        }
        continue;
      }
      ASSERT_TRUE(paths.count(m.name)) << m.name;
      auto bytes = content::ObfuscationHelper::ReadAllBytesFromFile(paths.at(m.name));
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), m.content) << m.name;
    }
  }
  void ExpectNoPartialFiles() {
    // A transfer in progress is named after its final file plus ".part", such as
    // "panel._png.part", so finding that text anywhere in the tree means something was left
    // behind.
    for (const auto& [path, size] : Tree()) EXPECT_EQ(path.find(".part"), std::string::npos) << path;
  }
};

TEST_F(ExperienceDownloadTest, AWholeExperienceLandsInTheFileTree) {
  auto e = Sample();
  // A colour pair becomes a generated gradient picture. Its file name joins the two colours
  // directly, while its key in the path map puts a dash between them.
  e.voidWorldColours = {{"#999999", "#DCDCDC"}};
  e.Publish(web);
  // The row has to exist beforehand, since the end of the first download is checked by reading its
  // IsLocal flag.
  AddCatalogueRow(e.id);
  auto d = MakeDownloader(e.id);
  ASSERT_EQ(Run(*d), ExperienceDownloadStatus::Completed);
  ExpectAllMediaStored(e, *d);
  ExpectNoPartialFiles();
  EXPECT_TRUE(d->IsFileDownloaded("loading"));
  // A name that is not among the media counts as downloaded, so a true answer alone does not prove
  // that a file exists.
  EXPECT_TRUE(d->IsFileDownloaded("not-a-media"));
  const auto tree = Tree();
  EXPECT_TRUE(tree.count("exp1/experienceEssentials.json"));
  EXPECT_TRUE(tree.count("exp1/Pic360/sky._jpg"));
  EXPECT_TRUE(tree.count("exp1/Video2D/clip._mp4"));
  EXPECT_TRUE(tree.count("exp1/Slideshow/deck/slideCount"));
  // Slide files are numbered from zero, so "2" is the last of the three.
  EXPECT_TRUE(tree.count("exp1/Slideshow/deck/2._jpg"));
  EXPECT_TRUE(tree.count("exp1/Gradient/#999999#DCDCDC._png"));
  EXPECT_EQ(d->MediaLocalPaths()->count("#999999-#DCDCDC"), 1u);
  // Ordinary media and videos each stay within their manager's limit.
  auto& device = app::Config::DeviceSettings();
  // The fake service sees ordinary media and videos together, so only the sum of the two limits
  // can be checked here.
  EXPECT_LE(web.MaxConcurrentMedia(), device.ParallelDownloadFiles() + device.ParallelDownloadVideos());
  EXPECT_EQ(Events(content::DownloadEventType::Start).size(), 1u);
  ASSERT_EQ(Events(content::DownloadEventType::Success).size(), 1u);
  EXPECT_EQ(Events(content::DownloadEventType::Success)[0].workspaceId, "ws-1");
  // The helper's InstanceId is what ties the reported events to one download session.
  EXPECT_EQ(Events(content::DownloadEventType::Success)[0].downloadSessionId, d->Helper().InstanceId);
  // The catalogue now knows the experience is on the device.
  auto row = content::Queries::Shared().GetExpMetadataLang(e.id);
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->Languages[0].IsLocal);

  // A second download finds everything in place and fetches nothing.
  web.ClearRequests();
  // A new downloader has no memory of the first run, so it can only learn from the disk that the
  // files are there.
  auto again = MakeDownloader(e.id);
  EXPECT_EQ(Run(*again), ExperienceDownloadStatus::Completed);
  EXPECT_TRUE(web.RequestsTo(kMediaPath).empty());
  EXPECT_EQ(Events(content::DownloadEventType::AlreadyDownloaded).size(), 1u);
}

TEST_F(ExperienceDownloadTest, RetriesAreCountedAndAFileFailingForGoodFailsTheDownload) {
  auto e = Sample();
  e.Publish(web);
  // The first two requests fail and the third succeeds, which is reported as one success event
  // with numberRetry 2, not as two events.
  web.FailMedia("panel", 2);
  auto d = MakeDownloader(e.id);
  ASSERT_EQ(Run(*d), ExperienceDownloadStatus::Completed);
  auto retries = Events(content::DownloadEventType::FileRetrySuccess);
  ASSERT_EQ(retries.size(), 1u);
  EXPECT_EQ(retries[0].numberRetry, 2);
  EXPECT_NE(retries[0].filePath->find("GetResourceFromAzure"), std::string::npos);

  auto f = Sample();
  f.id = "exp2";
  f.Publish(web);
  // Four failures use up every attempt: the first request and three retries. Two failures, as
  // above, still leave room to succeed.
  web.FailMedia("voice", 4);
  auto bad = MakeDownloader(f.id);
  ASSERT_EQ(Run(*bad), ExperienceDownloadStatus::Error);
  ASSERT_TRUE(bad->Error());
  EXPECT_EQ(bad->Error()->Message, identity::Error::DownloadError().Message);
  // The counter goes by media name across experiences and was not reset, so the successful fetch
  // for exp1 is included.
  EXPECT_EQ(web.MediaRequests("voice"), 4 + 1);  // exp1 fetched it once
  const auto tree = Tree();
  EXPECT_FALSE(tree.count("exp2/Sound/voice._mp3"));
  ExpectNoPartialFiles();
  EXPECT_EQ(Events(content::DownloadEventType::FileRetryFailure).size(), 1u);
  EXPECT_EQ(Events(content::DownloadEventType::Failure).size(), 1u);
}

TEST_F(ExperienceDownloadTest, CancellingMidwayLeavesNoPartialFiles) {
  // Large media and delayed pieces keep transfers open long enough for the cancel to land in the
  // middle of them.
  auto e = Sample(400000);
  e.Publish(web);
  web.SetMediaPieceDelay(15);
  auto d = MakeDownloader(e.id);
  // Started without Run, which would drive the download to its end before the test could cancel
  // it.
  task = d->DownloadExperienceAsync();
  ASSERT_TRUE(StepUntilReal([&] { return web.RequestsTo(kMediaPath).size() >= 2; }));
  auto* holder = engine->scene().CreateObject("holder");
  auto* component = holder->AddComponent<engine::Component>();
  bool reset = false;
  component->StartCoroutine(d->CancelDownload([&] { reset = true; }));
  ASSERT_TRUE(StepUntilReal([&] { return reset; }));
  EXPECT_EQ(d->Status(), ExperienceDownloadStatus::Canceled);
  // Checked right after the callback fired, with no further frames, so the partial files must be
  // gone by the time the caller is told.
  ExpectNoPartialFiles();
  // Only whole files stay.
  for (const auto& [path, size] : Tree()) {
    // Stored media have "._" before the extension. This skips the document and the slide count,
    // whose sizes cannot be compared with any media.
    if (path.find("._") == std::string::npos) continue;
    for (const auto& m : e.media) {
      // Slides such as "deck/2._jpg" match no media name and are passed over as well.
      if (path.find("/" + m.name + "._") == std::string::npos) continue;
      EXPECT_EQ(size, m.content.size()) << path;
    }
  }
}

TEST_F(ExperienceDownloadTest, OfflineWithFilesToFetchStopsWithTheOfflineError) {
  auto e = Sample();
  e.Publish(web);
  // The stored document comes first, then the app goes offline.
  auto first = MakeDownloader(e.id);
  // Four failures keep "sky" off the disk while the document is stored, so the next run knows what
  // it lacks and has something to fetch.
  web.FailMedia("sky", 4);
  ASSERT_EQ(Run(*first), ExperienceDownloadStatus::Error);
  app::Config::UpdateSettings([](app::PlayerSettings& s) { s.OfflineMode = true; });
  web.ClearRequests();
  // This strategy can work from the stored document. The default one fails offline before it has
  // any document, so it would never reach the check for missing files.
  auto d = MakeDownloader(e.id, content::ExperienceMetadataDownloadStrategy::ExperienceMediaCheckOptionalUpdate);
  ASSERT_EQ(Run(*d), ExperienceDownloadStatus::Error);
  EXPECT_EQ(d->Error()->Message, identity::Error::OfflineError().Message);
  EXPECT_EQ(Events(content::DownloadEventType::LaunchingOfflineError).size(), 1u);
  EXPECT_TRUE(web.Requests().empty());
}

TEST_F(ExperienceDownloadTest, TooLittleFreeSpaceStopsBeforeAnyMediaRequest) {
  auto e = Sample(100000);
  e.Publish(web);
  // About 1 MB needed: 102,400 KiB of margin make 100,000 KiB too little, 0 unknown.
  content::ExperienceDownloaderHelper::SetAvailableSpaceSource([] { return std::int64_t{100000}; });
  auto d = MakeDownloader(e.id);
  ASSERT_EQ(Run(*d), ExperienceDownloadStatus::Error);
  EXPECT_EQ(d->Error()->Message, identity::Error::NoSpaceError().Message);
  EXPECT_TRUE(web.RequestsTo(kMediaPath).empty());
  EXPECT_EQ(Events(content::DownloadEventType::NoSpaceLeft).size(), 1u);
}

TEST_F(ExperienceDownloadTest, AForcedUpdateFetchesChangedMediaAgainAndCleansDroppedOnes) {
  auto e = Sample();
  e.Publish(web);
  auto d = MakeDownloader(e.id);
  ASSERT_EQ(Run(*d), ExperienceDownloadStatus::Completed);
  ASSERT_TRUE(fs::exists(d->MediaLocalPaths()->at("chair")));
  // Copied now because the path is needed after the update, when "chair" is no longer part of the
  // experience.
  const std::string chairPath = d->MediaLocalPaths()->at("chair");

  // Same size, new bytes and hash for "panel"; "chair" dropped.
  auto changed = e;
  // The length stays at the 20,000 bytes of the default sample, so a size comparison sees no
  // difference and only the new hash can trigger the fetch.
  changed.media[2].content = FakeWebService::MakeContent(20000, 99);
  changed.media[2].hash = "h2";
  // Index 6 is "chair". Erasing it last keeps the index used for "panel" valid.
  changed.media.erase(changed.media.begin() + 6);
  changed.Publish(web);
  web.ResetMediaCounters();
  auto update = MakeDownloader(e.id);
  ASSERT_EQ(Run(*update), ExperienceDownloadStatus::Completed);
  EXPECT_EQ(web.MediaRequests("panel"), 1);
  // "sky" kept its hash and its file, so a forced update does not mean that everything is fetched
  // again.
  EXPECT_EQ(web.MediaRequests("sky"), 0);
  ExpectAllMediaStored(changed, *update);
  EXPECT_FALSE(fs::exists(chairPath));
}

TEST_F(ExperienceDownloadTest, ADistributedExperienceUsesSignedLinksWithoutTheBearerToken) {
  auto e = Sample();
  e.distributed = true;
  e.Publish(web);
  // One failure forces a retry event, whose filePath is then checked for the signature.
  web.FailMedia("panel", 1);
  // A token must be available, or the check that the delivery requests carry no Authorization
  // header would pass for want of anything to send.
  content::DownloadManager::SetIdentitySource([] {
    return identity::TokenSource(
        [] { return engine::Task<std::optional<std::string>>::FromResult(std::string("user-token")); });
  });
  // Capturing has to start before the download, so that the log lines of the whole run are
  // searched for the signature.
  engine::Log::Capture log;
  auto d = MakeDownloader(e.id);
  ASSERT_EQ(Run(*d), ExperienceDownloadStatus::Completed);
  ExpectAllMediaStored(e, *d);
  auto links = web.RequestsTo("/api/resourceApi/GetAllDownloadDistributedLinks");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].Header("Authorization"), std::optional<std::string>("Bearer user-token"));
  EXPECT_TRUE(web.RequestsTo(kMediaPath).empty());
  size_t cdn = 0;
  // The rfind with position 0 tests for a prefix: only paths that begin with "/cdn/" are counted.
  for (const auto& r : web.Requests())
    if (r.path.rfind("/cdn/", 0) == 0) {
      ++cdn;
      EXPECT_FALSE(r.HasHeader("Authorization")) << r.target;
    }
  // A lower bound, because the failed request for "panel" and its retry are both counted.
  EXPECT_GE(cdn, e.media.size());
  // The signature never leaves the downloader.
  auto retries = Events(content::DownloadEventType::FileRetrySuccess);
  ASSERT_EQ(retries.size(), 1u);
  EXPECT_EQ(retries[0].filePath->find(FakeWebService::CdnSignature), std::string::npos) << *retries[0].filePath;
  for (const auto& l : log.lines()) EXPECT_EQ(l.text.find(FakeWebService::CdnSignature), std::string::npos) << l.text;
}

TEST_F(ExperienceDownloadTest, PaddedMediaCarryTheHeadAndReadBackEqual) {
  content::ObfuscationHelper::SetFeatureFlagCheck([] { return true; });
  auto e = Sample();
  e.Publish(web);
  AddCatalogueRow(e.id);
  auto d = MakeDownloader(e.id);
  ASSERT_EQ(Run(*d), ExperienceDownloadStatus::Completed);
  EXPECT_TRUE(content::ObfuscationHelper::CanObfuscateWithMediaDatabase(e.id));
  for (const auto& m : e.media) {
    // A slideshow is stored slide by slide under slide ids, so its own name is no key for the
    // lookup below.
    if (m.slides) continue;
    const auto& path = d->MediaLocalPaths()->at(m.name);
    // The head comes on top of the content: a 20,000-byte "panel" takes 20,000 plus
    // BlockOffsetSize bytes on disk.
    EXPECT_EQ(fs::file_size(path), m.content.size() + content::ObfuscationHelper::BlockOffsetSize) << m.name;
  }
  ExpectAllMediaStored(e, *d);
  // Padded files pass the size test: nothing is fetched again.
  web.ClearRequests();
  auto again = MakeDownloader(e.id);
  EXPECT_EQ(Run(*again), ExperienceDownloadStatus::Completed);
  EXPECT_TRUE(web.RequestsTo(kMediaPath).empty());
}

TEST_F(ExperienceDownloadTest, AnswersWithoutASizeAreJudgedByWhatArrived) {
  auto e = Sample();
  e.Publish(web);
  // Added after Publish, so the same bytes are now delivered without a stated size. The document
  // itself still lists these media.
  web.AddMedia(e.id, "Pic2D", "panel", e.media[2].content, FakeWebService::SizeMode::None);
  web.AddMedia(e.id, "Sound", "voice", e.media[4].content, FakeWebService::SizeMode::Chunked);
  auto d = MakeDownloader(e.id);
  ASSERT_EQ(Run(*d), ExperienceDownloadStatus::Completed);
  ExpectAllMediaStored(e, *d);
}

TEST_F(ExperienceDownloadTest, AWrongSizeIsDeletedAndFailsTheDownload) {
  auto e = Sample();
  e.Publish(web);
  web.AddMedia(e.id, "Pic2D", "panel", FakeWebService::MakeContent(5000, 3));  // the document says 20000
  auto d = MakeDownloader(e.id);
  ASSERT_EQ(Run(*d), ExperienceDownloadStatus::Error);
  EXPECT_FALSE(Tree().count("exp1/Pic2D/panel._png"));
  auto wrong = Events(content::DownloadEventType::IncorrectFileSize);
  ASSERT_EQ(wrong.size(), 1u);
  // Both sizes are cut down to whole KiB: 20000 / 1024 is 19.5 and gives 19, 5000 / 1024 is 4.9
  // and gives 4.
  EXPECT_EQ(wrong[0].expectedFileSizeInkb, 19);
  EXPECT_EQ(wrong[0].fileSizeInKb, 4);
}

TEST_F(ExperienceDownloadTest, DownloadsThatUsedToStayPendingSettle) {
  struct Case {
    const char* what;
    std::function<void(Experience&)> arrange;
  };
  const Case cases[] = {
      // The delivery links lack one resource: its address comes back empty.
      {"empty address",
       [this](Experience& e) {
         e.distributed = true;
         e.Publish(web);
         // Only this copy of the document lists "unlisted". The links are served for what was
         // published before, so the downloader knows of a resource that has no address.
         auto doc = e;
         doc.media.push_back({"Pic2D", "unlisted", "x"});
         web.AddExperienceDocument(e.id, "", doc.Json());
       }},
      // The request for the delivery links fails after the status became Pending.
      {"exception after Pending",
       [this](Experience& e) {
         e.distributed = true;
         e.Publish(web);
         web.SetFault("/api/resourceApi/GetAllDownloadDistributedLinks", {.status = 500});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Faults stay on the service until cleared, so each case starts from a clean slate.
    web.ClearFaults();
    auto e = Sample();
    // Both descriptions begin with "e", hence the look at the second letter: "em" gives
    // "pending-a" and "ex" gives "pending-b". Separate ids keep the files of the first case from
    // serving the second.
    e.id = std::string("pending-") + (c.what[0] == 'e' && c.what[1] == 'm' ? "a" : "b");
    c.arrange(e);
    auto d = MakeDownloader(e.id);
    EXPECT_EQ(Run(*d, 10), ExperienceDownloadStatus::Error);
    EXPECT_TRUE(d->Error());
  }
}

TEST_F(ExperienceDownloadTest, ACancelDuringTheDocumentStepIsFinal) {
  auto e = Sample();
  e.Publish(web);
  // The delay holds the download in its document step, so the cancel arrives before any media work
  // has begun.
  web.SetFault("/api/Experience/GetExperienceData", {.delayMs = 200});
  auto d = MakeDownloader(e.id);
  task = d->DownloadExperienceAsync();
  Step();
  EXPECT_EQ(d->Status(), ExperienceDownloadStatus::Initializing);
  auto* holder = engine->scene().CreateObject("holder");
  auto* component = holder->AddComponent<engine::Component>();
  bool reset = false;
  component->StartCoroutine(d->CancelDownload([&] { reset = true; }));
  // Waiting for the task as well as the callback lets the late document answer be handled first.
  // Only then does the status show that nothing overwrote Canceled.
  ASSERT_TRUE(StepUntilReal([&] { return reset && task.IsCompleted(); }));
  EXPECT_EQ(d->Status(), ExperienceDownloadStatus::Canceled);
  EXPECT_TRUE(web.RequestsTo(kMediaPath).empty());
}

TEST_F(ExperienceDownloadTest, AnUnusableMediaNameFailsThatFileOnly) {
  auto e = Sample();
  // This name is refused before a request is made. The next one is a valid file name whose "%" has
  // to be escaped in the address.
  e.media.push_back({"Pic2D", "../escape", "bad"});
  e.media.push_back({"Pic2D", "100%", FakeWebService::MakeContent(3000, 9)});
  e.Publish(web);
  auto d = MakeDownloader(e.id);
  // One refused file is enough to end the whole download in Error, though the others are still
  // fetched and kept.
  ASSERT_EQ(Run(*d), ExperienceDownloadStatus::Error);
  // Every other file arrived, "%" included; nothing was written outside the experience.
  EXPECT_TRUE(Tree().count("exp1/Pic2D/100%._png"));
  EXPECT_TRUE(Tree().count("exp1/Pic360/sky._jpg"));
  EXPECT_EQ(web.MediaRequests("../escape"), 0);
  // From the Pic2D folder, "../escape" would resolve to this path, one level up.
  EXPECT_FALSE(fs::exists(fs::path(content::StorageHelper::ExperiencesDirectory()) / "exp1" / "escape._png"));
  for (const auto& r : web.RequestsTo(kMediaPath)) {
    if (r.query.find("100") == std::string::npos) continue;
    // "%" itself is escaped as "%25", so "100%" must be sent as "100%25".
    EXPECT_NE(r.query.find("name=100%25"), std::string::npos) << r.query;
  }
}

TEST_F(ExperienceDownloadTest, StalePartialFilesAreSweptAndNeverCounted) {
  auto e = Sample();
  e.Publish(web);
  const fs::path folder = content::StorageHelper::GetExperienceDirectory(e.id, "");
  // The leftover is larger than the 20,000-byte "panel" it belongs to, so counting it would be
  // noticed in the size on disk.
  content_test::WriteFile(folder / "Pic2D" / "panel._png.part", std::string(50000, 'x'));
  EXPECT_EQ(content::StorageHelper::GetExperienceFileSizeOnDisk(e.id, ""), 0);
  auto d = MakeDownloader(e.id);
  ASSERT_EQ(Run(*d), ExperienceDownloadStatus::Completed);
  EXPECT_FALSE(fs::exists(folder / "Pic2D" / "panel._png.part"));
}

TEST_F(ExperienceDownloadTest, TheClassroomAddressEscapesNamesLikeEveryOtherAddress) {
  auto e = Sample();
  e.Publish(web);
  app::Config::UpdateSettings([&](app::PlayerSettings& s) { s.set_Host(web.base() + "/"); });
  // The host set above is what switches to the classroom context. Without this check the test
  // could pass on the ordinary address and prove nothing.
  ASSERT_TRUE(app::Config::settings()->IsClassroomContext());
  auto d = MakeDownloader(e.id);
  ASSERT_EQ(Run(*d), ExperienceDownloadStatus::Completed);
  ExpectAllMediaStored(e, *d);
  bool sawSpace = false;
  for (const auto& r : web.Requests())
    if (r.target.find("photo") != std::string::npos) {
      sawSpace = true;
      EXPECT_NE(r.target.find("photo%20two"), std::string::npos) << r.target;
    }
  // Guards against a loop that matched no request and therefore checked nothing.
  EXPECT_TRUE(sawSpace);
}

TEST_F(ExperienceDownloadTest, TheOptionalUpdateAsksOnlyWhenTheServerCopyChanged) {
  auto e = Sample();
  e.Publish(web);
  auto first = MakeDownloader(e.id);
  ASSERT_EQ(Run(*first), ExperienceDownloadStatus::Completed);

  int asked = 0;
  bool answer = false;
  // The lambda reads `answer` by reference, so changing the variable between runs changes the
  // reply without setting the question again.
  content::ExperienceDownloader::SetVersionQuestion([&] {
    ++asked;
    return engine::Task<bool>::FromResult(answer);
  });
  // Unchanged: no question.
  auto same = MakeDownloader(e.id, content::ExperienceMetadataDownloadStrategy::ExperienceMediaCheckOptionalUpdate);
  ASSERT_EQ(Run(*same), ExperienceDownloadStatus::Completed);
  EXPECT_EQ(asked, 0);

  auto changed = e;
  changed.changedDate = "2024-02-01T10:00:00Z";
  changed.media[2].content = FakeWebService::MakeContent(20000, 42);
  changed.media[2].hash = "h9";
  changed.Publish(web);
  // No must come before yes. Declining keeps the stored copy, so the second round still finds a
  // difference and asks again; accepting first would store the new copy and leave nothing to ask
  // about.
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    answer = yes;
    web.ResetMediaCounters();
    auto d = MakeDownloader(e.id, content::ExperienceMetadataDownloadStrategy::ExperienceMediaCheckOptionalUpdate);
    ASSERT_EQ(Run(*d), ExperienceDownloadStatus::Completed);
    EXPECT_EQ(d->DownloadedExperienceMetadata()->Experience->ChangedDate.Year(), 2024);
    EXPECT_EQ(web.MediaRequests("panel"), yes ? 1 : 0);
    // After a refusal the old bytes must still be complete on disk, not a mix of the two copies.
    ExpectAllMediaStored(yes ? changed : e, *d);
  }
  EXPECT_EQ(asked, 2);

  // With updates off the stored copy is used without asking the server.
  app::Config::UpdateSettings([](app::PlayerSettings& s) { s.CheckForUpdate = false; });
  web.ClearRequests();
  auto quiet = MakeDownloader(e.id, content::ExperienceMetadataDownloadStrategy::ExperienceMediaCheckOptionalUpdate);
  ASSERT_EQ(Run(*quiet), ExperienceDownloadStatus::Completed);
  EXPECT_TRUE(web.RequestsTo("/api/Experience/GetExperienceData").empty());
}

TEST_F(ExperienceDownloadTest, AForcedUpdateOfflineFailsAtOnce) {
  app::Config::UpdateSettings([](app::PlayerSettings& s) { s.OfflineMode = true; });
  auto d = MakeDownloader("exp1");
  ASSERT_EQ(Run(*d), ExperienceDownloadStatus::Error);
  EXPECT_EQ(d->Error()->Message, identity::Error::OfflineError().Message);
  // Nothing was fetched or read, so unlike in the other failures there is no document to look at.
  EXPECT_EQ(d->DownloadedExperienceMetadata(), nullptr);
  EXPECT_TRUE(web.Requests().empty());
}

TEST_F(ExperienceDownloadTest, TheLanguageIsAskedForOutsideTheClassroom) {
  auto e = Sample();
  e.Publish(web);
  // The space in the language shows that it is escaped in the query, as "fr%20CA".
  content::ExperienceDownloaderHelper helper(e.id, "fr CA");
  auto t = helper.DownloadExperienceEssentials(std::nullopt);
  ASSERT_TRUE(StepUntilReal([&] { return t.IsCompleted(); }));
  ASSERT_TRUE(t.Result());
  auto got = web.RequestsTo("/api/Experience/GetExperienceData");
  ASSERT_EQ(got.size(), 1u);
  // The whole query is compared, so the empty code and userId parameters have to be present too.
  EXPECT_EQ(got[0].query, "id=exp1&code=&userId=&lang=fr%20CA");
  content::ExperienceDownloaderHelper other(e.id, "fr");
  // Two helpers for one experience are separate sessions and must not share an id.
  EXPECT_NE(helper.InstanceId, other.InstanceId);
}

TEST_F(ExperienceDownloadTest, ADownloaderDestroyedMidwayTouchesNothingAfterwards) {
  auto e = Sample(200000);
  e.distributed = true;
  e.Publish(web);
  // Covers two moments of destruction: while the links are awaited, and while media are being
  // transferred. The first round stores no media, so the second still has files to fetch.
  for (bool duringTransfers : {false, true}) {
    SCOPED_TRACE(duringTransfers);
    web.ClearRequests();
    web.SetFault("/api/resourceApi/GetAllDownloadDistributedLinks", {.delayMs = duringTransfers ? 0 : 150});
    web.SetMediaPieceDelay(duringTransfers ? 5 : 0);
    auto d = MakeDownloader(e.id);
    task = d->DownloadExperienceAsync();
    if (duringTransfers) {
      ASSERT_TRUE(StepUntilReal([&] {
        for (const auto& r : web.Requests())
          if (r.path.rfind("/cdn/", 0) == 0) return true;
        return false;
      }));
    } else {
      ASSERT_TRUE(StepUntilReal([&] { return !web.RequestsTo("/api/resourceApi/GetAllDownloadDistributedLinks").empty(); }));
    }
    // The downloader goes while its task is still running. The task has to complete anyway instead
    // of waiting for an object that no longer exists.
    d.reset();
    ASSERT_TRUE(StepUntilReal([&] { return task.IsCompleted(); }));
    // The real-time pause outlasts the 150 ms link delay, and the frames after it run whatever
    // arrived late. A callback that still used the destroyed downloader would run here.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Step(5);
  }
}

}  // namespace
