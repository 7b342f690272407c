// Packaged experience archives extracted into the experiences folder: hostile entry names, the
// counters the loading page shows, existing files, chunked copies, repeated starts, broken
// archives, and the bundled sample packages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "content/StorageFixture.h"
#include "content/db/Queries.h"
#include "content/download/ExperienceDownloaderHelper.h"
#include "content/download/ExperienceSamples.h"
#include "content/migration/DecompressAssetsFiles.h"
#include "content/migration/ZipFixture.h"
#include "content/storage/StorageHelper.h"
#include "support/FakeWebService.h"
#include "engine/core/Log.h"
#include "engine/platform/PackagedAssets.h"
#include "model/ExperienceEssentials.h"
#include "model/Metadata.h"

namespace {

namespace fs = std::filesystem;
using content::DecompressAssetsFiles;
using migration_test::Entry;
using migration_test::WriteZip;
namespace SH = content::StorageHelper;

// Tests build small archives in a packages folder and extract them into the experiences folder,
// either one by one with Extract or all together, as at a start, with ExtractAll. The extractor
// keeps its counters and its source of archives in static state, so both SetUp and TearDown reset
// it. What it remembers about archives already read outlives such a reset, and several tests use
// that by resetting and extracting again to play a second start.
class ExtractionTest : public content_test::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    DecompressAssetsFiles::Reset();
    content::ExperienceSamples::Reset();
    experiences = SH::ExperiencesDirectory();
    packages = tmp / "packages";
    fs::create_directories(packages);
  }
  void TearDown() override {
    DecompressAssetsFiles::Reset();
    DatabaseFixture::TearDown();
  }
  // Runs one archive's extraction to its end; the error it ended with, if any.
  std::exception_ptr Extract(const fs::path& zip, const fs::path& target) {
    // The error is handed back rather than thrown, so a test can expect either outcome: nullptr
    // means the extraction ended without a fault. A wait that runs out is reported by the EXPECT,
    // as ASSERT cannot be used in a function that returns a value.
    auto task = DecompressAssetsFiles::ExtractZipFileAsync(zip.string(), target.string());
    EXPECT_TRUE(WaitFor([&] { return task.IsCompleted(); }));
    return task.IsFaulted() ? task.Exception() : nullptr;
  }
  void ExtractAll() {
    auto task = DecompressAssetsFiles::DecompressAssetsIfNeededAsync();
    ASSERT_TRUE(WaitFor([&] { return task.IsCompleted(); }));
    // Rethrowing makes a fault of the whole step fail the calling test, which would otherwise only
    // see files missing.
    if (task.IsFaulted()) std::rethrow_exception(task.Exception());
  }
  fs::path experiences;
  fs::path packages;
};

TEST_F(ExtractionTest, EntriesThatLeaveTheFolderAreRefusedAndNothingIsWrittenOutside) {
  const fs::path outside = tmp / "outside";
  fs::create_directories(outside);
  // A link already in the experiences folder must not carry an entry out either.
  fs::create_directories(experiences);
  // This link exists before the extraction, unlike the one the archive itself tries to create, so
  // both routes through a link are covered.
  fs::create_directory_symlink(outside, fs::path(experiences) / "linked_en");
  const fs::path zip = packages / "hostile.zip";
  // The names try separate ways out: parent steps at the start and in the middle, an absolute
  // path, a drive letter, backslashes and links. For example, good_en/../../evil2.txt goes into
  // good_en, back to the experiences folder and then one level above it. One good entry stands
  // first to show that the rest of the archive is still extracted.
  WriteZip(zip, {
                    {"good_en/experienceEssentials.json", "{}"},
                    {"../evil.txt", "x"},
                    {"good_en/../../evil2.txt", "x"},
                    {(outside / "absolute.txt").string(), "x"},
                    {"C:/evil3.txt", "x"},
                    {"good_en\\..\\..\\evil4.txt", "x"},
                    {"good_en/link", outside.string(), Entry::Kind::Link},
                    {"good_en/link/through.txt", "x"},
                    {"linked_en/through.txt", "x"},
                });
  // The capture must exist before the extraction starts, or the refusal checked at the end would
  // not be in it.
  engine::Log::Capture log;
  // Refused entries are skipped and do not make the archive fail.
  EXPECT_EQ(Extract(zip, experiences), nullptr);

  EXPECT_EQ(content_test::ReadFile(fs::path(experiences) / "good_en/experienceEssentials.json"), "{}");
  EXPECT_TRUE(fs::is_empty(outside)) << "something was written through a link or an absolute name";
  // Both the test's folder and the storage root are searched, since a name with parent steps could
  // land in either.
  for (const char* name : {"evil.txt", "evil2.txt", "evil3.txt", "evil4.txt"}) {
    EXPECT_FALSE(fs::exists(tmp / name)) << name;
    EXPECT_FALSE(fs::exists(fs::path(SH::Root()) / name)) << name;
  }
  // The link entry was not made a link; the entry below it is a plain file inside the folder.
  const fs::path link = fs::path(experiences) / "good_en/link";
  EXPECT_FALSE(fs::is_symlink(link));
  // A file below this path means that link is a real folder, so the link entry was not written as
  // a plain file either.
  EXPECT_TRUE(fs::is_regular_file(link / "through.txt"));
  // Only the one experience folder, the folder link and the staging area's absence.
  std::vector<std::string> names;
  // The listing also catches a bad name taken literally, such as a folder called C: or a file with
  // backslashes in its name, which the checks above would not find.
  for (const auto& e : fs::directory_iterator(experiences)) names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"good_en", "linked_en"}));
  EXPECT_FALSE(fs::exists(fs::path(experiences).parent_path() / DecompressAssetsFiles::StagingFolderName));
  EXPECT_TRUE(log.Contains("Refused the archive entry ../evil.txt"));
}

TEST_F(ExtractionTest, EntryNamesThatAreSafe) {
  // Two dots are refused only as a whole path segment: a..b.jpg is an ordinary name, while a/../b
  // and a/.. are not. A single dot segment is allowed, and so is the # of gradient files. An empty
  // name, a backslash, a drive letter and a control character are each refused.
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"exp_en/experienceEssentials.json", true}, {"exp_en/Gradient/#203040#8090a0.png", true},
      {"exp_en/a..b.jpg", true},                   {"exp_en/./x", true},
      {"", false},                                 {"/etc/passwd", false},
      {"..", false},                               {"a/../b", false},
      {"a/..", false},                             {"a\\b", false},
      {"C:/x", false},                             {"a/\nb", false},
  };
  for (const auto& c : cases) EXPECT_EQ(DecompressAssetsFiles::IsSafeEntryName(c.name), c.safe) << c.name;
}

TEST_F(ExtractionTest, CountsEveryEntryKeepsExistingFilesAndCopiesEmptyAndLargeEntries) {
  // One full buffer plus 123457 bytes needs more than one pass of the copy loop, and the last pass
  // is only partly filled.
  std::string large = testing_support::FakeWebService::MakeContent(DecompressAssetsFiles::_bufferSize + 123457);
  const fs::path zip = packages / "one.zip";
  WriteZip(zip, {
                    {"exp_en/", "", Entry::Kind::Folder},
                    {"exp_en/experienceEssentials.json", "new document"},
                    {"exp_en/empty.txt", ""},
                    {"exp_en/Video360/big.mp4", large},
                    {"exp.json", "legacy file beside the folders"},
                });
  // Written before the extraction, so the archive's "new document" meets a file that must win over
  // it.
  content_test::WriteFile(fs::path(experiences) / "exp_en/experienceEssentials.json", "kept");
  EXPECT_EQ(Extract(zip, experiences), nullptr);

  // All five entries count: the folder, the empty file and the document that was kept add to both
  // counters, so done reaches the total.
  EXPECT_EQ(DecompressAssetsFiles::CurrentZipFileCount, 5);
  EXPECT_EQ(DecompressAssetsFiles::CurrentZipFileDone, 5);
  const fs::path folder = fs::path(experiences) / "exp_en";
  EXPECT_EQ(content_test::ReadFile(folder / "experienceEssentials.json"), "kept");
  EXPECT_TRUE(fs::is_regular_file(folder / "empty.txt"));
  // An entry without bytes must still create its file, though there is nothing to copy.
  EXPECT_EQ(fs::file_size(folder / "empty.txt"), 0u);
  EXPECT_EQ(content_test::ReadFile(folder / "Video360/big.mp4"), large);
  EXPECT_EQ(content_test::ReadFile(fs::path(experiences) / "exp.json"), "legacy file beside the folders");
  // Files are the owner's only.
  struct stat st {};
  ASSERT_EQ(::stat((folder / "Video360/big.mp4").c_str(), &st), 0);
  // The mask 077 picks the permission bits of group and others: mode 0600 gives 0 and passes,
  // while 0644 gives 044 and fails.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(ExtractionTest, AnArchiveExtractedBeforeIsNotReadAgainUntilItChanges) {
  const fs::path zip = packages / "again.zip";
  WriteZip(zip, {{"exp_en/a.txt", "a"}, {"exp_en/b.txt", "b"}});
  ASSERT_EQ(Extract(zip, experiences), nullptr);
  const fs::path a = fs::path(experiences) / "exp_en/a.txt";
  // Only one file goes, while exp_en and b.txt stay. Removing the whole folder would cause a new
  // extraction, as a later test shows.
  fs::remove(a);
  ASSERT_EQ(Extract(zip, experiences), nullptr);
  EXPECT_FALSE(fs::exists(a)) << "the same archive was read again";
  // Zero shows that the second call did not go through the entries at all, rather than finding
  // each one present.
  EXPECT_EQ(DecompressAssetsFiles::CurrentZipFileCount, 0);

  // A new archive under the same name (another size or time) is read, and only what is
  // missing is written.
  WriteZip(zip, {{"exp_en/a.txt", "a2"}, {"exp_en/b.txt", "b2"}, {"exp_en/c.txt", "c"}});
  // Moves the file time forward, so the archive differs in time as well as in size, however soon
  // the rewrite followed.
  fs::last_write_time(zip, fs::last_write_time(zip) + std::chrono::seconds(5));
  ASSERT_EQ(Extract(zip, experiences), nullptr);
  EXPECT_EQ(content_test::ReadFile(a), "a2");
  // b.txt was still on disk, so it keeps the old text although the new archive holds b2.
  EXPECT_EQ(content_test::ReadFile(fs::path(experiences) / "exp_en/b.txt"), "b");
  EXPECT_EQ(content_test::ReadFile(fs::path(experiences) / "exp_en/c.txt"), "c");
}

TEST_F(ExtractionTest, ABrokenArchiveFailsAndLeavesNothingThatLooksStored) {
  const fs::path zip = packages / "broken.zip";
  WriteZip(zip, {{"exp_en/experienceEssentials.json", "{}"}, {"exp_en/Pic360/sky.jpg", testing_support::FakeWebService::MakeContent(200000)}});
  // Damage the second entry's data (a CRC mismatch) and, in a copy, cut the archive short.
  std::string bytes = content_test::ReadFile(zip);
  const fs::path truncated = packages / "truncated.zip";
  // The copy is cut from the bytes before they are damaged, so each archive has one fault. A zip
  // keeps its directory at the end, so this half has lost it.
  content_test::WriteFile(truncated, bytes.substr(0, bytes.size() / 2));
  // The first match is the name in the entry's local header, which stands before its data. Adding
  // 7 skips the name, and 5000 more lands well inside the data.
  const auto at = bytes.find("sky.jpg") + 7 + 5000;
  // XOR with a nonzero value is certain to change the byte. The archive's directory stays intact,
  // so the damage shows only when the entry is read.
  bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
  content_test::WriteFile(zip, bytes);

  for (const fs::path& archive : {zip, truncated}) {
    SCOPED_TRACE(archive.filename().string());
    EXPECT_NE(Extract(archive, experiences), nullptr);
    // The document, which comes before the damaged picture, is intact, yet it must not appear
    // alone: an experience folder arrives complete or not at all.
    EXPECT_FALSE(fs::exists(fs::path(experiences) / "exp_en"));
  }
  // The next start drops what the failed one left in the staging area.
  WriteZip(zip, {{"exp_en/experienceEssentials.json", "{}"}});
  EXPECT_EQ(Extract(zip, experiences), nullptr);
  EXPECT_TRUE(fs::exists(fs::path(experiences) / "exp_en/experienceEssentials.json"));
  EXPECT_FALSE(fs::exists(fs::path(experiences).parent_path() / DecompressAssetsFiles::StagingFolderName / "broken"));
}

TEST_F(ExtractionTest, EveryArchiveOfThePackagesFolderInNameOrder) {
  // b.zip is created before a.zip, so creation order cannot pass for name order. The archives hold
  // one and two entries, so the entry count left at the end tells which was read last.
  WriteZip(packages / "b.zip", {{"b_en/x.txt", "b"}});
  WriteZip(packages / "a.zip", {{"a_en/x.txt", "a"}, {"a_en/y.txt", "a"}});
  content_test::WriteFile(packages / "notes.txt", "not an archive");
  DecompressAssetsFiles::SetPackagedAssets(std::make_shared<engine::FolderPackagedAssets>(packages));
  engine::Log::Capture log;
  ExtractAll();
  EXPECT_FALSE(DecompressAssetsFiles::IsDecompressing);
  // notes.txt lies in the same folder and must not be counted.
  EXPECT_EQ(DecompressAssetsFiles::NumberOfZips, 2);
  EXPECT_EQ(DecompressAssetsFiles::CurrentZip, 2);
  EXPECT_EQ(DecompressAssetsFiles::CurrentZipFileCount, 1);  // the last archive, b.zip
  EXPECT_TRUE(fs::exists(fs::path(experiences) / "a_en/y.txt"));
  EXPECT_TRUE(fs::exists(fs::path(experiences) / "b_en/x.txt"));
  // Archives are never deleted.
  EXPECT_TRUE(fs::exists(packages / "a.zip"));

  // Without a packages folder the step ends at once.
  DecompressAssetsFiles::Reset();
  // Nothing creates this folder, so the step has to treat a missing one as no archives rather than
  // as an error.
  DecompressAssetsFiles::SetPackagedAssets(std::make_shared<engine::FolderPackagedAssets>(tmp / "none"));
  ExtractAll();
  EXPECT_FALSE(DecompressAssetsFiles::IsDecompressing);
  EXPECT_EQ(DecompressAssetsFiles::NumberOfZips, 0);
}

// The archives in resources/packages: once extracted, each sample is listed offline and needs
// nothing from the network to play.
TEST_F(ExtractionTest, TheBundledSamplesAreListedAndCompleteOffline) {
  DecompressAssetsFiles::SetPackagedAssets(
      std::make_shared<engine::FolderPackagedAssets>(fs::path(MORVEL_SOURCE_DIR) / "resources" / "packages"));
  ExtractAll();
  EXPECT_EQ(DecompressAssetsFiles::NumberOfZips, 2);

  auto samples = content::ExperienceSamples::FetchSamplesFromDatabase(true);
  std::vector<std::string> ids;
  for (const auto& s : samples) ids.push_back(s.Metadata.ExperienceId);
  EXPECT_EQ(ids, (std::vector<std::string>{"sample-discovery", "sample-workshop"}));  // newest change first
  for (const auto& s : samples) {
    SCOPED_TRACE(s.Metadata.ExperienceId);
    EXPECT_TRUE(s.Metadata.IsSample);
    EXPECT_EQ(s.Metadata.GroupName, content::ExperienceSamples::SamplesWorkspaceName);
    ASSERT_EQ(s.Languages.size(), 1u);
    EXPECT_EQ(s.Languages[0].Lang, "en");
    EXPECT_TRUE(s.Languages[0].IsLocal);
    // The size in the catalogue must equal what the storage helper measures on disk for the same
    // experience and language.
    EXPECT_EQ(s.Languages[0].LocalSize, SH::GetExperienceFileSizeOnDisk(s.Metadata.ExperienceId, "en"));

    auto read = SH::ReadExperienceDataAsync(s.Metadata.ExperienceId, "en", true);
    ASSERT_TRUE(WaitFor([&] { return read.IsCompleted(); }));
    auto doc = read.Result();
    ASSERT_TRUE(doc && doc->Experience);
    // This is the same check a download makes before it fetches, so an empty list of files means
    // that the media in use are on the device.
    content::ExperienceDownloaderHelper helper(s.Metadata.ExperienceId, "en");
    helper.ExpData = doc;
    auto paths =
        helper.ComputeFilesToDownloadAndPathMapping(model::Metadata::GetReachableScenes(doc->Experience.get(), false));
    EXPECT_EQ(helper.FilesToDownload.size(), 0u) << "a sample would need the network";
    // Without this, a document that uses no media would pass the check above for the wrong reason.
    EXPECT_FALSE(paths.empty());
    // file_size throws for a path that does not exist, so this proves that each mapped file is
    // there as well as not empty.
    for (const auto& [id, path] : paths) EXPECT_GT(fs::file_size(path), 0u) << id;
  }
}

TEST_F(ExtractionTest, ABrokenArchiveIsReportedOnceAndSetAsideWhileTheOthersExtract) {
  WriteZip(packages / "a.zip", {{"a_en/x.txt", "a"}});
  WriteZip(packages / "c.zip", {{"c_en/x.txt", "c"}});
  // b.zip comes between the two good archives in name order, so c.zip is reached only if the step
  // goes on after the failure.
  WriteZip(packages / "b.zip", {{"b_en/x.txt", testing_support::FakeWebService::MakeContent(200000)}});
  const std::string bytes = content_test::ReadFile(packages / "b.zip");
  content_test::WriteFile(packages / "b.zip", bytes.substr(0, bytes.size() / 2));
  DecompressAssetsFiles::SetPackagedAssets(std::make_shared<engine::FakePackagedAssets>(packages));
  // The second round stands for a later start. The extractor is reset in between, so its silence
  // about b.zip must come from a record that outlives the reset.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    // A new capture in each round sees only the messages of that start.
    engine::Log::Capture log;
    ExtractAll();  // never stuck on the broken one
    EXPECT_FALSE(DecompressAssetsFiles::IsDecompressing);
    EXPECT_TRUE(fs::exists(fs::path(experiences) / "a_en/x.txt"));
    EXPECT_TRUE(fs::exists(fs::path(experiences) / "c_en/x.txt"));
    EXPECT_FALSE(fs::exists(fs::path(experiences) / "b_en"));
    const bool reported = log.Contains("could not be extracted");
    EXPECT_EQ(reported, start == 0) << "reported at the first start only";
    DecompressAssetsFiles::Reset();
    // Reset drops the source of archives, so it is set again, for the next round and also for the
    // extraction after the loop.
    DecompressAssetsFiles::SetPackagedAssets(std::make_shared<engine::FakePackagedAssets>(packages));
  }
  // A new file under that name is read again.
  WriteZip(packages / "b.zip", {{"b_en/x.txt", "b"}});
  fs::last_write_time(packages / "b.zip", fs::last_write_time(packages / "b.zip") + std::chrono::seconds(5));
  ExtractAll();
  EXPECT_TRUE(fs::exists(fs::path(experiences) / "b_en/x.txt"));
}

TEST_F(ExtractionTest, AnArchiveWhoseFolderIsGoneIsExtractedAgain) {
  const fs::path zip = packages / "again.zip";
  WriteZip(zip, {{"exp_en/a.txt", "a"}});
  ASSERT_EQ(Extract(zip, experiences), nullptr);
  // The archive is unchanged, so what it was recorded with still matches; the missing folder alone
  // must bring about the new extraction.
  fs::remove_all(fs::path(experiences) / "exp_en");
  ASSERT_EQ(Extract(zip, experiences), nullptr);
  EXPECT_EQ(content_test::ReadFile(fs::path(experiences) / "exp_en/a.txt"), "a");
  // The id is the folder's name without its language part: exp_en gives exp.
  EXPECT_EQ(DecompressAssetsFiles::PackagedExperienceIds(), (std::set<std::string>{"exp"}));
}

// This fixture has a data folder but opens no database, so a start can be played before the
// catalogue exists.
class ExtractionWithoutCatalogueTest : public content_test::DataFolderFixture {
 protected:
  void TearDown() override {
    DecompressAssetsFiles::Reset();
    DataFolderFixture::TearDown();
  }
  void ExtractBundled() {
    // Resetting first makes every call count as a new start.
    DecompressAssetsFiles::Reset();
    DecompressAssetsFiles::SetPackagedAssets(
        std::make_shared<engine::FakePackagedAssets>(fs::path(MORVEL_SOURCE_DIR) / "resources" / "packages"));
    auto task = DecompressAssetsFiles::DecompressAssetsIfNeededAsync();
    ASSERT_TRUE(WaitFor([&] { return task.IsCompleted(); }));
  }
};

TEST_F(ExtractionWithoutCatalogueTest, AStartWithoutACatalogueRecordsNothingAndTheNextListsTheSamples) {
  ExtractBundled();
  // If the samples were recorded as done here, the next start would skip them and they would never
  // be listed.
  EXPECT_TRUE(DecompressAssetsFiles::PackagedExperienceIds().empty());
  auto db = std::make_shared<content::Databases>(content_test::ImagePath("TelemetryDb.sqlite3"),
                                                 content_test::ImagePath("ExperienceDb.sqlite3"), root);
  // The catalogue must be ready before the second start, which then has to list samples whose
  // folders the first start may already have put on disk.
  db->InitializeSQLite();
  ExtractBundled();
  std::vector<std::string> ids;
  for (const auto& s : content::ExperienceSamples::FetchSamplesFromDatabase(true)) ids.push_back(s.Metadata.ExperienceId);
  EXPECT_EQ(ids, (std::vector<std::string>{"sample-discovery", "sample-workshop"}));
  // The databases were opened by this test and not by the fixture, so they are also closed here,
  // before TearDown.
  db.reset();
  content::Databases::Reset();
}

}  // namespace
