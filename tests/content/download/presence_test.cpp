// What the media step takes as already on the device: hidden and plain forms, the size test
// with and without the padding head, slide shows, gradients.
#include <gtest/gtest.h>

#include "content/download/DownloadFixture.h"
#include "content/storage/MediaHelper.h"
#include "model/DocumentJson.h"

namespace {

using download_test::Experience;
using testing_support::FakeWebService;
namespace fs = std::filesystem;

// Each test writes media files by hand into the experience folder and then lets a helper compare
// that folder with the document; no download is started. The verdict is read from two results of
// the helper: an id that is absent from FilesToDownload counts as present, and MediaLocalPaths
// gives the path found for it.
class PresenceTest : public download_test::DownloadFixture {
 protected:
  // The helper over the document, with the used media computed.
  std::unique_ptr<content::ExperienceDownloaderHelper> Check(const Experience& e) {
    auto h = std::make_unique<content::ExperienceDownloaderHelper>(e.id, "");
    // ExpData has to be set before the next call, which takes its scenes from it. Reading it from
    // JSON text gives the helper a document parsed by the model's own reader.
    h->ExpData = std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(e.Json()));
    h->ComputeFilesToDownloadAndPathMapping(model::Metadata::GetReachableScenes(h->ExpData->Experience.get(), false));
    return h;
  }
  std::string Dir(const Experience& e) { return content::StorageHelper::GetExperienceDirectory(e.id, ""); }
};

TEST_F(PresenceTest, SizeAndFormRules) {
  struct Case {
    const char* what;
    std::string file;  // relative to the experience folder
    size_t length;
    size_t documentSize;
    bool padded;
    bool present;
  };
  // Two rows with their numbers: 5000 - 895 is 4105 bytes, and both 4105 and 5000 hold 4 whole
  // KiB, so only a comparison in bytes tells them apart. With padding, 5128 bytes stand for a
  // document size of 5000, and exactly 5000 is too short.
  const Case cases[] = {
      {"hidden form, right size", "Pic2D/p._png", 5000, 5000, false, true},
      {"plain form only", "Pic2D/p.png", 5000, 5000, false, true},
      {"wrong size", "Pic2D/p._png", 3000, 5000, false, false},
      {"empty", "Pic2D/p._png", 0, 5000, false, false},
      // Whole KiB are not enough: a file short of its size in bytes is fetched again.
      {"895 bytes short in the same whole KiB", "Pic2D/p._png", 5000 - 895, 5000, false, false},
      {"under 1 KiB, short", "Pic2D/p._png", 7, 900, false, false},
      {"under 1 KiB, exact", "Pic2D/p._png", 900, 900, false, true},
      {"padded: 128 bytes longer", "Pic2D/p._png", 5000 + 128, 5000, true, true},
      {"padded: unpadded length is short", "Pic2D/p._png", 5000 - 1024, 5000, true, false},
      {"padded: the head missing", "Pic2D/p._png", 5000, 5000, true, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Experience e;
    // A fresh id gives every case its own folder, so a file left by one case cannot satisfy the
    // next.
    e.id = "p" + std::to_string(n++);
    e.media = {{"Pic360", "sky", "s"}, {"Pic2D", "p", std::string(c.documentSize, 'x')}};
    AddCatalogueRow(e.id);
    if (c.padded) {
      // The flag is on only while this experience is marked as padded. The hook is emptied again
      // before Check, so later cases do not inherit it.
      content::ObfuscationHelper::SetFeatureFlagCheck([] { return true; });
      content::ObfuscationHelper::SetMediaFileStorageStatusToPaddingObfuscation(e.id);
      content::ObfuscationHelper::SetFeatureFlagCheck({});
    }
    content_test::WriteFile(fs::path(Dir(e)) / c.file, std::string(c.length, 'x'));
    auto h = Check(e);
    EXPECT_EQ(!h->FilesToDownload.Contains("p"), c.present);
    if (c.present) {
      EXPECT_EQ(h->MediaLocalPaths.at("p"), (fs::path(Dir(e)) / c.file).string());
      // The sum counts whole KiB of the document's size, not the file's length: 5000 gives 4096,
      // also for the padded file of 5128 bytes, and 900 gives 0. The sky is never written, so it
      // adds nothing.
      EXPECT_EQ(h->AlreadyDownloadedBytes, static_cast<std::int64_t>(c.documentSize / 1024 * 1024));
    }
  }
}

TEST_F(PresenceTest, SlideShowsAndGradients) {
  Experience e;
  e.media = {{"Pic360", "sky", "s"}, {"Slideshow", "deck", std::string(2000, 'x'), "h1", 2}};
  e.voidWorldColours = {{"#999999", "#DCDCDC"}};
  const fs::path deck = fs::path(Dir(e)) / "Slideshow" / "deck";
  content_test::WriteFile(deck / "slideCount", "2");
  // One slide is in the hidden form and the other in the plain form, so the show is complete only
  // if each slide may have either.
  content_test::WriteFile(deck / "0._jpg", std::string(2000, 'x'));
  content_test::WriteFile(deck / "1.jpg", std::string(2000, 'x'));
  auto all = Check(e);
  EXPECT_FALSE(all->FilesToDownload.Contains("deck"));
  EXPECT_EQ(all->MediaLocalPaths.at("deck-0"), (deck / "0._jpg").string());
  EXPECT_EQ(all->MediaLocalPaths.at("deck-1"), (deck / "1.jpg").string());
  // The gradient image is absent: one record, under its id.
  ASSERT_TRUE(all->FilesToDownload.Contains("#999999-#DCDCDC"));
  EXPECT_NE(dynamic_cast<content::DownloadingGradient*>(all->FilesToDownload.Find("#999999-#DCDCDC").get()), nullptr);
  EXPECT_TRUE(all->MediaLocalPaths.count("#999999-#DCDCDC"));

  fs::remove(deck / "1.jpg");
  auto one = Check(e);
  EXPECT_TRUE(one->FilesToDownload.Contains("deck"));  // one slide missing: the whole show again
}

TEST_F(PresenceTest, MediaTheManifestLacksAreListedMissing) {
  Experience e;
  e.media = {{"Pic360", "sky", "s"}, {"Pic2D", "p", "x"}};
  // Only the manifest's Pic2D list is emptied, so p stays in use without a resource entry. Check
  // cannot be used here, because it reads the unedited document.
  auto doc = nlohmann::json::parse(e.Json());
  doc["resourceManifest"]["resources"]["Pic2D"] = nlohmann::json::array();
  content::ExperienceDownloaderHelper h(e.id, "");
  h.ExpData = std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(doc.dump()));
  h.ComputeFilesToDownloadAndPathMapping(model::Metadata::GetReachableScenes(h.ExpData->Experience.get(), false));
  std::lock_guard lock(h.filesMutex());
  // This stops the test on a wrong count, since the next line indexes the first element.
  ASSERT_EQ(h.MissingResources.size(), 1u);
  EXPECT_EQ(h.MissingResources[0]->LocalPath, "p");
}

}  // namespace
