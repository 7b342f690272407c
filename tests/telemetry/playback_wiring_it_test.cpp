// The application scene, headless and offline: a stored experience played through the main
// component; its playback events reach the three telemetry tables in the order they happened.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/AppFixture.h"
#include "content/db/Databases.h"
#include "content/storage/StorageHelper.h"
#include "engine/ui/EventData.h"
#include "identity/Identity.h"
#include "identity/IdentityEvents.h"
#include "model/DocumentJson.h"
#include "player/ExperienceScript.h"
#include "player/tags/TopicScript.h"
#include "telemetry/TelemetryClient.h"
#include "telemetry/TelemetryTables.h"
#include "support/StoredExperience.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Runs the application scene with SQLite telemetry tables and drives it as a player would: store
// an experience, launch it, click bubbles, then read the stored rows back as JSON.
class PlaybackWiring : public app_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    const auto images = std::filesystem::path(MORVEL_SOURCE_DIR) / "resources" / "db";
    db = std::make_shared<content::Databases>(images / "TelemetryDb.sqlite3", images / "ExperienceDb.sqlite3",
                                              content::StorageHelper::Root());
    db->InitializeSQLite();
  }
  void TearDown() override {
    // Pending writes get up to 20 seconds per table to finish before the databases go. The scene
    // is then released before db, so that it is gone before the tables it reports to, and the base
    // fixture comes last, in reverse of SetUp.
    db->AppInsightsTable().WaitForPendingWork(20s);
    db->RealTimeTable().WaitForPendingWork(20s);
    db->LMSReportingTable().WaitForPendingWork(20s);
    scene = {};
    db.reset();
    AppFixture::TearDown();
  }
  // Stores the fixture as the en version of the experience, with its media, before launching it,
  // so that playing needs no download. The returned pointer is borrowed. The caller must check
  // IsRunning, since a failed load also ends the wait.
  player::ExperienceScript* LaunchStored(const std::string& fixture, const std::string& id) {
    std::ifstream in(std::string(MORVEL_SOURCE_DIR) + "/tests/fixtures/experiences/" + fixture, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    auto doc = std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(s.str()));
    auto write = content::StorageHelper::WriteExperienceDataAsync(id, "en", doc);
    // The write is asynchronous and must be complete before the launch. EXPECT is used because
    // ASSERT needs a function returning void.
    EXPECT_TRUE(StepUntilReal([&] { return write.IsCompleted(); }));
    testing_support::CompleteStoredMedia(id, "en", doc, "gradient");
    main()->LaunchExperience(id, "en", false);
    auto* player = app::Config::experienceScript.get();
    // LastError ends the wait early, so a failed load does not keep the loop stepping.
    EXPECT_TRUE(StepUntilReal([&] { return player->IsRunning() || player->LastError.has_value(); }));
    Step(3);
    return player;
  }
  // Calls the bubble's click handler directly, with no pointing involved. The steps afterwards let
  // the effects of the click run before the next one. ASSERT leaves only this method, so the
  // calling test goes on after a missing bubble.
  void Click(player::ExperienceScript* player, const std::string& id) {
    auto* t = player->FindTopic(id);
    ASSERT_TRUE(t && t->bubble.alive()) << id;
    engine::PointerEventData data;
    t->bubble->GetComponent<player::BubbleClick>()->OnPointerClick(data);
    Step(10);
  }
  // Reads up to 1000 rows of a table whose rows have a SerializedEvent. It waits for pending work
  // first, as the latest events could otherwise be missing. A row that is not valid JSON throws
  // and fails the test.
  template <class Table>
  std::vector<json> Rows(Table& table) {
    EXPECT_TRUE(table.WaitForPendingWork(20s));
    std::vector<json> out;
    for (const auto& r : table.GetElements(1000)) out.push_back(json::parse(r.SerializedEvent));
    return out;
  }
  std::shared_ptr<content::Databases> db;
};

TEST_F(PlaybackWiring, APlaythroughsEventsReachTheThreeTablesInOrder) {
  Launch();  // offline: every item is stored
  auto user = std::make_shared<identity::UserIdentity>();
  user->Id = "ann";
  user->xApiContext = json::parse(R"({"endpoint":"https://lrs.example/xapi/","auth":"Basic YW5uOnB3",)"
                                  R"("actor":{"mbox":"mailto:ann@example.org"},)"
                                  R"("registration":"8f2c5a1e-3b4d-4c6e-9f70-1a2b3c4d5e6f","activityId":"https://lms.example/a"})");
  // The user is announced before the launch, as the xApi context comes with the user.
  identity::IdentityEvents::UserChanged().Invoke(user);
  auto* player = LaunchStored("playthrough.json", "exp-play");
  ASSERT_TRUE(player && player->IsRunning());
  Click(player, "info-a");
  Click(player, "door-b");
  Step(2);
  Click(player, "door-lose");
  // The expected lists end with a heat map and CloseSession, so leaving has to be complete before
  // the tables are read.
  auto exit = main()->ExitExperienceAsync();
  ASSERT_TRUE(StepUntilReal([&] { return exit.IsCompleted(); }));

  // Each table has its own format, so the name of the event, or the verb, sits in a different
  // place in each.
  std::vector<std::string> ai, rt, xapi;
  for (const auto& e : Rows(db->AppInsightsTable())) ai.push_back(e["data"]["baseData"]["name"]);
  for (const auto& e : Rows(db->RealTimeTable())) rt.push_back(e["EventName"]);
  for (const auto& e : Rows(db->LMSReportingTable())) xapi.push_back(e["statement"]["verb"]["display"]["en-US"]);
  // The launch's own download (every file already there) reports first; each bubble clicked
  // sends its TopicClick before what the click sets off.
  EXPECT_EQ(ai, (std::vector<std::string>{"Download_AlreadyDownloaded", "Download_Success", "Launch_referral",
                                          "Launch_StartExperience", "Launch_ChangeWorld", "Launch_TopicClick",
                                          "Launch_WinStar", "Launch_TopicClick", "Launch_WinStar", "Launch_HeatMap",
                                          "Launch_ChangeWorld", "Launch_TopicClick", "Launch_HeatMap", "Launch_ChangeWorld",
                                          "Launch_Failure", "Launch_HeatMap", "Launch_CloseSession"}));
  // The same sequence as above without its first three entries, 14 events instead of 17: the two
  // download events and Launch_referral do not reach this table. A world that is left sends its
  // heat map before the next ChangeWorld, which gives three world changes and three heat maps, the
  // last one before CloseSession.
  EXPECT_EQ(rt, (std::vector<std::string>{"Launch_StartExperience", "Launch_ChangeWorld", "Launch_TopicClick", "Launch_WinStar",
                                          "Launch_TopicClick", "Launch_WinStar", "Launch_HeatMap", "Launch_ChangeWorld",
                                          "Launch_TopicClick", "Launch_HeatMap", "Launch_ChangeWorld", "Launch_Failure",
                                          "Launch_HeatMap", "Launch_CloseSession"}));
  // Only five statements: the two scored match the two WinStar events, while clicks, world changes
  // and heat maps leave none.
  EXPECT_EQ(xapi, (std::vector<std::string>{"attended", "scored", "scored", "failed", "completed"}));
  // Every event names the launch it belongs to.
  auto rows = Rows(db->RealTimeTable());
  // The launch id is not known beforehand, so the first row serves as the reference.
  for (const auto& e : rows) EXPECT_EQ(e["EventData"]["launchId"], rows.front()["EventData"]["launchId"]);
  EXPECT_EQ(rows.front()["EventData"]["experienceId"], "exp-play");
  // A click names the world it happened in and the tag clicked, with no data.
  std::vector<json> clicks;
  for (const auto& e : rows)
    if (e["EventName"] == "Launch_TopicClick") clicks.push_back(e["EventData"]);
  // One row for each Click call. The test stops otherwise, since the next lines index into the
  // list.
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_EQ(clicks[0]["topicId"], "info-a");
  EXPECT_EQ(clicks[1]["topicId"], "door-b");
  EXPECT_EQ(clicks[2]["topicId"], "door-lose");
  EXPECT_EQ(clicks[0]["worldId"], "start");
  EXPECT_EQ(clicks[0]["topicType"], "Info");
  for (const auto& c : clicks) EXPECT_TRUE(c["data"].is_null());
}

}  // namespace

namespace {

TEST_F(PlaybackWiring, QuittingDuringAPlayClosesItsSessionBeforeTheWindowCloses) {
  Launch();  // offline: what quitting tracks is stored for the next start
  auto user = std::make_shared<identity::UserIdentity>();
  user->Id = "ann";
  user->xApiContext = json::parse(R"({"endpoint":"https://lrs.example/xapi/","auth":"Basic YW5uOnB3",)"
                                  R"("actor":{"mbox":"mailto:ann@example.org"},)"
                                  R"("registration":"8f2c5a1e-3b4d-4c6e-9f70-1a2b3c4d5e6f","activityId":"https://lms.example/a"})");
  identity::IdentityEvents::UserChanged().Invoke(user);
  auto* player = LaunchStored("playthrough.json", "exp-play");
  ASSERT_TRUE(player && player->IsRunning());
  Click(player, "info-a");
  // Copied before quitting, so the comparison below does not depend on what the player holds
  // afterwards.
  const auto launchId = player->CurrentLaunchId;

  main()->OnApplicationQuit();
  // Comes after OnApplicationQuit, so that the events tracked by quitting are taken in before
  // telemetry closes.
  telemetry::TelemetryClient::CloseAtExit(std::chrono::milliseconds(1500));
  std::vector<std::string> rt, xapi;
  for (const auto& e : Rows(db->RealTimeTable())) rt.push_back(e["EventName"]);
  for (const auto& e : Rows(db->LMSReportingTable())) xapi.push_back(e["statement"]["verb"]["display"]["en-US"]);
  // Needed for rt.end() - 2, which would point outside a shorter list. Only the end of the list is
  // compared, as the earlier events do not matter here.
  ASSERT_GE(rt.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(rt.end() - 2, rt.end()),
            (std::vector<std::string>{"Launch_HeatMap", "Launch_CloseSession"}));
  EXPECT_EQ(xapi.back(), "completed");
  auto close = Rows(db->RealTimeTable()).back();
  EXPECT_EQ(close["EventData"]["launchId"], *launchId);
  // Closed once: nothing more is tracked for the launch as the scene goes.
  const auto count = db->RealTimeTable().GetElementsCount();
  // A second quit must find the session already closed; an equal row count shows that neither
  // closing event is sent twice.
  main()->OnApplicationQuit();
  EXPECT_EQ(db->RealTimeTable().GetElementsCount(), count);
  // Undoes CloseAtExit: TearDown still works with the tables, and the exit state cleared by the
  // static ResetExit would outlast this fixture.
  db->AppInsightsTable().Reopen();
  db->RealTimeTable().Reopen();
  db->LMSReportingTable().Reopen();
  telemetry::TelemetryStore::ResetExit();
}

}  // namespace
