// What a download accepts as arrived, and what it tells when a file does not arrive: the exact
// size and the checksum, the mark of an unfinished download, the waits between attempts, and
// an error that names the file and what happened to it.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "content/download/DownloadFixture.h"
#include "content/db/Queries.h"
#include "content/storage/StorageHelper.h"
#include "identity/Error.h"
#include "model/ExperienceEssentials.h"

namespace {

using content::ExperienceDownloadStatus;
using download_test::Experience;
using testing_support::FakeWebService;

// Gives lower-case hex, two characters a byte, so 32 for the 16 bytes of an MD5. This is the form
// in which the document's Hash counts as a checksum.
std::string Md5Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    // High half first: the byte 0xA7 becomes "a7".
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// The order matters: tests change "panel" through media[1], and "sky" is the one Pic360 and so the
// world's picture.
Experience Small() {
  Experience e;
  e.media = {{"Pic360", "sky", FakeWebService::MakeContent(6000, 2)},
             {"Pic2D", "panel", FakeWebService::MakeContent(5000, 3)},
             {"Sound", "voice", FakeWebService::MakeContent(3000, 5)}};
  return e;
}

class DownloadFaultsTest : public download_test::DownloadFixture {
 protected:
  // False also when the catalogue has no row for the id, so a test that expects true must call
  // AddCatalogueRow first.
  bool IsLocal(const std::string& id) {
    auto row = content::Queries::Shared().GetExpMetadataLang(id);
    return row && !row->Languages.empty() && row->Languages.front().IsLocal;
  }
};

TEST_F(DownloadFaultsTest, AFileThatIsNotTheDocumentsIsNeverTakenAsDownloaded) {
  struct Case {
    const char* what;
    std::string served;  // what the server sends for "panel"
    std::string hash;    // the document's Hash of "panel"
    bool accepted;
  };
  // Has to be the same bytes as "panel" in Small(), since the document's size is taken from there.
  const std::string panel = FakeWebService::MakeContent(5000, 3);
  // The short file has 4105 bytes. Both 4105 and 5000 are 4 whole KiB, so a comparison in KiB
  // would let it pass; the size must match to the byte.
  const Case cases[] = {
      {"895 bytes short in the same whole KiB", panel.substr(0, 5000 - 895), "h1", false},
      {"right size, checksum of other bytes", std::string(5000, 'z'), Md5Hex(panel), false},
      {"right size and checksum", panel, Md5Hex(panel), true},
      {"a hash that is no checksum is a version tag", panel, "v7", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = Small();
    // A new id for each case keeps the files and catalogue row of the last one out of this one.
    e.id = "exp" + std::to_string(n++);
    e.media[1].hash = c.hash;
    e.Publish(web);
    // Replaces the served bytes after Publish, so the document still announces the size and hash
    // of the real "panel".
    web.AddMedia(e.id, "Pic2D", "panel", c.served);
    AddCatalogueRow(e.id);
    auto d = MakeDownloader(e.id);
    const auto status = Run(*d);
    const auto tree = Tree();
    if (c.accepted) {
      EXPECT_EQ(status, ExperienceDownloadStatus::Completed);
      EXPECT_TRUE(tree.count(e.id + "/Pic2D/panel._png"));
      EXPECT_TRUE(IsLocal(e.id));
      continue;
    }
    EXPECT_EQ(status, ExperienceDownloadStatus::Error);
    EXPECT_FALSE(tree.count(e.id + "/Pic2D/panel._png")) << "a bad file is set aside";
    ASSERT_TRUE(d->Error());
    EXPECT_EQ(d->Error()->MoreInformation,
              identity::Error::DownloadFileError(identity::Error::FileFailure::Damaged, "panel").MoreInformation);
    EXPECT_FALSE(IsLocal(e.id)) << "the other files are there, the experience is not";
    // The next download fetches only the file that did not arrive.
    web.AddMedia(e.id, "Pic2D", "panel", panel);
    // Counts from here on belong to the second download alone.
    web.ResetMediaCounters();
    auto again = MakeDownloader(e.id);
    EXPECT_EQ(Run(*again), ExperienceDownloadStatus::Completed);
    EXPECT_EQ(web.MediaRequests("panel"), 1);
    // Even under ForceUpdate a file that arrived whole is kept and not fetched again.
    EXPECT_EQ(web.MediaRequests("sky"), 0);
    EXPECT_TRUE(IsLocal(e.id));
  }
}

TEST_F(DownloadFaultsTest, AnUnfinishedDownloadIsNotListedAsOnTheDevice) {
  auto e = Small();
  e.Publish(web);
  AddCatalogueRow(e.id);
  // A 404 is not retried, so this single failure ends the first download, and it is used up by the
  // time the second one asks.
  web.FailMedia("voice", 1, 404);
  auto d = MakeDownloader(e.id);
  ASSERT_EQ(Run(*d), ExperienceDownloadStatus::Error);
  // There are bytes on the disk, which shows that their presence alone must not make the
  // experience local.
  EXPECT_GT(content::StorageHelper::GetExperienceFileSizeOnDisk(e.id, ""), 0);
  EXPECT_FALSE(IsLocal(e.id));
  // A later start refreshes the catalogue from the disk: still not complete.
  content::Databases::Get().ExperienceLanguageTable().UpdateLocalValues(e.id, "");
  EXPECT_FALSE(IsLocal(e.id));
  auto again = MakeDownloader(e.id);
  ASSERT_EQ(Run(*again), ExperienceDownloadStatus::Completed);
  EXPECT_TRUE(IsLocal(e.id));
}

TEST_F(DownloadFaultsTest, AMissingFileIsNamedAndToldFromALostConnection) {
  struct Case {
    const char* what;
    int status;
    int attempts;  // requests for the file
    identity::Error::FileFailure failure;
  };
  const Case cases[] = {
      {"not found: asked once", 404, 1, identity::Error::FileFailure::NotFound},
      {"refused: asked once", 403, 1, identity::Error::FileFailure::Refused},
      {"server error: asked four times", 503, 4, identity::Error::FileFailure::ConnectionLost},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = Small();
    e.id = "exp" + std::to_string(n++);
    e.Publish(web);
    web.ResetMediaCounters();
    // Ten failures outlast the four attempts, so the 503 case cannot recover by retrying.
    web.FailMedia("voice", 10, c.status);
    auto d = MakeDownloader(e.id);
    ASSERT_EQ(Run(*d, 30), ExperienceDownloadStatus::Error);
    EXPECT_EQ(web.MediaRequests("voice"), c.attempts);
    ASSERT_TRUE(d->Error());
    EXPECT_EQ(d->Error()->MoreInformation, identity::Error::DownloadFileError(c.failure, "voice").MoreInformation);
    // The comparison above would also hold if both texts had lost the name, so it is looked for
    // separately.
    EXPECT_NE(d->Error()->MoreInformation.find("voice"), std::string::npos);
    // Failures are set by media name, and "voice" is shared by all cases: after four attempts six
    // failures would be left for whatever comes next.
    web.FailMedia("voice", 0, 200);
  }
  EXPECT_NE(identity::Error::DownloadFileError(identity::Error::FileFailure::NotFound, "voice").MoreInformation,
            identity::Error::DownloadFileError(identity::Error::FileFailure::ConnectionLost, "voice").MoreInformation);
}

TEST_F(DownloadFaultsTest, AServerBackWithinASecondDoesNotFailTheDownload) {
  auto e = Small();
  e.Publish(web);
  // Down for the first two attempts: the waits between attempts (0.5 s, then 1 s) let it come back.
  web.FailMedia("panel", 2, 503);
  auto d = MakeDownloader(e.id);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Run(*d), ExperienceDownloadStatus::Completed);
  // The two waits add up to 1.5 s. This is a lower bound only, so a slow machine does not break
  // the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, content::RetryDelay(0) + content::RetryDelay(1));
  // Two refused requests and the one that succeeded.
  EXPECT_EQ(web.MediaRequests("panel"), 3);
}

TEST_F(DownloadFaultsTest, AForcedUpdateStoppedPartWayLeavesNoOldFilePassingForTheNewOne) {
  auto e = Small();
  e.Publish(web);
  // The temporary downloader lives until the end of the whole statement, and so through Run.
  ASSERT_EQ(Run(*MakeDownloader(e.id)), ExperienceDownloadStatus::Completed);
  // "panel" changes on the server: same size, new bytes and hash. Its fetch fails this time.
  auto changed = e;
  changed.media[1].content = FakeWebService::MakeContent(5000, 77);
  // Neither hash is a checksum and the size stays at 5000, so the file on disk cannot show that it
  // is outdated. The changed hash in the document is what tells the two apart.
  changed.media[1].hash = "h2";
  changed.Publish(web);
  web.FailMedia("panel", 10, 503);
  // The longer limit leaves room for the waits between the four attempts.
  ASSERT_EQ(Run(*MakeDownloader(e.id), 30), ExperienceDownloadStatus::Error);
  EXPECT_FALSE(Tree().count(e.id + "/Pic2D/panel._png")) << "the old bytes would pass for the new document's";
  // The next update finds the file missing and fetches it.
  web.FailMedia("panel", 0, 200);
  web.ResetMediaCounters();
  auto again = MakeDownloader(e.id);
  ASSERT_EQ(Run(*again), ExperienceDownloadStatus::Completed);
  EXPECT_EQ(web.MediaRequests("panel"), 1);
  // Reads through the path the downloader reports, so the mapping is checked together with the new
  // bytes.
  EXPECT_EQ(content_test::ReadFile(again->MediaLocalPaths()->at("panel")), changed.media[1].content);
}

}  // namespace
