// The sample list: reconciled with the server's list online, read from the catalogue offline.
#include <gtest/gtest.h>

#include "app/MainScript.h"
#include "common/ApplicationState.h"
#include "common/Config.h"
#include "common/PlayerSettings.h"
#include "content/StorageFixture.h"
#include "content/db/Queries.h"
#include "content/download/ExperienceSamples.h"
#include "content/migration/DecompressAssetsFiles.h"
#include "engine/platform/PackagedAssets.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "support/FakeWebService.h"

namespace {

namespace fs = std::filesystem;
using content::ExperienceMetadataLanguages;
using content::ExperienceSamples;
using testing_support::FakeWebService;
namespace SH = content::StorageHelper;

// Requests to this path are counted to tell a fetch from the server apart from a list given
// without one.
constexpr const char* kPath = "/api/experience/fetchSamples";

// Fixture for the sample list. The endpoints, settings, sample state, app state and clock it
// touches are process-wide, so SetUp points them at this object. The online check and the clock
// are lambdas over its members: a test goes offline by clearing online, and lets time pass by
// adding to now.
class SamplesTest : public content_test::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    // The other three endpoints use the reserved .invalid domain, which never resolves, so a
    // request that picks the wrong one fails instead of reaching a real host.
    app::PlayerSettings::SetEndpoints({web.base(), "https://dev.invalid", "https://shadow.invalid", "https://local.invalid"});
    auto s = app::PlayerSettings::Defaults();
    s.set_Host(web.base());
    app::Config::set_settings(s);
    ExperienceSamples::Reset();
    ExperienceSamples::SetOnlineCheck([this] { return online; });
    app::MainScript::appState = app::ApplicationState::Samples;
    engine::Clock::Set([this] { return now; });
  }
  // Undoes SetUp while the fixture is still alive: the clock reads now through a captured this, so
  // a reading after destruction would use a dead object. The base fixture goes last, as it was set
  // up first.
  void TearDown() override {
    engine::Clock::Reset();
    ExperienceSamples::Reset();
    app::Config::Reset();
    app::PlayerSettings::ResetEndpoints();
    DatabaseFixture::TearDown();
  }
  // Builds the JSON array by hand, with a comma before each entry but the first; no ids give "[]".
  // Ids go in unescaped, so they must hold no quotes or backslashes. The title is the bare id,
  // while StoreSample writes "stored " before it, so a title shows which side an entry came from.
  void ServerOffers(const std::vector<std::string>& ids) {
    std::string body = "[";
    for (size_t i = 0; i < ids.size(); ++i)
      body += (i ? "," : "") + std::string("{\"id\":\"") + ids[i] + "\",\"Title\":\"" + ids[i] +
              "\",\"GroupName\":\"PublicDemos\",\"DefaultLanguage\":\"en\",\"OtherLanguages\":[\"fr\"]}";
    web.SetResponse("GET", kPath, {200, body + "]"});
  }
  // A sample stored on the device: its English folder and catalogue rows.
  void StoreSample(const std::string& id, bool usedByUser = false) {
    content_test::WriteFile(SH::GetExperienceDataFileName(id, "en"), std::string(2048, 'd'));
    ExperienceMetadataLanguages r;
    r.Metadata.ExperienceId = id;
    r.Metadata.Title = "stored " + id;
    r.Metadata.IsSample = true;
    r.Metadata.UsedByUser = usedByUser;
    // German is only a catalogue row: no folder is written for it and it is not marked local, so
    // an offline list has something to leave out.
    r.Languages = {content::ExperienceLanguage::GetNewLanguage(id, "en", true),
                   content::ExperienceLanguage::GetNewLanguage(id, "de", false)};
    // Set by hand to match the 2048-byte file written above.
    r.Languages[0].IsLocal = true;
    r.Languages[0].LocalSize = 2048;
    content::Queries::Shared().UpdateLocalTables(r);
  }
  // Waits for the task, then takes its list. The wait is checked with EXPECT because ASSERT cannot
  // be used in a function that returns a value.
  std::vector<ExperienceMetadataLanguages> Get() {
    auto task = ExperienceSamples::GetSampleExperiencesAsync();
    EXPECT_TRUE(WaitFor([&] { return task.IsCompleted(); }));
    return task.Result();
  }
  // Keeps the order of the list, so comparing the result checks order as well as membership.
  static std::vector<std::string> Ids(const std::vector<ExperienceMetadataLanguages>& list) {
    std::vector<std::string> ids;
    for (const auto& e : list) ids.push_back(e.Metadata.ExperienceId);
    return ids;
  }
  FakeWebService web;
  bool online = true;
  // Read once when the fixture is built; after that time stands still until a test adds to it.
  engine::Clock::TimePoint now = std::chrono::system_clock::now();
};

// The three stored samples cover the three outcomes: "kept" is on both sides, "dropped" only on
// the device, and "also-the-users" only on the device but in use by the user as well.
TEST_F(SamplesTest, OnlineTheServersListDecidesAndASecondCallAsksNothing) {
  StoreSample("kept");
  StoreSample("dropped");
  StoreSample("also-the-users", true);
  ServerOffers({"new-one", "kept"});

  auto list = Get();
  EXPECT_EQ(Ids(list), (std::vector<std::string>{"new-one", "kept"}));  // the server's order
  EXPECT_EQ(web.RequestsTo(kPath).size(), 1u);
  EXPECT_TRUE(ExperienceSamples::HasLoadedSamples);

  // The new sample is in the catalogue, as a sample, nothing of it local yet.
  auto fresh = content::Queries::Shared().GetExpMetadataLang("new-one");
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->Metadata.IsSample);
  // English from DefaultLanguage and French from OtherLanguages.
  EXPECT_EQ(fresh->Languages.size(), 2u);
  EXPECT_TRUE(fresh->GetLocalLanguages().empty());
  // The one already stored keeps its entry: its title, languages and local size.
  auto kept = content::Queries::Shared().GetExpMetadataLang("kept");
  ASSERT_TRUE(kept);
  // The server sent the title "kept", so this text can only come from the stored row.
  EXPECT_EQ(kept->Metadata.Title, "stored kept");
  ASSERT_EQ(kept->Languages.size(), 2u);
  EXPECT_EQ(kept->Languages[0].LocalSize, 2048);
  // The returned list carries the stored entry too, at the place the server gave it.
  EXPECT_EQ(list[1].Metadata.Title, "stored kept");
  // The one the server stopped offering went with its files...
  EXPECT_FALSE(content::Queries::Shared().GetExpMetadataLang("dropped"));
  EXPECT_FALSE(fs::exists(SH::GetExperienceDirectory("dropped", "en")));
  // ...but not the one the user's list also holds: it only stops being a sample.
  auto users = content::Queries::Shared().GetExpMetadataLang("also-the-users");
  ASSERT_TRUE(users);
  EXPECT_FALSE(users->Metadata.IsSample);
  EXPECT_TRUE(fs::exists(SH::GetExperienceDataFileName("also-the-users", "en")));

  // The clock has not moved and the first fetch succeeded, so the list comes back without a second
  // request.
  auto again = Get();
  EXPECT_EQ(web.RequestsTo(kPath).size(), 1u);
  EXPECT_EQ(Ids(again).size(), 2u);
}

TEST_F(SamplesTest, OfflineOnlyTheSamplesOnTheDeviceAndBackOnlineTheServerIsAskedAgain) {
  StoreSample("on-device");
  // A sample known to the catalogue with no files and no local language: it must not be offered
  // offline.
  ExperienceMetadataLanguages remote;
  remote.Metadata.ExperienceId = "not-downloaded";
  remote.Metadata.IsSample = true;
  remote.Languages = {content::ExperienceLanguage::GetNewLanguage("not-downloaded", "en", true)};
  content::Queries::Shared().UpdateLocalTables(remote);

  online = false;
  auto list = Get();
  EXPECT_EQ(Ids(list), (std::vector<std::string>{"on-device"}));
  ASSERT_EQ(list[0].Languages.size(), 1u) << "only the languages on the device";
  EXPECT_EQ(list[0].Languages[0].Lang, "en");
  EXPECT_TRUE(web.RequestsTo(kPath).empty());

  online = true;
  ServerOffers({"on-device"});
  // Set again so that the Loading state checked below must come from the online call.
  app::MainScript::appState = app::ApplicationState::Samples;
  auto back = Get();
  EXPECT_EQ(app::MainScript::State(), app::ApplicationState::Loading);
  // The offline call sent nothing, so this one request shows that its result was not taken as
  // final.
  EXPECT_EQ(web.RequestsTo(kPath).size(), 1u);
  EXPECT_EQ(Ids(back), (std::vector<std::string>{"on-device"}));
}

TEST_F(SamplesTest, AFailedRequestIsReportedKeepsTheDevicesSamplesAndIsAskedAgain) {
  StoreSample("on-device");
  web.SetResponse("GET", kPath, {500, "{}"});
  engine::Log::Capture log;
  auto list = Get();
  EXPECT_EQ(Ids(list), (std::vector<std::string>{"on-device"}));
  EXPECT_TRUE(log.Contains("Could not fetch the sample experiences"));
  // The flag is set after a failure as well: it says that loading has ended, not that the server
  // answered.
  EXPECT_TRUE(ExperienceSamples::HasLoadedSamples);
  EXPECT_TRUE(fs::exists(SH::GetExperienceDataFileName("on-device", "en")));

  // The page displays again at once: no new request yet.
  ServerOffers({"on-device", "later"});
  // The server would now answer properly, but no time has passed since the failure, so the
  // device's list is given again.
  EXPECT_EQ(Ids(Get()), (std::vector<std::string>{"on-device"}));
  EXPECT_EQ(web.RequestsTo(kPath).size(), 1u);
  // Later the server is asked again.
  now += ExperienceSamples::RetryDelay;
  auto retry = Get();
  EXPECT_EQ(web.RequestsTo(kPath).size(), 2u);
  EXPECT_EQ(Ids(retry), (std::vector<std::string>{"on-device", "later"}));
  now += ExperienceSamples::RetryDelay;
  Get();
  EXPECT_EQ(web.RequestsTo(kPath).size(), 2u) << "a success is not asked again";
}

// Unpacks the packages from the source tree first, then lets the server send a list without them.
// Unlike "dropped" in the first test, these samples must keep their files.
TEST_F(SamplesTest, BundledSamplesAreNeverLostToAServersList) {
  content::DecompressAssetsFiles::Reset();
  content::DecompressAssetsFiles::SetPackagedAssets(
      std::make_shared<engine::FakePackagedAssets>(fs::path(MORVEL_SOURCE_DIR) / "resources" / "packages"));
  auto extraction = content::DecompressAssetsFiles::DecompressAssetsIfNeededAsync();
  ASSERT_TRUE(WaitFor([&] { return extraction.IsCompleted(); }));
  const auto before = SH::GetExperienceFileSizeOnDisk("sample-discovery", "en");
  // Without this check, a failed extraction would make the later size comparison pass as 0 equal
  // to 0.
  ASSERT_GT(before, 0);

  // A server that lists other samples: the bundled ones are not on its list...
  ServerOffers({"remote-sample"});
  EXPECT_EQ(Ids(Get()), (std::vector<std::string>{"remote-sample"}));
  // ...but their files and rows stay, and offline they are listed again.
  EXPECT_EQ(SH::GetExperienceFileSizeOnDisk("sample-discovery", "en"), before);
  online = false;
  // "remote-sample" was added to the catalogue online but has no files, so only the two bundled
  // samples remain.
  EXPECT_EQ(Ids(Get()), (std::vector<std::string>{"sample-discovery", "sample-workshop"}));
  // The package source is process-wide and TearDown does not reset it, so the test does.
  content::DecompressAssetsFiles::Reset();
}

}  // namespace
