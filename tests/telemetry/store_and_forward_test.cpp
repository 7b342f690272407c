// Store-and-forward against recording sinks on real telemetry databases: direct sends, storing,
// the send pass, failures, unreadable rows, the insert lock, the store limits, and the routing of
// TelemetryClient over the three tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "content/StorageFixture.h"
#include "engine/core/Clock.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Log.h"
#include "telemetry/ErrorManager.h"
#include "telemetry/InsightsManager.h"
#include "telemetry/TelemetryClient.h"
#include "telemetry/TelemetryTables.h"

namespace {

using namespace std::chrono_literals;
using telemetry::RecordingTelemetrySink;

// Puts a recording sink behind each of the three real tables and a switch in place of the network
// check. A test turns `online` on or off, hands rows to a table, waits for the pool, then compares
// what the sinks recorded with what the tables still hold.
class StoreAndForwardTest : public content_test::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    // The check reads a member of this fixture, so it must not outlive it. TearDown puts the
    // normal check back.
    telemetry::TelemetryStore::SetOnlineCheck([this] { return online.load(); });
    db->AppInsightsTable().SetSink(ai);
    db->RealTimeTable().SetSink(rt);
    db->LMSReportingTable().SetSink(lms);
    // May be called from a pool thread, so the list is filled under the mutex and read through
    // Tracked().
    telemetry::TelemetryClient::SetExceptionSink([this](const std::string& type, const std::string& message) {
      std::lock_guard lock(m);
      tracked.push_back(type + ": " + message);
    });
  }
  void TearDown() override {
    // First of all, since work still on the pool uses the sinks, the online switch and the
    // database that the next lines take away.
    Settle();
    telemetry::TelemetryStore::ResetOnlineCheck();
    telemetry::TelemetryClient::Reset();
    telemetry::LMSReportingTable::SetxAPIContextSource({});
    engine::Clock::Reset();
    DatabaseFixture::TearDown();
  }
  void Settle() {
    db->AppInsightsTable().WaitForPendingWork(20s);
    db->RealTimeTable().WaitForPendingWork(20s);
    db->LMSReportingTable().WaitForPendingWork(20s);
  }
  // Leaves n rows in the table without any request: it goes offline, hands the rows over, waits,
  // and restores the earlier state. `from` shifts the numbers in the text so that rows of several
  // calls stay distinct.
  template <class Table>
  void Store(Table& table, int n, int from = 0) {
    // Sets the switch to false and returns its old value in one step.
    bool was = online.exchange(false);
    for (int i = 0; i < n; ++i) {
      // The row type is taken from what GetElements returns, so one helper serves all three
      // tables. Inside decltype the call is not carried out.
      typename decltype(table.GetElements(1))::value_type row;
      row.SerializedEvent = "{\"n\":" + std::to_string(from + i) + "}";
      table.SendOrStoreAsync(row);
    }
    // Must come before the switch is restored: a row still waiting on the pool could otherwise
    // find itself online and be sent.
    ASSERT_TRUE(table.WaitForPendingWork(20s));
    online = was;
  }
  std::vector<std::string> Tracked() {
    std::lock_guard lock(m);
    return tracked;
  }
  // A row that was sent directly may have no id yet. It becomes -1, which no stored row uses.
  static std::vector<std::int64_t> Ids(const RecordingTelemetrySink::Call& c) {
    std::vector<std::int64_t> out;
    for (auto id : c.ids) out.push_back(id.value_or(-1));
    return out;
  }
  // The ids in the order the table hands its rows out, which the tests take as oldest first. Every
  // stored row has an id, so it is read without a check. The limit of 1000 is far above what is
  // stored here.
  template <class Table>
  static std::vector<std::int64_t> StoredIds(Table& table) {
    std::vector<std::int64_t> out;
    for (const auto& r : table.GetElements(1000)) out.push_back(*r.Id);
    return out;
  }

  // Atomic because tests change it while pool threads may be asking for it.
  std::atomic<bool> online{true};
  std::shared_ptr<RecordingTelemetrySink> ai = std::make_shared<RecordingTelemetrySink>();
  std::shared_ptr<RecordingTelemetrySink> rt = std::make_shared<RecordingTelemetrySink>();
  std::shared_ptr<RecordingTelemetrySink> lms = std::make_shared<RecordingTelemetrySink>();
  std::mutex m;
  std::vector<std::string> tracked;
};

TEST_F(StoreAndForwardTest, OnlineSendsAtOnceOfflineStoresWithoutARequest) {
  auto& table = db->RealTimeTable();
  telemetry::RealTimeTelemetryElement row;
  row.SerializedEvent = R"({"n":1})";
  table.SendOrStoreAsync(row);
  ASSERT_TRUE(table.WaitForPendingWork(20s));
  ASSERT_EQ(rt->CallCount(), 1u);
  // A direct send is a single request and leaves the event's time alone, as the event has just
  // happened. Only rows coming out of the store ask for a time update.
  EXPECT_FALSE(rt->Calls()[0].batch);
  EXPECT_FALSE(rt->Calls()[0].shouldUpdateTime);
  EXPECT_EQ(rt->SentEvents(), std::vector<std::string>{R"({"n":1})"});
  EXPECT_EQ(table.GetElementsCount(), 0);

  online = false;
  table.SendOrStoreAsync(row);
  ASSERT_TRUE(table.WaitForPendingWork(20s));
  // Still one call: offline, the sink is not even tried.
  EXPECT_EQ(rt->CallCount(), 1u);
  ASSERT_EQ(table.GetElementsCount(), 1);
  auto stored = table.GetElements(1)[0];
  EXPECT_EQ(stored.SerializedEvent, R"({"n":1})");
  // The time of storing is set by the table, since the row handed in had none. The age limit is
  // measured from it.
  EXPECT_TRUE(stored.StoredAt.has_value());

  // Online again, the next pass sends it with its stored time brought forward.
  online = true;
  // A pass runs in the calling thread and returns its counts, so no wait is needed here.
  auto pass = table.SendRemainingElements();
  EXPECT_EQ(pass.sent, 1);
  EXPECT_EQ(table.GetElementsCount(), 0);
  EXPECT_TRUE(rt->Calls().back().shouldUpdateTime);
}

TEST_F(StoreAndForwardTest, AFailingOrThrowingSinkCausesOneRequestThenTheRowIsStored) {
  for (bool throwing : {false, true}) {
    SCOPED_TRACE(throwing ? "throwing" : "failing");
    // Forgets the calls of the previous round, so that one request is expected in each.
    rt->Clear();
    // The first round answers with a failure, the second throws. Only one of the two is on at a
    // time.
    rt->SetFailing(!throwing);
    rt->SetThrowing(throwing);
    auto& table = db->RealTimeTable();
    // The row of the first round is still stored in the second, so the count is compared with this
    // and not with one.
    const auto before = table.GetElementsCount();
    telemetry::RealTimeTelemetryElement row;
    row.SerializedEvent = R"({"n":2})";
    table.SendOrStoreAsync(row);
    ASSERT_TRUE(table.WaitForPendingWork(20s));
    // A failed direct send is not tried again at once. Trying again is left to the next pass.
    EXPECT_EQ(rt->CallCount(), 1u);
    EXPECT_EQ(table.GetElementsCount(), before + 1);
  }
}

TEST_F(StoreAndForwardTest, APassSendsTheOldestTenPerStepAndDeletesWhatWasSent) {
  auto& table = db->RealTimeTable();
  Store(table, 23);
  const auto all = StoredIds(table);
  ASSERT_EQ(all.size(), 23u);

  // The first step only: the sink goes down after it.
  rt->SetOnCall([this] {
    if (rt->CallCount() >= 1) rt->SetFailing(true);
  });
  auto first = table.SendRemainingElements();
  EXPECT_TRUE(first.failed);
  auto calls = rt->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[0].batch);
  // The first step takes the ten oldest rows. They are gone from the table afterwards, while the
  // ten of the failed step and the three after them all remain.
  EXPECT_EQ(Ids(calls[0]), std::vector<std::int64_t>(all.begin(), all.begin() + 10));
  EXPECT_EQ(StoredIds(table), std::vector<std::int64_t>(all.begin() + 10, all.end()));

  // Back up: the rest goes in steps of 10 and 3, oldest first, and the table empties.
  rt->SetOnCall({});
  rt->SetFailing(false);
  rt->Clear();
  auto second = table.SendRemainingElements();
  EXPECT_FALSE(second.failed);
  // 23 rows less the 10 of the first pass.
  EXPECT_EQ(second.sent, 13);
  calls = rt->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(Ids(calls[0]), std::vector<std::int64_t>(all.begin() + 10, all.begin() + 20));
  EXPECT_EQ(Ids(calls[1]), std::vector<std::int64_t>(all.begin() + 20, all.end()));
  EXPECT_EQ(table.GetElementsCount(), 0);
}

TEST_F(StoreAndForwardTest, AFailedBatchKeepsItsRows) {
  // All or nothing: the request fails, every row stays.
  auto& insights = db->AppInsightsTable();
  Store(insights, 12);
  ai->SetFailing(true);
  auto pass = insights.SendRemainingElements();
  EXPECT_TRUE(pass.failed);
  // Twelve rows would need two requests. The pass ends with the failure of the first and does not
  // try the other two rows.
  EXPECT_EQ(ai->CallCount(), 1u);
  EXPECT_EQ(insights.GetElementsCount(), 12);

  // Per row: what the server took is deleted, the rest waits, the pass ends.
  auto& realTime = db->RealTimeTable();
  Store(realTime, 12);
  const auto ids = StoredIds(realTime);
  // Both ids are in the first step of ten. Eight rows are taken and deleted, and the second step,
  // ids[10] and ids[11], is never sent, which gives the four that remain below.
  rt->SetFailingIds({ids[2], ids[7]});
  pass = realTime.SendRemainingElements();
  EXPECT_TRUE(pass.failed);
  EXPECT_EQ(pass.sent, 8);
  EXPECT_EQ(StoredIds(realTime), (std::vector<std::int64_t>{ids[2], ids[7], ids[10], ids[11]}));
}

TEST_F(StoreAndForwardTest, RowByRowStopsAtTheFirstFailure) {
  auto& table = db->LMSReportingTable();
  Store(table, 12);
  const auto ids = StoredIds(table);
  // This table sends one row per request. Three go through, the fourth fails and ends the pass:
  // four calls, three rows sent, nine kept.
  lms->SetFailingIds({ids[3]});
  auto pass = table.SendRemainingElements();
  EXPECT_TRUE(pass.failed);
  EXPECT_EQ(pass.sent, 3);
  EXPECT_EQ(lms->CallCount(), 4u);
  for (const auto& c : lms->Calls()) EXPECT_FALSE(c.batch);
  EXPECT_EQ(StoredIds(table), std::vector<std::int64_t>(ids.begin() + 3, ids.end()));
}

TEST_F(StoreAndForwardTest, AnUnreadableRowIsSetAsideAndReportedOnceInsteadOfBlockingTheRest) {
  auto& table = db->RealTimeTable();
  Store(table, 3);
  // The real-time table is in the second telemetry database, so the broken rows are written
  // through that connection, past the checks of the table.
  auto conn = db->telemetry2->Connection();
  conn->Execute("INSERT INTO RealTimeTelemetryElement (SerializedEvent) VALUES ('{\"cut off')");
  // A row without any text is unreadable too and must not stop the pass.
  conn->Execute("INSERT INTO RealTimeTelemetryElement (SerializedEvent) VALUES (NULL)");
  // Good rows on both sides of the broken ones, numbered 3 to 5, show that the pass goes on behind
  // them.
  Store(table, 3, 3);
  engine::Log::Capture log;
  auto pass = table.SendRemainingElements();
  EXPECT_FALSE(pass.failed);
  EXPECT_EQ(pass.sent, 6);
  EXPECT_EQ(pass.setAside, 2);
  EXPECT_EQ(table.GetElementsCount(), 0);
  EXPECT_EQ(table.SetAsideCount(), 2);
  // The text is kept exactly as it was found, so it can still be looked at.
  EXPECT_EQ(conn->ScalarText("SELECT SerializedEvent FROM TelemetrySetAside ORDER BY Id LIMIT 1"), "{\"cut off");
  EXPECT_EQ(rt->SentCount(), 6u);
  EXPECT_TRUE(log.Contains("2 unreadable telemetry rows of RealTimeTelemetryElement were moved to TelemetrySetAside"));
  // One message covers both rows, and the second pass below adds none, since they are no longer in
  // the table.
  EXPECT_EQ(log.Count(engine::Log::Level::Error), 1u);
  table.SendRemainingElements();
  EXPECT_EQ(log.Count(engine::Log::Level::Error), 1u);
  // The report goes to the log alone. It is not sent on as exception telemetry.
  EXPECT_TRUE(Tracked().empty());
}

TEST_F(StoreAndForwardTest, PassesOfOneTableNeverOverlap) {
  auto& table = db->RealTimeTable();
  Store(table, 5);
  // inSink tells the test that the first pass is in the middle of its request, and release lets it
  // go on. Together they hold the pass at a known point.
  std::atomic<bool> inSink{false}, release{false};
  rt->SetOnCall([&] {
    inSink = true;
    while (!release) std::this_thread::sleep_for(1ms);
  });
  std::thread first([&] { table.SendRemainingElements(); });
  while (!inSink) std::this_thread::sleep_for(1ms);
  // Runs while the first pass is held. It must return at once: release is set only afterwards, so
  // a pass that waited here would never end.
  auto second = table.SendRemainingElements();
  EXPECT_TRUE(second.skipped);
  release = true;
  first.join();
  // All five rows fit into one step, and the skipped pass sent nothing of its own.
  EXPECT_EQ(rt->CallCount(), 1u);
  EXPECT_EQ(table.GetElementsCount(), 0);
}

TEST_F(StoreAndForwardTest, RowsStoredDuringAPassAreKept) {
  auto& table = db->RealTimeTable();
  Store(table, 15);
  rt->SetFailingSingles(true);  // the direct sends of the new rows fail: they are stored
  std::atomic<int> calls{0};
  std::atomic<bool> storedDuringPass{false};
  rt->SetOnCall([&] {
    // Only the first request stores rows. The later ones return here, or each would add five more
    // and the pass would not come to an end.
    if (calls++ != 0) return;
    for (int i = 0; i < 5; ++i) {
      telemetry::RealTimeTelemetryElement row;
      row.SerializedEvent = "{\"during\":" + std::to_string(i) + "}";
      table.SendOrStoreAsync(row);
    }
    // The pass holds no lock while it sends: the inserts go through now.
    auto end = std::chrono::steady_clock::now() + 10s;
    while (table.GetElementsCount() < 20 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    // Kept in a flag and checked after the pass, outside the hook.
    storedDuringPass = table.GetElementsCount() >= 20;
  });
  auto pass = table.SendRemainingElements();
  ASSERT_TRUE(table.WaitForPendingWork(20s));
  EXPECT_TRUE(storedDuringPass);
  EXPECT_FALSE(pass.failed);
  // The rows added on the way are sent by the same pass, because it looks for more until the table
  // is empty.
  EXPECT_EQ(pass.sent, 20);
  EXPECT_EQ(table.GetElementsCount(), 0);
  auto sent = rt->SentEvents();
  // A set drops repeats, so 20 means that every event was sent and that none stands in for
  // another.
  EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), 20u);
}

TEST_F(StoreAndForwardTest, AnInsertThatTimesOutOnTheLockIsReported) {
  auto& table = db->RealTimeTable();
  // Short, so that the test does not wait long for inserts that are meant to fail.
  table.SetInsertLockTimeout(50ms);
  // Takes the insert lock without waiting and keeps it, so that none of the inserts below can get
  // it.
  ASSERT_TRUE(table.semaphore.Wait(0));
  engine::Log::Capture log;
  online = false;
  for (int i = 0; i < 3; ++i) {
    telemetry::RealTimeTelemetryElement row;
    row.SerializedEvent = "{}";
    table.SendOrStoreAsync(row);
  }
  ASSERT_TRUE(table.WaitForPendingWork(20s));
  // Given back before the checks and the last Store, which needs the lock to insert its rows.
  table.semaphore.Release();
  // Each of the three rows counts as lost: the insert gives up after its wait and does not try
  // again.
  EXPECT_EQ(table.LostRows(), 3);
  EXPECT_EQ(table.GetElementsCount(), 0);
  EXPECT_TRUE(log.Contains("The insert lock of RealTimeTelemetryElement was not free within 50 ms"));
  EXPECT_TRUE(Tracked().empty());
  // The lock free again, rows are stored.
  Store(table, 2);
  EXPECT_EQ(table.GetElementsCount(), 2);
}

TEST_F(StoreAndForwardTest, TheStoresOwnInsertFailureIsReportedButNeverTrackedAsTelemetry) {
  auto& insights = db->AppInsightsTable();
  // With its table gone, every insert fails in the database itself and not on the lock.
  db->telemetry1->Connection()->Execute("DROP TABLE TelemetryElement");
  engine::Log::Capture log;
  online = false;
  telemetry::TelemetryElement row;
  row.SerializedEvent = "{}";
  insights.SendOrStoreAsync(row);
  ASSERT_TRUE(insights.WaitForPendingWork(20s));
  // Were the failure tracked, another row would be on its way through the pool. Waiting once more
  // makes sure it would be seen by the checks below.
  Settle();
  EXPECT_EQ(insights.LostRows(), 1);
  EXPECT_TRUE(log.Contains("Could not store event in TelemetryElement table!"));
  // Not tracked: a tracked failure would be one more row for the same failing table, and so on.
  EXPECT_TRUE(Tracked().empty());
  EXPECT_EQ(log.Count(engine::Log::Level::Error), 1u);
}

TEST_F(StoreAndForwardTest, PastItsLimitsTheStoreDropsTheOldestRowsAndReportsHowMany) {
  auto& table = db->LMSReportingTable();
  const auto t0 = std::chrono::system_clock::now();
  // The time of storing follows the engine clock, so rows written now count as 40 days old once
  // the clock is set back to t0.
  engine::Clock::Set([t0] { return t0 - std::chrono::hours(24 * 40); });
  Store(table, 2);  // 40 days old
  engine::Clock::Set([t0] { return t0; });
  Store(table, 6, 2);
  const auto ids = StoredIds(table);
  // At most five rows, none older than 30 days. Of eight rows, age removes two and leaves six, and
  // the count removes one more.
  table.SetStoreLimits({5, std::chrono::hours(24 * 30)});
  engine::Log::Capture log;
  online = false;  // the limits hold offline too
  auto pass = table.SendRemainingElements();
  EXPECT_EQ(pass.dropped, 3);  // two by age, then one by count
  EXPECT_EQ(StoredIds(table), std::vector<std::int64_t>(ids.begin() + 3, ids.end()));
  EXPECT_EQ(table.DroppedRows(), 3);
  EXPECT_TRUE(log.Contains("dropped the 3 oldest rows"));
  // Offline, the pass only trims the table and makes no request.
  EXPECT_EQ(lms->CallCount(), 0u);
}

TEST_F(StoreAndForwardTest, TheClientOffersEachEventToTheTablesThatWantIt) {
  // Offline, each table that wants an event stores it, so the growth of the three counts shows the
  // routing.
  online = false;
  auto counts = [&] {
    return std::vector<std::int64_t>{db->LMSReportingTable().GetElementsCount(), db->RealTimeTable().GetElementsCount(),
                                     db->AppInsightsTable().GetElementsCount()};
  };
  struct Case {
    std::string name;
    bool xapi;
    std::vector<std::int64_t> added;  // xAPI, real-time, Application Insights
  };
  // Application Insights takes every event. Real-time leaves out the download, medium and duration
  // events, and xAPI takes the star and the duration only while there is a context. The heat map
  // is for real-time but not for xAPI.
  const std::vector<Case> cases = {
      {"Download_Start", true, {0, 0, 1}},
      {"Medium_Push", true, {0, 0, 1}},
      {"Launch_WinStar", true, {1, 1, 1}},
      {"Launch_WinStar", false, {0, 1, 1}},
      {"Launch_DurationUpdate", false, {0, 0, 1}},
      {"Launch_DurationUpdate", true, {1, 0, 1}},
      {"Launch_HeatMap", true, {0, 1, 1}},
  };
  telemetry::InsightsPlayerContext player;
  player.hasDocument = true;
  telemetry::InsightsManager::SetPlayerSource([player] { return std::optional<telemetry::InsightsPlayerContext>(player); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + (c.xapi ? " with xAPI" : ""));
    // An empty context stands for a player started without xAPI. The source is replaced for each
    // case before the event is tracked.
    telemetry::LMSReportingTable::SetxAPIContextSource([x = c.xapi]() -> std::optional<telemetry::xApiContext> {
      if (!x) return std::nullopt;
      return telemetry::xApiContext::FromJson({{"endpoint", "https://lrs.example/"}, {"auth", "Basic abc"}});
    });
    auto before = counts();
    auto event = telemetry::InsightsManager::NewEvent(c.name);
    // Real-time events cannot be built without this time.
    event.Properties.Set("timeCalled", telemetry::TelemetryTimeNow());
    telemetry::TelemetryClient::TrackEvent(event);
    Settle();
    auto after = counts();
    // Compares the growth and not the totals, since the rows of earlier cases stay in the tables.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(after[i] - before[i], c.added[i]) << i;
  }
  // The first two cases add nothing to this table, so its oldest row is the star event of the
  // third.
  auto row = db->RealTimeTable().GetElements(1)[0];
  EXPECT_EQ(nlohmann::json::parse(row.SerializedEvent)["EventName"], "Launch_WinStar");
}

TEST_F(StoreAndForwardTest, AFailingTableNeverKeepsTheEventFromTheOthers) {
  online = false;
  // The xAPI filter fails: the real-time and Application Insights tables still get the event,
  // and the failure is tracked as exception telemetry.
  telemetry::LMSReportingTable::SetxAPIContextSource(
      []() -> std::optional<telemetry::xApiContext> { throw std::runtime_error("no xAPI profile"); });
  telemetry::InsightsManager::SetPlayerSource([] { return std::optional<telemetry::InsightsPlayerContext>(telemetry::InsightsPlayerContext{}); });
  // This path builds the event itself from the player source above, unlike the test before, which
  // hands over a finished one.
  telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::Success);
  Settle();
  // Removes the player source, which TearDown of the fixture does not do.
  telemetry::InsightsManager::Reset();
  EXPECT_EQ(db->LMSReportingTable().GetElementsCount(), 0);
  EXPECT_EQ(db->RealTimeTable().GetElementsCount(), 1);
  // Two rows for one event: the exception from the xAPI filter and the event itself.
  ASSERT_EQ(db->AppInsightsTable().GetElementsCount(), 2);
  auto rows = db->AppInsightsTable().GetElements(2);
  // The exception is the older row, because the xAPI table is asked before Application Insights
  // receives the event.
  auto exception = nlohmann::json::parse(rows[0].SerializedEvent);
  EXPECT_EQ(exception["name"], "ExceptionData");
  EXPECT_EQ(exception["data"]["baseData"]["exceptions"][0]["message"], "no xAPI profile");
  EXPECT_EQ(nlohmann::json::parse(rows[1].SerializedEvent)["data"]["baseData"]["name"], "Launch_Success");
  EXPECT_EQ(Tracked(), std::vector<std::string>{"std::runtime_error: no xAPI profile"});
}

TEST_F(StoreAndForwardTest, AReportedExceptionFromAPoolThreadIsStoredAsExceptionTelemetryOnly) {
  online = false;
  // The report is made on a thread of its own. The join makes sure the row has been handed over
  // before Settle waits for the pool.
  std::thread worker([] { telemetry::ErrorManager::Report(std::runtime_error("upload failed"), std::string("Could not upload")); });
  worker.join();
  Settle();
  ASSERT_EQ(db->AppInsightsTable().GetElementsCount(), 1);
  auto item = nlohmann::json::parse(db->AppInsightsTable().GetElements(1)[0].SerializedEvent);
  EXPECT_EQ(item["name"], "ExceptionData");
  const auto& details = item["data"]["baseData"]["exceptions"][0];
  EXPECT_EQ(details["typeName"], "std::runtime_error");
  EXPECT_EQ(details["message"], "upload failed");
  EXPECT_EQ(item["data"]["baseData"]["properties"]["unity"], "1");
  // Exception items go to Application Insights alone. The other two tables take only events.
  EXPECT_EQ(db->RealTimeTable().GetElementsCount(), 0);
  EXPECT_EQ(db->LMSReportingTable().GetElementsCount(), 0);
}

TEST_F(StoreAndForwardTest, RowsWrittenDirectlyIntoAFreshStoreGetItsSchemaFirst) {
  // The image's tables get StoredAt from the database upgrade: a direct write has it at once.
  auto& table = db->LMSReportingTable();
  telemetry::LMSReportingElement row;
  row.SerializedEvent = "{}";
  table.InsertElement(row);
  // InsertElement writes the new id back into the row it was given.
  ASSERT_TRUE(row.Id);
  EXPECT_TRUE(table.GetElements(1)[0].StoredAt);
  telemetry::RealTimeTelemetryElement other;
  other.SerializedEvent = "{}";
  // The same row twice, without an id. With nothing to replace, each copy becomes a row of its
  // own, which makes two.
  EXPECT_TRUE(db->RealTimeTable().InsertOrReplaceSafe(std::vector<telemetry::RealTimeTelemetryElement>{other, other}));
  EXPECT_EQ(db->RealTimeTable().GetElementsCount(), 2);
}

TEST_F(StoreAndForwardTest, SynchronisationPassesEachTableAtOnceAndThenEveryInterval) {
  // Three different numbers, each below ten, so that the requests of a whole pass can be told
  // apart below.
  Store(db->AppInsightsTable(), 3);
  Store(db->RealTimeTable(), 4);
  Store(db->LMSReportingTable(), 2);
  auto* host = engine::SceneObject::Create("host");
  struct Host : engine::Component {};
  auto* component = host->AddComponent<Host>();
  telemetry::TelemetryClient::StartDataSynchronization(*component);
  telemetry::TelemetryClient::StartDataSynchronization(*component);  // starts nothing more
  auto empty = [&] {
    return db->AppInsightsTable().GetElementsCount() == 0 && db->RealTimeTable().GetElementsCount() == 0 &&
           db->LMSReportingTable().GetElementsCount() == 0;
  };
  ASSERT_TRUE(StepUntilReal(empty));
  // A pass looks once more for rows after its last send: let it end before storing again.
  Settle();
  // Application Insights and real-time send their rows in one batch each. The xAPI table sends its
  // two rows one by one.
  EXPECT_EQ(ai->CallCount(), 1u);
  EXPECT_EQ(rt->CallCount(), 1u);
  EXPECT_EQ(lms->CallCount(), 2u);

  // Nothing more until the interval has passed in engine time.
  Store(db->RealTimeTable(), 1);
  Step(60);
  Settle();
  EXPECT_EQ(db->RealTimeTable().GetElementsCount(), 1);
  Step(30 * 60);
  ASSERT_TRUE(StepUntilReal([&] { return db->RealTimeTable().GetElementsCount() == 0; }));
  // One request for each round: the second start of the synchronisation has not doubled them.
  EXPECT_EQ(rt->CallCount(), 2u);
}

}  // namespace

namespace {

TEST(TelemetryRowsTest, RowsOfAnOlderStore) {
  nlohmann::ordered_json envelope = {{"name", "Launch_Success"}, {"time", "2024-03-05T14:07:09.1234567Z"}};
  auto row = telemetry::TelemetryElement::FromOld(envelope);
  // No id is carried over, so the row gets a new one when it is inserted.
  EXPECT_FALSE(row.Id);
  // The envelope is ordered, so its members keep their order in the text, name before time.
  EXPECT_EQ(row.SerializedEvent, R"({"name":"Launch_Success","time":"2024-03-05T14:07:09.1234567Z"})");
  // An old row without text gives no new row, and not an empty one.
  EXPECT_FALSE(telemetry::RealTimeTelemetryElement::FromOld(std::nullopt));
  auto rt = telemetry::RealTimeTelemetryElement::FromOld(std::string(R"({"a":1})"));
  ASSERT_TRUE(rt);
  EXPECT_EQ(rt->SerializedEvent, R"({"a":1})");
  EXPECT_FALSE(rt->Id);
}

}  // namespace

namespace {
// Answers every batch with the ids of its rows and the ids it is told to add: a receiver that
// names rows the step never sent.
class OverclaimingSink : public telemetry::RecordingTelemetrySink {
 public:
  // Ids to claim on top of the real ones in the next answer.
  std::vector<std::int64_t> extra;
  // Lets the recording sink answer first, so that the calls and the failing ids work as usual, and
  // then adds the extra ids to its successes.
  telemetry::BatchSendResult SendEventsInBatch(const std::vector<const telemetry::SQLiteTelemetry*>& rows,
                                               bool update) override {
    auto result = RecordingTelemetrySink::SendEventsInBatch(rows, update);
    // Only an answer that lists successes row by row can be added to.
    if (result.successes) result.successes->insert(result.successes->end(), extra.begin(), extra.end());
    extra.clear();  // the first answer only
    return result;
  }
};
}  // namespace

TEST_F(StoreAndForwardTest, APassDeletesOnlyRowsOfTheStepItSent) {
  auto& table = db->RealTimeTable();
  Store(table, 15);
  const auto ids = StoredIds(table);
  auto sink = std::make_shared<OverclaimingSink>();
  // The first step (ids 0..9) answers for the rows of the second step too; the second fails.
  sink->extra.assign(ids.begin() + 10, ids.end());
  // The second step really fails, so these five rows have never been taken by the receiver.
  sink->SetFailingIds({ids.begin() + 10, ids.end()});
  table.SetSink(sink);
  auto pass = table.SendRemainingElements();
  EXPECT_TRUE(pass.failed);
  // The first answer names 15 rows, but only the 10 of that step are counted and deleted. A pass
  // that followed the answer blindly would lose five rows that were not sent.
  EXPECT_EQ(pass.sent, 10);
  EXPECT_EQ(StoredIds(table), std::vector<std::int64_t>(ids.begin() + 10, ids.end()));
}

TEST_F(StoreAndForwardTest, LearnersResultsAreNeverDroppedForTheirAge) {
  const auto t0 = std::chrono::system_clock::now();
  engine::Clock::Set([t0] { return t0 - std::chrono::hours(24 * 40); });
  Store(db->LMSReportingTable(), 2);
  Store(db->AppInsightsTable(), 2);
  engine::Clock::Set([t0] { return t0; });
  // A third row, stored today, shows that only the old ones are dropped and not the whole table.
  Store(db->AppInsightsTable(), 1, 2);
  online = false;
  // No limits are set in this test, so the tables' own apply. At 40 days the Application Insights
  // rows are dropped, while the learners' results are kept.
  EXPECT_EQ(db->LMSReportingTable().SendRemainingElements().dropped, 0);
  EXPECT_EQ(db->AppInsightsTable().SendRemainingElements().dropped, 2);
  EXPECT_EQ(db->LMSReportingTable().GetElementsCount(), 2);
  EXPECT_EQ(db->AppInsightsTable().GetElementsCount(), 1);
  engine::Clock::Reset();
}

TEST_F(StoreAndForwardTest, AtExitEveryQueuedAndSendingRowIsStoredAndSentAtTheNextStart) {
  // Direct sends that take longer than the exit waits: every one of them, those still queued on
  // the pool included, is stored when the application closes.
  ai->SetDelay(std::chrono::seconds(2));
  auto& table = db->AppInsightsTable();
  for (int i = 0; i < 60; ++i) {
    telemetry::TelemetryElement row;
    row.SerializedEvent = "{\"n\":" + std::to_string(i) + "}";
    table.SendOrStoreAsync(row);
  }
  // The wait of 200 milliseconds is far below the delay of two seconds, so no send can finish in
  // time. All 60 rows have to be in the table when this returns.
  telemetry::TelemetryClient::CloseAtExit(std::chrono::milliseconds(200));
  EXPECT_EQ(table.GetElementsCount(), 60);
  EXPECT_EQ(table.LostRows(), 0);
  // Closing: a row tracked now is stored, not sent.
  telemetry::TelemetryElement late;
  late.SerializedEvent = "{\"n\":60}";
  table.SendOrStoreAsync(late);
  // Checked without any wait: while closing, the row is stored before SendOrStoreAsync returns and
  // not handed to the pool.
  EXPECT_EQ(table.GetElementsCount(), 61);
  // The slow sends are still running behind the closed table. They have to end before it is opened
  // again.
  ASSERT_TRUE(table.WaitForPendingWork(20s));

  // The next start: the pass sends them all, oldest first.
  table.Reopen();
  telemetry::TelemetryStore::ResetExit();
  ai->SetDelay(std::chrono::microseconds(0));
  // Forgets the sends of the first run, so that the 61 counted below, 60 rows and the late one,
  // all come from this pass.
  ai->Clear();
  auto pass = table.SendRemainingElements();
  EXPECT_FALSE(pass.failed);
  EXPECT_EQ(table.GetElementsCount(), 0);
  std::set<std::string> sent;
  for (const auto& e : ai->SentEvents()) sent.insert(e);
  EXPECT_EQ(sent.size(), 61u);
}

TEST_F(StoreAndForwardTest, TheStoresSchemaComesWithTheDatabaseVersionAlsoOverAnEarlierBuildsColumns) {
  // A store an earlier build extended by hand (StoredAt there, version still 1) upgrades as well.
  EXPECT_EQ(db->telemetry1->MorvelDbVersion(), 2);
  // Turns the version back while the columns stay, so the upgrade meets a StoredAt that is already
  // there and must not fail on adding it again.
  db->telemetry1->set_MorvelDbVersion(1);
  EXPECT_TRUE(db->UpgradeTelemetryDbIfNeeded());
  EXPECT_EQ(db->telemetry1->MorvelDbVersion(), 2);
  auto conn = db->telemetry1->Connection();
  // A count of exactly one shows that the column is there and was not added under the same name
  // twice. All three tables are looked for in the first telemetry database.
  for (const char* table : {"TelemetryElement", "RealTimeTelemetryElement", "LMSReportingElement"})
    EXPECT_EQ(conn->ScalarInt("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = 'StoredAt'", {std::string(table)}), 1)
        << table;
  EXPECT_EQ(conn->ScalarInt("SELECT COUNT(*) FROM sqlite_master WHERE name = 'TelemetrySetAside'"), 1);
}

namespace {

TEST_F(StoreAndForwardTest, TheNextStepGoesOutWhileThePreviousOneIsBeingDeleted) {
  auto& table = db->RealTimeTable();
  Store(table, 30);
  auto conn = db->telemetry2->Connection();
  // The first request takes the table's connection, so that the delete of its rows waits; the
  // second request must still go out, and find the first step's rows not deleted yet.
  std::unique_lock<std::recursive_mutex> held(conn->mutex(), std::defer_lock);
  std::atomic<int> calls{0};
  // Stays -1 if the second request never comes, so the check on it would fail and not pass by
  // chance.
  std::int64_t storedAtSecond = -1;
  rt->SetOnCall([&] {
    const int n = ++calls;
    if (n == 1) held.lock();
    if (n == 2) {
      // Counted before the mutex is released. 30 means that the ten rows of the first step are
      // still there while the second step is already going out.
      storedAtSecond = table.GetElementsCount();
      // Has to happen here, or the waiting delete could never finish and neither could the pass.
      held.unlock();
    }
  });
  auto pass = table.SendRemainingElements();
  EXPECT_FALSE(pass.failed);
  EXPECT_EQ(pass.sent, 30);
  EXPECT_EQ(calls.load(), 3);
  EXPECT_EQ(storedAtSecond, 30);
  EXPECT_EQ(table.GetElementsCount(), 0);
}

TEST_F(StoreAndForwardTest, ADeleteThatFailsEndsThePassAndEveryRowItKeptIsSentLater) {
  auto& table = db->RealTimeTable();
  Store(table, 40);
  const auto ids = StoredIds(table);
  auto conn = db->telemetry2->Connection();
  // The second step's delete fails (its rows were sent).
  conn->Execute("CREATE TRIGGER KeepOne BEFORE DELETE ON RealTimeTelemetryElement WHEN OLD.Id = " +
                std::to_string(ids[12]) + " BEGIN SELECT RAISE(ABORT, 'the disk said no'); END");
  auto pass = table.SendRemainingElements();
  EXPECT_TRUE(pass.failed);
  // The second step was sent, but a row counts only once it is deleted, so the pass reports ten.
  EXPECT_EQ(pass.sent, 10);
  // Only the first step is deleted: nothing the pass sent after the failure is deleted either.
  EXPECT_EQ(StoredIds(table), std::vector<std::int64_t>(ids.begin() + 10, ids.end()));
  // Counts the sends of each row over both passes. `order` below is filled from the first pass
  // only.
  std::map<std::int64_t, int> sends;
  std::vector<std::int64_t> order;
  for (const auto& c : rt->Calls())
    for (auto id : Ids(c)) {
      ++sends[id];
      order.push_back(id);
    }
  // Also with a failed delete in between, the pass goes forward only and never returns to an older
  // row.
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

  conn->Execute("DROP TRIGGER KeepOne");
  // Empties the record, since the calls of the first pass have been counted already and would be
  // added a second time.
  rt->Clear();
  pass = table.SendRemainingElements();
  EXPECT_FALSE(pass.failed);
  EXPECT_EQ(table.GetElementsCount(), 0);
  for (const auto& c : rt->Calls())
    for (auto id : Ids(c)) ++sends[id];
  // Each row went at least once, and at most once more than that.
  for (auto id : ids) {
    SCOPED_TRACE(id);
    EXPECT_GE(sends[id], 1);
    // Twice at most: once in the pass whose delete failed and once in the pass after it.
    EXPECT_LE(sends[id], 2);
  }
  // The first ten were deleted properly in the first pass, so none of them may be sent again.
  for (auto id : std::vector<std::int64_t>(ids.begin(), ids.begin() + 10)) EXPECT_EQ(sends[id], 1);
}

}  // namespace
