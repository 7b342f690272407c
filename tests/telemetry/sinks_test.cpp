// The three sinks' items as built from events (Application Insights envelopes, real-time events,
// xAPI statements and results), the gaze heat map's grid, and the fake service's validators.
#include <gtest/gtest.h>

#include <cmath>

#include "common/Config.h"
#include "common/PlayerSettings.h"
#include "content/StorageFixture.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "support/FakeTelemetryDesk.h"
#include "support/FakeWebService.h"
#include "support/LightJson.h"
#include "telemetry/AppInsights.h"
#include "telemetry/HeatMap.h"
#include "telemetry/InsightsManager.h"
#include "telemetry/RealTimeTelemetry.h"
#include "telemetry/TelemetryClient.h"
#include "telemetry/xApi.h"

namespace {

using nlohmann::ordered_json;
using telemetry::EventTelemetry;
using testing_support::FakeTelemetryDesk;

// Builds the event most tests here start from. Its device id is "dev-1", and unity, deviceModel
// and timeCalled are set before the caller's own properties. That order counts, because the
// envelope test compares the property names in sequence.
EventTelemetry Event(const std::string& name, std::optional<std::string> user = std::nullopt,
                     std::vector<std::pair<std::string, std::optional<std::string>>> props = {}) {
  EventTelemetry e(name, std::move(user), std::nullopt, "dev-1");
  e.Properties.Set("unity", "1");
  e.Properties.Set("deviceModel", "Desk 3");
  // The real-time builder needs this time: it becomes eventTime there, and an event without it
  // cannot be built.
  e.Properties.Set("timeCalled", "2024-03-05T14:07:09.1234567Z");
  for (auto& [k, v] : props) e.Properties.Set(k, v);
  return e;
}

// In a data folder of its own: stored statements keep their credentials there.
class SinksTest : public content_test::DataFolderFixture {
 protected:
  // Config, endpoints, clock, client and gaze maps are reached through static calls and outlive a
  // test, so a frozen clock or a chosen host would carry over into the next one. The base fixture
  // is taken down last, after everything layered on it has been reset.
  void TearDown() override {
    app::Config::Reset();
    app::PlayerSettings::ResetEndpoints();
    engine::Clock::Reset();
    telemetry::TelemetryClient::Reset();
    telemetry::GazeHeatMaps::Reset();
    DataFolderFixture::TearDown();
  }
  // Registers four known endpoints, then makes the given host the current one. The host need not
  // be one of the four: the key test also passes a classroom address to see what a host outside
  // the list gets.
  static void UseHost(const std::string& host) {
    app::PlayerSettings::SetEndpoints({"https://prod.example", "https://dev.example", "https://shadow.example", "http://local.example"});
    auto s = app::PlayerSettings::Defaults();
    s.set_Host(host);
    app::Config::set_settings(s);
  }
};

// --- Application Insights -------------------------------------------------------------------

TEST_F(SinksTest, EnvelopeTagsFollowTheUserAndTheOperation) {
  UseHost("https://prod.example");
  // Read once and reused in the expected tags: an event without an operationId must carry the
  // session id as its operation.
  const std::string session = app::Config::ApplicationSessionId();
  struct Case {
    const char* name;
    std::optional<std::string> user;
    std::optional<std::string> operation;
    ordered_json tags;
  };
  // Only an absent user falls back to the device id in ai.user.id. An empty user stays an empty
  // ai.user.id, and a non-empty one moves to ai.user.authUserId, so each envelope has exactly one
  // of the two user tags.
  const std::vector<Case> cases = {
      {"signed-in user", "u1", std::nullopt,
       {{"ai.user.authUserId", "u1"}, {"ai.device.type", "LinuxPlayer"}, {"ai.device.model", "Desk 3"},
        {"ai.device.id", "dev-1"}, {"ai.operation.id", session}}},
      {"no user", std::nullopt, std::nullopt,
       {{"ai.user.id", "dev-1"}, {"ai.device.type", "LinuxPlayer"}, {"ai.device.model", "Desk 3"},
        {"ai.device.id", "dev-1"}, {"ai.operation.id", session}}},
      {"empty user", "", std::nullopt,
       {{"ai.user.id", ""}, {"ai.device.type", "LinuxPlayer"}, {"ai.device.model", "Desk 3"}, {"ai.device.id", "dev-1"},
        {"ai.operation.id", session}}},
      {"download operation", std::nullopt, "abc",
       {{"ai.user.id", "dev-1"}, {"ai.device.type", "LinuxPlayer"}, {"ai.device.model", "Desk 3"},
        {"ai.device.id", "dev-1"}, {"ai.operation.id", "abc"}, {"ai.operation.parentId", session}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = Event("Download_Start", c.user);
    // With an operationId of its own, the event takes that as ai.operation.id, and the session id
    // moves to ai.operation.parentId.
    if (c.operation) e.Properties.Set("operationId", c.operation);
    auto envelope = telemetry::AppInsights::Envelope(e);
    // Equality of ordered_json compares members in sequence, so this checks the order of the tags
    // as well as their values.
    EXPECT_EQ(envelope["tags"], c.tags);
    // The envelope goes through its text form, because the validator is given a plain json value
    // and not an ordered_json one. This also shows that the text itself parses.
    EXPECT_EQ(FakeTelemetryDesk::ValidateEnvelope(nlohmann::json::parse(envelope.dump())), std::nullopt);
  }
}

TEST_F(SinksTest, EventAndExceptionEnvelopesHoldTheirDataAndTheKeyOfTheHost) {
  auto keys = telemetry::AppInsightsSettings::Get();
  // The development and local hosts take the development key. The production host takes the
  // production key, and so does the classroom host, which matches none of the endpoints set by
  // UseHost.
  for (auto [host, key] : {std::pair{"https://dev.example", keys.DevelopmentKey}, {"http://local.example", keys.DevelopmentKey},
                           {"https://prod.example", keys.ProductionKey}, {"https://classroom.example/", keys.ProductionKey}}) {
    SCOPED_TRACE(host);
    UseHost(host);
    auto envelope = telemetry::AppInsights::Envelope(Event("Launch_Success", "u1", {{"worldId", "w1"}}));
    EXPECT_EQ(envelope["iKey"], key);
  }
  auto event = telemetry::AppInsights::Envelope(Event("Launch_Success", "u1", {{"worldId", "w1"}}));
  EXPECT_EQ(event["name"], "EventData");
  EXPECT_EQ(event["data"]["baseType"], "EventData");
  EXPECT_EQ(event["data"]["baseData"]["name"], "Launch_Success");
  // The names are collected by iteration, since looking each one up would not show their order.
  // The three set by Event come first and worldId, added by the caller, comes last.
  std::vector<std::string> keysInOrder;
  for (const auto& [k, v] : event["data"]["baseData"]["properties"].items()) keysInOrder.push_back(k);
  EXPECT_EQ(keysInOrder, (std::vector<std::string>{"unity", "deviceModel", "timeCalled", "worldId"}));

  // The exception is passed as an object and not as text, so the item can take both the type name,
  // with its namespace, and the message from it.
  telemetry::ExceptionTelemetry item(std::nullopt, std::nullopt, "dev-1", std::invalid_argument("bad tag"));
  auto exception = telemetry::AppInsights::Envelope(item);
  EXPECT_EQ(exception["name"], "ExceptionData");
  // A const reference into the envelope, so reading a name through it cannot add that name. The
  // parsedStack check below therefore relies on the member being written as an explicit null.
  const auto& details = exception["data"]["baseData"]["exceptions"][0];
  EXPECT_EQ(details["typeName"], "std::invalid_argument");
  EXPECT_EQ(details["message"], "bad tag");
  EXPECT_EQ(details["hasFullStack"], false);
  EXPECT_TRUE(details["parsedStack"].is_null());
  EXPECT_EQ(FakeTelemetryDesk::ValidateEnvelope(nlohmann::json::parse(exception.dump())), std::nullopt);
}

// The settings file may name another collector; without it (or empty) the build's endpoint stays,
// the keys stay the build's either way, and the settings survive a write and a read.
TEST_F(SinksTest, TheSettingsMayNameTheIngestionEndpoint) {
  // The baseline for the three cases: the keys must equal these in every case, the endpoint only
  // where the settings name none.
  const auto build = telemetry::AppInsightsSettings::BuildDefaults();
  struct Case {
    std::optional<std::string> endpoint;
    std::string expected;
  };
  for (const Case& c : {Case{std::nullopt, build.Endpoint}, Case{"", build.Endpoint},
                        Case{"https://collector.classroom.example", "https://collector.classroom.example"}}) {
    SCOPED_TRACE(c.endpoint.value_or("(none)"));
    auto s = app::PlayerSettings::Defaults();
    s.InsightsEndpoint = c.endpoint;
    // The write and read must tell an absent endpoint from an empty one, so "" has to come back as
    // "" and not as nothing. Only afterwards, in Get, do both lead to the build's endpoint.
    s = app::PlayerSettings::FromJson(s.ToJson());
    EXPECT_EQ(s.InsightsEndpoint, c.endpoint);
    app::Config::set_settings(s);
    const auto now = telemetry::AppInsightsSettings::Get();
    EXPECT_EQ(now.Endpoint, c.expected);
    EXPECT_EQ(now.ProductionKey, build.ProductionKey);
    EXPECT_EQ(now.DevelopmentKey, build.DevelopmentKey);
  }
  // Written only when set.
  EXPECT_EQ(app::PlayerSettings::Defaults().ToJson().find("InsightsEndpoint"), std::string::npos);
}

// An envelope is stamped at a past hour, then the clock is moved to t0 and the update is run. At
// 13 hours the stamp becomes the present time, at 11 hours it stays as it was.
TEST_F(SinksTest, APassBringsOnlyEnvelopesOlderThanTwelveHoursToNow) {
  const auto t0 = std::chrono::system_clock::now();
  for (auto [age, moved] : {std::pair{13, true}, {11, false}}) {
    SCOPED_TRACE(age);
    // The init-capture is needed because a C++17 lambda cannot capture a structured binding by its
    // plain name.
    engine::Clock::Set([t0, age = age] { return t0 - std::chrono::hours(age); });
    auto envelope = telemetry::AppInsights::Envelope(Event("Launch_Success"));
    // Copied before the update, which changes the envelope in place. Without the copy the 11-hour
    // case would have nothing to compare with.
    const std::string stamped = envelope["time"];
    engine::Clock::Set([t0] { return t0; });
    // The result is true in both cases, so it does not tell whether the time was moved. That has
    // to be read from the envelope.
    ASSERT_TRUE(telemetry::AppInsights::UpdateTimeToNowIfNeeded(envelope));
    // The clock stands still at t0, so the new stamp and this call give the same text down to the
    // last digit.
    if (moved) EXPECT_EQ(envelope["time"], telemetry::TelemetryTimeNow());
    else EXPECT_EQ(envelope["time"], stamped);
  }
}

// --- Real-time ------------------------------------------------------------------------------

TEST_F(SinksTest, RealTimeEventsCarryTheirDataRecord) {
  auto change = telemetry::RealTime::BuildEvent(Event("Launch_ChangeWorld", "u1",
                                                       {{"experienceName", "Tour"}, {"experienceId", "e1"}, {"launchId", "l1"},
                                                        {"worldId", "w2"}, {"fromWorld", "w1"}, {"step", "2"}}));
  // The name is carried over unchanged, while the properties are split: unity and deviceModel,
  // which Event also sets, do not appear in the EventData expected below.
  EXPECT_EQ(change["EventName"], "Launch_ChangeWorld");
  // AnonId holds the device id even for a signed-in user. AuthId and IsAuthenticated are what mark
  // the user as known.
  EXPECT_EQ(change["EventContext"],
            (ordered_json{{"AuthId", "u1"}, {"AnonId", "dev-1"}, {"AuthenticatedDeviceId", nullptr}, {"DeviceId", "dev-1"},
                          {"IsAuthenticated", true}}));
  // The record's own fields come first in a set order, with null for those the event does not
  // have, such as topicId. The remaining properties, experienceName and step, follow. The
  // comparison is sensitive to that order.
  EXPECT_EQ(change["EventData"],
            (ordered_json{{"eventTime", "2024-03-05T14:07:09.1234567Z"}, {"experienceId", "e1"}, {"launchId", "l1"},
                          {"topicId", nullptr}, {"topicType", nullptr}, {"worldId", "w2"}, {"fromWorld", "w1"},
                          {"data", nullptr}, {"heatmap", nullptr}, {"sampling", nullptr}, {"experienceName", "Tour"},
                          {"step", "2"}}));

  // registrationData goes in as JSON text inside a property and must come out as a nested object,
  // as the check below shows. The user of two blanks is there for the IsAuthenticated check.
  auto registration = telemetry::RealTime::BuildEvent(
      Event("Launch_RegisterV2", "  ", {{"registrationData", R"({"firstName":"A","lastName":"B"})"}, {"registrationType", "Name"}}));
  EXPECT_EQ(registration["EventData"]["registrationData"], (ordered_json{{"firstName", "A"}, {"lastName", "B"}}));
  EXPECT_EQ(registration["EventData"]["registrationType"], "Name");
  EXPECT_EQ(registration["EventContext"]["IsAuthenticated"], false);  // a blank user id
  for (const auto& built : {change, registration})
    EXPECT_EQ(FakeTelemetryDesk::ValidateRealTimeEvent(nlohmann::json::parse(built.dump())), std::nullopt);

  // Without its time an event cannot be built.
  EventTelemetry untimed("Launch_Success", std::nullopt, std::nullopt, "dev-1");
  // This event is made without the Event helper, which would have set timeCalled.
  EXPECT_THROW(telemetry::RealTime::BuildEvent(untimed), std::invalid_argument);
}

TEST_F(SinksTest, TheAudioUploadEventIsForwardedUnderTheNameItIsRaisedWith) {
  // The name is taken from the manager and not typed in, so that the lookup in the filter set uses
  // the very text the event is raised with. A difference between the two would silently leave the
  // event out.
  const auto name = telemetry::InsightsManager::GetEventName(telemetry::InsightsManager::DataType::StartPushingAudio);
  EXPECT_EQ(name, "Launch_StartPushingAudio");
  EXPECT_EQ(telemetry::TelemetryClient::FilteredEvent().count(name), 1u);
  // The size is pinned as well, so adding or removing a name in the set means changing this number
  // on purpose.
  EXPECT_EQ(telemetry::TelemetryClient::FilteredEvent().size(), 14u);
}

// --- xAPI -----------------------------------------------------------------------------------

telemetry::xApiContext Context(ordered_json verbs = ordered_json::object()) {
  // The endpoint's name is in capitals here, and the test of stored statements still expects its
  // address back. The verbs argument lets a test disable or replace single verbs, and the default
  // is an empty object.
  return telemetry::xApiContext::FromJson({{"ENDPOINT", "https://lrs.example/xapi/"},
                                           {"auth", "Basic YW5uOnB3"},
                                           {"actor", {{"mbox", "mailto:ann@example.org"}, {"name", "Ann"}}},
                                           {"registration", "8f2c5a1e-3b4d-4c6e-9f70-1a2b3c4d5e6f"},
                                           {"activityId", "https://lms.example/activities/tour"},
                                           {"verbConfigurations", verbs}});
}

// Builds a row for one event and returns the statement inside it, or null when BuildRow gives no
// row. Each call also moves on the running result of that launch, so tests call it for this effect
// alone and the order of calls matters.
ordered_json Statement(const telemetry::xApiContext& c, const std::string& name, const telemetry::xApiPlayback& p,
                       const std::string& launch = "l1") {
  // The launch id is always set, because the running result is kept apart by launch.
  auto text = telemetry::xApi::BuildRow(c, Event(name, "u1", {{"launchId", launch}}), p);
  return text ? telemetry::xApi::StatementOf(*text) : ordered_json(nullptr);
}

TEST_F(SinksTest, TheRunningResultFollowsStarsSuccessFailureAndClose) {
  telemetry::xApiPlayback four;
  // This sets the max of the score: with four stars to win, each star is worth 0.25 of the scaled
  // score.
  four.starableCount = 4;
  auto c = Context();
  auto first = Statement(c, "Launch_StartExperience", four);
  // Nothing is won yet, so raw and scaled are zero, but max is already 4. The score is complete
  // from the first statement on.
  EXPECT_EQ(first["result"]["score"], (ordered_json{{"scaled", 0.0}, {"raw", 0.0}, {"min", 0.0}, {"max", 4.0}}));
  EXPECT_EQ(first["verb"], (ordered_json{{"id", "http://adlnet.gov/expapi/verbs/attended"}, {"display", {{"en-US", "attended"}}}}));
  EXPECT_EQ(first["object"], (ordered_json{{"id", "https://lms.example/activities/tour"}, {"objectType", "Activity"}}));
  EXPECT_EQ(first["context"]["registration"], "8f2c5a1e-3b4d-4c6e-9f70-1a2b3c4d5e6f");
  EXPECT_EQ(first["actor"]["mbox"], "mailto:ann@example.org");
  // The returned statement is not needed, but the call is: it brings the total to one star. The
  // next call makes it two, and 2 of 4 gives the scaled 0.5 checked below.
  Statement(c, "Launch_WinStar", four);
  auto second = Statement(c, "Launch_WinStar", four);
  EXPECT_EQ(second["result"]["score"]["raw"], 2.0);
  EXPECT_EQ(second["result"]["score"]["scaled"], 0.5);
  EXPECT_EQ(FakeTelemetryDesk::ValidateStatement(nlohmann::json::parse(second.dump())), std::nullopt);

  struct Case {
    std::string event;
    telemetry::xApiPlayback playback;
    bool success, completion;
  };
  // Two playbacks that ask for more than a plain close: one wants two stars, the other its final
  // scene. Closing the session then leaves completion false, while a close with no such demand
  // counts as completed.
  telemetry::xApiPlayback threshold;
  threshold.starSuccessThreshold = 2;
  telemetry::xApiPlayback finalScene;
  finalScene.finalSceneRequired = true;
  // Success and failure both complete the launch and differ only in the success flag. A close
  // never sets success in these cases.
  const std::vector<Case> cases = {
      {"Launch_Success", {}, true, true},          {"Launch_Failure", {}, false, true},
      {"Launch_CloseSession", {}, false, true},    {"Launch_CloseSession", threshold, false, false},
      {"Launch_CloseSession", finalScene, false, false},
  };
  int launch = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.event);
    // Each case gets a launch id of its own, launch-1 to launch-5, so the success of the first
    // case cannot show in the later ones although they share one context.
    auto s = Statement(c, k.event, k.playback, "launch-" + std::to_string(++launch));
    EXPECT_EQ(s["result"]["success"], k.success);
    EXPECT_EQ(s["result"]["completion"], k.completion);
    // No starable tag: a full score from the start.
    EXPECT_EQ(s["result"]["score"], (ordered_json{{"scaled", 1.0}, {"raw", 1.0}, {"min", 0.0}, {"max", 1.0}}));
  }
}

TEST_F(SinksTest, EachLaunchStartsFromAFreshResultAndRawNeverPassesMax) {
  telemetry::xApiPlayback two;
  two.starableCount = 2;
  auto c = Context();
  // Three wins with only two stars to win: raw goes 1, 2 and then stays at 2. Without that limit
  // the scaled score would be 3 / 2, above the 1 that xAPI allows.
  for (int i = 0; i < 3; ++i) Statement(c, "Launch_WinStar", two, "l1");
  auto capped = Statement(c, "Launch_Success", two, "l1");
  EXPECT_EQ(capped["result"]["score"]["raw"], 2.0);
  EXPECT_EQ(capped["result"]["score"]["scaled"], 1.0);
  // The next launch of the same learner starts again from zero.
  auto next = Statement(c, "Launch_StartExperience", two, "l2");
  // Same context, new launch id. Neither the stars nor the success and completion reached by l1
  // may be seen here.
  EXPECT_EQ(next["result"]["score"]["raw"], 0.0);
  EXPECT_EQ(next["result"]["success"], false);
  EXPECT_EQ(next["result"]["completion"], false);
}

TEST_F(SinksTest, VerbsCanBeDisabledOrSubstituted) {
  telemetry::xApiPlayback four;
  four.starableCount = 4;
  // The keys are the names of verbs and not of events. Winning a star uses "scored", which is
  // turned off, and closing uses "completed", which is sent as "exited" instead.
  auto c = Context({{"scored", {{"Disabled", true}}}, {"completed", {{"SubstitutionVerb", "exited"}}}});
  // A disabled verb gives no row, which Statement turns into null.
  EXPECT_TRUE(Statement(c, "Launch_WinStar", four).is_null());
  // The disabled star still counts in the next statement.
  auto close = Statement(c, "Launch_CloseSession", four);
  EXPECT_EQ(close["result"]["score"]["raw"], 1.0);
  EXPECT_EQ(close["verb"]["id"], "http://adlnet.gov/expapi/verbs/exited");
  EXPECT_EQ(close["verb"]["display"]["en-US"], "exited");
  // An event name without a verb gives an empty optional and not some default verb.
  EXPECT_FALSE(telemetry::xApi::GetVerbFromEventName("Launch_TopicClick").has_value());
}

TEST_F(SinksTest, DurationTextLeavesOutWholeDays) {
  const auto now = std::chrono::system_clock::now();
  // The duration is counted up to the engine clock, so the clock is frozen. Otherwise a second
  // passing between the two readings could change the text.
  engine::Clock::Set([now] { return now; });
  using std::chrono::hours, std::chrono::minutes, std::chrono::seconds;
  struct Case {
    std::chrono::seconds span;
    const char* text;
  };
  // Hours, minutes and seconds are written even when zero. 26 hours, 3 minutes and 4 seconds are
  // one day and 2:03:04, and the day is left out, giving PT2H3M4S.
  for (const auto& c : {Case{minutes(75), "PT1H15M0S"}, Case{hours(26) + minutes(3) + seconds(4), "PT2H3M4S"},
                        Case{seconds(0), "PT0H0M0S"}}) {
    EXPECT_EQ(telemetry::xApi::GetCurrentxAPIDuration(now - c.span), c.text);
  }
  // Without a start date the duration is zero, in the same form as a span of no length.
  EXPECT_EQ(telemetry::xApi::GetCurrentxAPIDuration(std::nullopt), "PT0H0M0S");
  telemetry::xApiPlayback p;
  // The same 75 minutes, now through a whole statement: the playback's start date is where the
  // result's duration comes from.
  p.startDate = now - minutes(75);
  auto s = Statement(Context(), "Launch_DurationUpdate", p);
  EXPECT_EQ(s["result"]["duration"], "PT1H15M0S");
  EXPECT_EQ(s["verb"]["display"]["en-US"], "durationupdate");
}

TEST_F(SinksTest, AStoredStatementKeepsItsRecordStoreButNotItsCredentials) {
  auto text = telemetry::xApi::BuildRow(Context(), Event("Launch_StartExperience", "u1"), {});
  ASSERT_TRUE(text);
  // Searches the whole row text and not one field, so the credentials may not turn up anywhere in
  // what is written to the table.
  EXPECT_EQ(text->find("YW5uOnB3"), std::string::npos);
  auto row = nlohmann::json::parse(*text);
  EXPECT_EQ(row["context"]["Endpoint"], "https://lrs.example/xapi/");
  // The row's Credentials value is only a reference. Lookup exchanges it for the authorization,
  // which has to be possible later, when the row is sent without the context that built it.
  EXPECT_EQ(telemetry::xApiCredentials::Lookup(row["context"]["Credentials"]), std::optional<std::string>("Basic YW5uOnB3"));
}

// --- Heat map -------------------------------------------------------------------------------

TEST_F(SinksTest, HeatMapCellsAtTheAxesThePolesAndTheSeam) {
  const engine::Quaternion identity{0, 0, 0, 1};
  struct Case {
    const char* name;
    engine::Vector3 direction;
    engine::Quaternion rotation;
    int column, row;
  };
  // Small enough to stay in the cells next to the seam: it is far less than a thousandth of a
  // column away from the direction +x.
  const float tiny = 1e-4f;
  // The grid has 30 columns and 15 rows. Columns run from +x over -z and -x to +z, so +z is three
  // quarters of the way round: 0.75 * 30 = 22.5, column 22. The horizon is 7.5, row 7. Straight up
  // would be row 15 and is held at 14. Columns at the poles come out as 0.
  const std::vector<Case> cases = {
      {"up", {0, 1, 0}, identity, 0, 14},
      {"down", {0, -1, 0}, identity, 0, 0},
      {"+x", {1, 0, 0}, identity, 0, 7},
      {"+z", {0, 0, 1}, identity, 22, 7},
      {"-x", {-1, 0, 0}, identity, 15, 7},
      {"just below the seam", {1, 0, -tiny}, identity, 0, 7},
      {"just above the seam", {1, 0, tiny}, identity, 29, 7},
      {"zero rotation of the first map", {0, 0, 1}, {0, 0, 0, 0}, 0, 7},
      {"sky turned a quarter", {0, 0, 1}, engine::Quaternion::Euler(0, 90, 0), 0, 7},
      // Not normalised and a hair past the pole: acos stays defined.
      {"past the pole", {0, 1.0000001f, 0}, identity, 0, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new map for each case, so the list can hold only the cell of this one direction.
    telemetry::HeatMap map;
    map.initialRotation = c.rotation;
    map.AddPoint(c.direction);
    auto cells = map.Points.GetAsListGridCoord();
    ASSERT_EQ(cells.size(), 1u);
    // In a listed cell x is the column and y the row.
    EXPECT_EQ(cells[0].x, c.column);
    EXPECT_EQ(cells[0].y, c.row);
  }
}

TEST_F(SinksTest, HeatMapListsCellsByColumnThenRowAndDropsImpossibleSamples) {
  telemetry::GridHeatPoint grid(15);
  // Overwrites the computed coordinates, so the direction and rotation passed to the constructor
  // play no part. Tests can then aim at a cell directly, u being a fraction of the 30 columns and
  // v of the 15 rows.
  auto at = [](float u, float v) {
    telemetry::HeatPoint p({1, 0, 0}, 1, 1, {0, 0, 0, 1});
    p.Coordinnates[0] = u;
    p.Coordinnates[1] = v;
    return p;
  };
  // Column 3, row 4. The third point, at 3.2 and 4.1, falls into the same cell and raises its
  // count to two. Values inside a cell, not on its edge, keep float rounding from moving a point
  // to the neighbour.
  grid.AddPoint(at(3.5f / 30, 4.5f / 15));
  grid.AddPoint(at(0.01f, 7.5f / 15));
  grid.AddPoint(at(3.2f / 30, 4.1f / 15));
  // Started only now, so that the two errors counted can come from the two impossible samples
  // alone: a negative coordinate and one that is not a number.
  engine::Log::Capture log;
  grid.AddPoint(at(-0.2f, 0.5f));
  grid.AddPoint(at(std::nanf(""), 0.5f));
  EXPECT_EQ(log.Count(engine::Log::Level::Error), 2u);
  auto cells = grid.GetAsListGridCoord();
  ASSERT_EQ(cells.size(), 2u);
  // The cell in column 0 comes first although it was added second, so the list follows the grid
  // and not the order of arrival.
  EXPECT_EQ((std::vector<int>{cells[0].x, cells[0].y, cells[0].value}), (std::vector<int>{0, 7, 1}));
  EXPECT_EQ((std::vector<int>{cells[1].x, cells[1].y, cells[1].value}), (std::vector<int>{3, 4, 2}));
  // Only cells that were hit are listed, so an untouched grid gives an empty list and not 450
  // zeros.
  EXPECT_TRUE(telemetry::GridHeatPoint(15).GetAsListGridCoord().empty());
}

TEST_F(SinksTest, TheCameraSamplesEverySixthFrameIntoTheCurrentSky) {
  // The frames are counted across calls in static state, so the count has to begin at zero for the
  // sums below to hold.
  telemetry::GazeHeatMaps::Reset();
  // Twelve frames at one sample in six give two samples, the value 2 expected below.
  for (int i = 0; i < 12; ++i) telemetry::GazeHeatMaps::OnCameraFrame({0, 1, 0});
  // The first map, before any sky, has the all-zero rotation.
  auto first = telemetry::GazeHeatMaps::Current().Points.GetAsListGridCoord();
  ASSERT_EQ(first.size(), 1u);
  // Looking straight up lands in row 7 and not 14, because the all-zero rotation takes the
  // direction away and leaves the cell (0, 7).
  EXPECT_EQ((std::vector<int>{first[0].x, first[0].y, first[0].value}), (std::vector<int>{0, 7, 2}));
  // A new sky brings a map of its own: the two samples so far must not appear in it. With a real
  // rotation, looking up is now row 14.
  telemetry::GazeHeatMaps::BeginSky({0, 0, 0, 1});
  for (int i = 0; i < 6; ++i) telemetry::GazeHeatMaps::OnCameraFrame({0, 1, 0});
  auto sky = telemetry::GazeHeatMaps::Current().Points.GetAsListGridCoord();
  ASSERT_EQ(sky.size(), 1u);
  EXPECT_EQ((std::vector<int>{sky[0].x, sky[0].y, sky[0].value}), (std::vector<int>{0, 14, 1}));
}

// --- The fake service's validators ----------------------------------------------------------

// What the service answers when sent this body: none when it took it, else the reason it gave.
std::optional<std::string> ServedVerdict(const std::string& path, const std::string& body) {
  // A new desk for each request, so its list of refusals can hold nothing from an earlier one.
  FakeTelemetryDesk desk;
  desk.AddRecordStore("ann", "Basic YW5uOnB3");
  testing_support::RecordedRequest request;
  request.method = "POST";
  request.path = path;
  request.body = body;
  // The record store wants both headers. They are sent to the other paths too, so that one helper
  // serves all of them.
  request.headers = {{"Authorization", "Basic YW5uOnB3"}, {"X-Experience-API-Version", "1.0.3"}};
  int status = 0;
  std::string answer;
  // Handle reports whether the desk answers for this path at all. The verdict on the body is in
  // the status.
  EXPECT_TRUE(desk.Handle(request, status, answer));
  if (status == 200) return std::nullopt;
  const auto refusals = desk.Refusals();
  // A reason counts only if it is the sole refusal and begins with this path. Otherwise the status
  // is returned as text, which matches no validator's reason and so makes the caller's comparison
  // fail.
  if (refusals.size() != 1 || refusals[0].rfind(path + ": ", 0) != 0) return "status " + std::to_string(status);
  // The 2 skips the colon and the blank after the path.
  return refusals[0].substr(path.size() + 2);
}

// The service reads requests with its own light reader: it must take and refuse exactly what
// nlohmann's parser does, and keep each value's text as sent.
TEST(FakeServiceJson, TheLightReaderAcceptsExactlyWhatNlohmannAccepts) {
  // No verdict is listed, since nlohmann's parser gives it. The numbers sit at the limits:
  // 18446744073709551615 is the largest unsigned 64-bit integer, one more becomes a floating-point
  // value, and 1e309 overflows a double and is refused. The strings cover lone surrogates,
  // overlong and cut-off UTF-8 and code points past the end of Unicode.
  const std::vector<std::string> texts = {
      "{}", "[]", " [1, 2 ,3 ] ", "null", "true", "false", "0", "-0", "12", "-12.5e+3", "1E2", "0.5",
      "18446744073709551615", "18446744073709551616", "-9223372036854775809", "1e308", "1e309", "-1e400",
      "01", "1.", ".5", "+1", "1e", "-", "--1", "0x10", "NaN", "Infinity",
      R"("plain")", R"("a\"b\\c\/d\b\f\n\r\t")", R"("\u00e9\u20ac")", R"("\ud83d\ude00")", R"("\ud83d")",
      R"("\ude00")", R"("\ud83d\u0041")", R"("\u12")", R"("\x41")", "\"tab\there\"", "\"new\nline\"",
      "\"caf\xc3\xa9\"", "\"\xe2\x82\xac\"", "\"\xf0\x9f\x98\x80\"", "\"\xc3\"", "\"\xc0\xaf\"",
      "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xff\"", "\"\x80\"",
      "\xef\xbb\xbf{\"bom\":1}", R"({"a":1,"a":2})", R"({"a":[{"b":null}],"c":{"d":"e"}})",
      R"({"a":1,})", R"([1,])", R"({"a" 1})", R"({a:1})", R"({"a":1}})", R"([1] [2])", "", "   ",
      R"({"a":1} x)", "[1,2", R"({"a":"unterminated)", "/* c */ {}", "{}\n", "[\"\u0000\"]",
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t);
    // With exceptions turned off, a refused text gives a discarded value, so taking and refusing
    // can be compared in one line.
    const auto expected = nlohmann::json::parse(t, nullptr, false);
    const auto light = testing_support::LightJson::Parse(t);
    ASSERT_EQ(light.has_value(), !expected.is_discarded());
    // Both readers refused the text, so there is no value to compare.
    if (!light) continue;
    // The value's own text reads back as the same value.
    EXPECT_EQ(nlohmann::json::parse(light->root().raw()), expected);
    // raw() is the text as sent, with quotes and escapes, while text() is the decoded string.
    if (expected.is_string()) {
      EXPECT_EQ(std::string(light->root().text()), expected.get<std::string>());
    }
    // The kind of number has to agree too: an integer too large for 64 bits is a number for
    // nlohmann, but no longer an integer.
    EXPECT_EQ(light->root().is_number_integer(), expected.is_number_integer());
    EXPECT_EQ(light->root().is_number(), expected.is_number());
  }
  // The last of duplicated names wins, as with nlohmann.
  auto dup = testing_support::LightJson::Parse(R"({"a":1,"a":"two"})");
  ASSERT_TRUE(dup);
  EXPECT_TRUE(dup->root()["a"] == "two");
}

TEST_F(SinksTest, TheFakeRecordStoreRefusesStatementsMissingWhatXapiRequires) {
  telemetry::xApiPlayback four;
  four.starableCount = 4;
  // Made by the real builder, so the test also shows that the validator takes what the application
  // sends. The trip through text turns it into the plain json that the spoilers change.
  const auto good = nlohmann::json::parse(Statement(Context(), "Launch_StartExperience", four).dump());
  ASSERT_EQ(FakeTelemetryDesk::ValidateStatement(good), std::nullopt);
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> spoil;
  };
  // Each case breaks one rule. A raw score of 5 is above the max of 4 that the four stars give,
  // and "PT" has the time mark of a duration but no part after it.
  const std::vector<Case> cases = {
      {"no actor", [](auto& s) { s.erase("actor"); }},
      {"actor without identifier", [](auto& s) { s["actor"] = {{"name", "Ann"}}; }},
      {"mbox not mailto", [](auto& s) { s["actor"]["mbox"] = "ann@example.org"; }},
      {"verb id not an IRI", [](auto& s) { s["verb"]["id"] = "attended"; }},
      {"verb without display", [](auto& s) { s["verb"].erase("display"); }},
      {"object without id", [](auto& s) { s["object"].erase("id"); }},
      {"scaled above 1", [](auto& s) { s["result"]["score"]["scaled"] = 1.5; }},
      {"raw above max", [](auto& s) { s["result"]["score"]["raw"] = 5; }},
      {"bad duration", [](auto& s) { s["result"]["duration"] = "75 minutes"; }},
      {"empty duration", [](auto& s) { s["result"]["duration"] = "PT"; }},
      {"registration not a UUID", [](auto& s) { s["context"]["registration"] = "reg-1"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy, so that the damage of one case does not pile up in the next.
    auto s = good;
    c.spoil(s);
    const auto reason = FakeTelemetryDesk::ValidateStatement(s);
    // Needed before the comparisons: if the validator accepted the statement, two empty reasons
    // would be equal and the case would pass without testing anything.
    EXPECT_NE(reason, std::nullopt);
    // The record store itself refuses it for the same reason, alone and in a list.
    EXPECT_EQ(ServedVerdict("/xapi/ann/statements", s.dump()), reason);
    // The good statement comes first, so the store has to look past it. One bad statement refuses
    // the whole list.
    EXPECT_EQ(ServedVerdict("/xapi/ann/statements", nlohmann::json::array({good, s}).dump()), reason);
  }
  EXPECT_EQ(ServedVerdict("/xapi/ann/statements", good.dump()), std::nullopt);
}

TEST_F(SinksTest, TheFakeRealTimeEndpointsRefuseEventsMissingTheirFields) {
  // Optional fields such as topicId and heatmap are null in this event, so null must be accepted
  // before the cases put wrong values there.
  const auto good = nlohmann::json::parse(
      telemetry::RealTime::BuildEvent(Event("Launch_ChangeWorld", "u1", {{"experienceId", "e1"}, {"launchId", "l1"}})).dump());
  ASSERT_EQ(FakeTelemetryDesk::ValidateRealTimeEvent(good), std::nullopt);
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> spoil;
  };
  // A heat map is sent as text that holds a JSON list. One case is valid JSON but an object, the
  // other is cut off and no JSON at all.
  const std::vector<Case> cases = {
      {"no EventName", [](auto& e) { e.erase("EventName"); }},
      {"IsAuthenticated not a boolean", [](auto& e) { e["EventContext"]["IsAuthenticated"] = "yes"; }},
      {"eventTime not a time", [](auto& e) { e["EventData"]["eventTime"] = "yesterday"; }},
      {"heatmap not a list", [](auto& e) { e["EventData"]["heatmap"] = "{\"x\":1}"; }},
      {"heatmap not JSON", [](auto& e) { e["EventData"]["heatmap"] = "[1,"; }},
      {"topicId not text", [](auto& e) { e["EventData"]["topicId"] = 3; }},
      {"registration data not text", [](auto& e) {
         // The event is renamed and given a registrationType, so that the number inside
         // registrationData is the one thing left to object to.
         e["EventName"] = "Launch_RegisterV2";
         e["EventData"]["registrationType"] = "Name";
         e["EventData"]["registrationData"] = {{"age", 3}};
       }},
  };
  // Wraps an event the way the batch endpoint takes it: a list of one object whose Item1 is a GUID
  // and whose Item2 is the event. The explicit array() makes the outer braces a list.
  auto batch = [](const nlohmann::json& event) {
    return nlohmann::json::array({{{"Item1", "0f3c5a1e-77aa-4d43-9a0b-3b1c2d4e5f60"}, {"Item2", event}}}).dump();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = good;
    c.spoil(e);
    const auto reason = FakeTelemetryDesk::ValidateRealTimeEvent(e);
    EXPECT_NE(reason, std::nullopt);
    EXPECT_EQ(ServedVerdict("/api/telemetry/track", e.dump()), reason);
    // The batch must name the same reason as the single request, with nothing added about the
    // entry.
    EXPECT_EQ(ServedVerdict("/api/telemetry/BatchTrack", batch(e)), reason);
  }
  EXPECT_EQ(ServedVerdict("/api/telemetry/track", good.dump()), std::nullopt);
  EXPECT_EQ(ServedVerdict("/api/telemetry/BatchTrack", batch(good)), std::nullopt);
  // Here the wrapper itself is at fault, so the reason speaks of the entry and not of a field of
  // the event.
  EXPECT_EQ(ServedVerdict("/api/telemetry/BatchTrack", "[{\"Item1\":\"guid\",\"Item2\":{}}]"),
            "a batch entry needs Item1 (GUID) and Item2");
  EXPECT_EQ(ServedVerdict("/api/telemetry/BatchTrack", "[1,"), "the body is not JSON");
}

TEST(FakeRecordStoreForms, DurationsAndIrisAreReadAsXapiReadsThem) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The parts must keep their order and their side of the T: P1M is a month, PT1M a minute, P1H is
  // refused. A T needs a part after it, and a fraction needs digits on both sides of the point.
  // Blanks and signs are refused.
  const std::vector<Case> durations = {
      {"PT1H15M0S", true}, {"PT0S", true},     {"P1Y2M3W4DT5H6M7.25S", true}, {"P3D", true},
      {"PT2.5S", true},    {"P1DT1H", true},   {"P1M", true},                 {"PT1M", true},
      {"P", false},        {"PT", false},      {"P1YT", false},               {"PT1", false},
      {"PT1.S", false},    {"PT.5S", false},   {"P1H", false},                {"PT1D", false},
      {"P1M1Y", false},    {"PT1S1M", false},  {"pT1S", false},               {" PT1S", false},
      {"PT1S ", false},    {"P-1D", false},    {"", false},                   {"75 minutes", false},
  };
  for (const auto& c : durations) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FakeTelemetryDesk::IsXapiDuration(c.text), c.ok);
  }
  // A scheme begins with a letter and may go on with characters such as plus, point and hyphen.
  // Something must follow the colon, and no blank or tab may appear anywhere.
  const std::vector<Case> iris = {
      {"http://adlnet.gov/expapi/verbs/attended", true},
      {"https://lms.example/activities/tour", true},
      {"urn:uuid:8f2c5a1e", true},
      {"mailto:ann@example.org", true},
      {"a+b.c-d:x", true},
      {"attended", false},
      {":nothing", false},
      {"1http://x", false},
      {"http:", false},
      {"ht tp://x", false},
      {"http://a b", false},
      {"http://a\tb", false},
      {"", false},
  };
  for (const auto& c : iris) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FakeTelemetryDesk::IsIri(c.text), c.ok);
  }
}

TEST_F(SinksTest, TheFakeIngestionEndpointRefusesEnvelopesMissingTheirFields) {
  // The host decides which key the envelope carries, and the validator checks that key, so it is
  // set before the good envelope is built.
  UseHost("https://prod.example");
  const auto good = nlohmann::json::parse(telemetry::AppInsights::Envelope(Event("Launch_Success", "u1")).dump());
  ASSERT_EQ(FakeTelemetryDesk::ValidateEnvelope(good), std::nullopt);
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> spoil;
  };
  // The good envelope has a signed-in user. Removing that tag leaves no user tag and adding
  // ai.user.id makes two, and both are refused because exactly one is required.
  const std::vector<Case> cases = {
      {"unknown name", [](auto& e) { e["name"] = "Telemetry"; }},
      {"time without zone", [](auto& e) { e["time"] = "2024-03-05T14:07:09"; }},
      {"iKey not a GUID", [](auto& e) { e["iKey"] = "key"; }},
      {"no user tag", [](auto& e) { e["tags"].erase("ai.user.authUserId"); }},
      {"two user tags", [](auto& e) { e["tags"]["ai.user.id"] = "x"; }},
      {"no operation", [](auto& e) { e["tags"].erase("ai.operation.id"); }},
      {"baseType mismatch", [](auto& e) { e["data"]["baseType"] = "ExceptionData"; }},
      {"event without name", [](auto& e) { e["data"]["baseData"].erase("name"); }},
      {"property not text", [](auto& e) { e["data"]["baseData"]["properties"]["n"] = 3; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = good;
    c.spoil(e);
    const auto reason = FakeTelemetryDesk::ValidateEnvelope(e);
    EXPECT_NE(reason, std::nullopt);
    EXPECT_EQ(ServedVerdict("/v2/track", e.dump()), reason);
    // A list with one bad envelope is refused as a whole, although the first entry is good.
    EXPECT_EQ(ServedVerdict("/v2/track", nlohmann::json::array({good, e}).dump()), reason);
  }
  EXPECT_EQ(ServedVerdict("/v2/track", good.dump()), std::nullopt);
}

}  // namespace
