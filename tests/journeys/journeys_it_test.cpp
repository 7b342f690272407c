// Journeys: the real player driven as its users drive it (tests/support/Journey.h). Each journey
// is a script beside this file and a few checks of what the user saw (pages, screenshots), what
// the data folder holds and what the fake service received.
//
// A journey that shows a gap the program has today is marked with the issue that closes it:
// it must fail at the line that shows the gap (any other failure is reported as one), and it
// passes on its own once the gap is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/Journey.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Describe;
using testing_support::Journey;
using testing_support::MeanColor;
using testing_support::PlayerRun;

// Whether the known gap still stands: the run failed at the expected script line. A run that
// passes closes the gap (the journey's checks then run as for any journey); a run that failed
// elsewhere fails the test.
bool GapStands(const PlayerRun& run, const std::string& failingLine, const std::string& issue) {
  if (run.ok()) return false;
  const std::string failed = run.FailedLine();
  EXPECT_NE(failed.find(failingLine), std::string::npos)
      << "expected to fail at `" << failingLine << "` until issue " << issue << " lands, but failed elsewhere:\n"
      << run.Summary();
  return true;
}

// The position of text in the log after from (npos when absent).
size_t After(const PlayerRun& run, const std::string& text, size_t from) {
  return from == std::string::npos ? std::string::npos : run.log.find(text, from);
}

// Mostly the colour: each channel of the image's mean over the rectangle within tolerance.
#define EXPECT_COLOUR(image, x0, y0, x1, y1, colour, tolerance)                                                \
  do {                                                                                                         \
    const auto mean = MeanColor(image, x0, y0, x1, y1);                                                         \
    EXPECT_TRUE(testing_support::Near(mean, colour, tolerance)) << "mean " << Describe(mean) << ", wanted about " \
                                                                << Describe(colour);                            \
  } while (0)

TEST(Journeys, FirstStartOfflinePlaysBothSamples) {
  Journey j("samples-offline");
  const PlayerRun run = j.Play("samples-offline");
  ASSERT_TRUE(run.ok()) << run.Summary();

  // Samples, the first sample, back on Samples, the second.
  size_t at = run.log.find("Page now: Samples");
  at = After(run, "Page now: Experience", at);
  at = After(run, "Launch_Success", at);
  at = After(run, "Page now: Samples", at);
  at = After(run, "Page now: Experience", at);
  at = After(run, "Launch_Success", at);
  EXPECT_NE(at, std::string::npos) << run.Summary();
  EXPECT_FALSE(run.Logged(" error ")) << run.Summary();

  // What was on screen: the square with its opened welcome panel, the end world's blue sky, the
  // Samples page again, the workshop's green end world.
  const auto square = j.Shot("square");
  ASSERT_FALSE(square.empty());
  EXPECT_COLOUR(square, 560, 210, 720, 330, engine::Color32(0x1d, 0x24, 0x30, 255), 24);
  const auto finish = j.Shot("finish");
  ASSERT_FALSE(finish.empty());
  EXPECT_COLOUR(finish, 0, 400, 400, 720, engine::Color32(0x6a, 0xa4, 0xb8, 255), 40);
  const auto samples = j.Shot("back-on-samples");
  ASSERT_FALSE(samples.empty());
  EXPECT_COLOUR(samples, 0, 400, 1280, 600, engine::Color32(0x1c, 0x1e, 0x28, 255), 12);
  const auto fitted = j.Shot("fitted");
  ASSERT_FALSE(fitted.empty());
  EXPECT_COLOUR(fitted, 0, 400, 400, 720, engine::Color32(0x75, 0xa5, 0x82, 255), 40);
  // The orange part stood on the bench; once taken it is no longer where it stood.
  const auto bench = j.Shot("bench"), held = j.Shot("held");
  ASSERT_FALSE(bench.empty());
  ASSERT_FALSE(held.empty());
  EXPECT_COLOUR(bench, 760, 360, 815, 405, engine::Color32(0xe5, 0x7e, 0x22, 255), 30);
  const auto whereItStood = MeanColor(held, 760, 360, 815, 405);
  EXPECT_LT(whereItStood.r - whereItStood.b, 40) << "still orange there: " << Describe(whereItStood);
}

TEST(Journeys, SignInDownloadPlayLeaveAndDelete) {
  Journey j("sign-in-download-play-delete");
  j.Online("training");
  const PlayerRun run = j.Play("sign-in-download-play-delete");
  ASSERT_TRUE(run.ok()) << run.Summary();
  EXPECT_FALSE(run.Logged(" error ")) << run.Summary();

  // The service saw the sign-in, the lists, then the document and the picture of the one tile.
  auto& service = j.service();
  EXPECT_EQ(service.RequestsTo("/MorvelToken").size(), 1u);
  EXPECT_FALSE(service.RequestsTo("/Home/ListAllExperiences").empty());
  bool document = false, picture = false;
  for (const auto& r : service.Received("requests.jsonl")) {
    const std::string path = r.value("path", ""), query = r.value("query", "");
    document |= path == "/api/Experience/GetExperienceData" && query.find("id=e1") != std::string::npos;
    picture |= path == "/api/DownloadResource/GetResourceFromAzure" && query.find("name=sky") != std::string::npos &&
               query.find("experienceId=e1") != std::string::npos;
    EXPECT_EQ(query.find("experienceId=e2"), std::string::npos) << "the other tile was fetched too";
  }
  EXPECT_TRUE(document);
  EXPECT_TRUE(picture);
  // The play reached the service's real-time telemetry, signed in as Ann: its start and its success.
  std::vector<std::string> events;
  for (const auto& e : service.Received("realtime.jsonl")) {
    const auto data = e.find("EventData"), context = e.find("EventContext");
    if (data == e.end() || context == e.end() || !data->is_object() || !context->is_object()) continue;
    auto text = [](const nlohmann::json& o, const char* key) {
      auto it = o.find(key);
      return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (text(*data, "experienceId") == "e1" && text(*context, "AuthId") == "u-ann") events.push_back(text(e, "EventName"));
  }
  EXPECT_NE(std::find(events.begin(), events.end(), "Launch_StartExperience"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "Launch_Success"), events.end());

  // The stored experience played its orange hall, then its end world's opened panel.
  const auto hall = j.Shot("hall");
  ASSERT_FALSE(hall.empty());
  EXPECT_COLOUR(hall, 0, 450, 1280, 720, engine::Color32(0xd8, 0x6a, 0x1c, 255), 20);
  const auto yard = j.Shot("yard");
  ASSERT_FALSE(yard.empty());
  EXPECT_COLOUR(yard, 560, 260, 720, 330, engine::Color32(0x1d, 0x24, 0x30, 255), 24);

  // The tile's first control: Delete (red) while it is stored, Download (green) once deleted.
  const auto stored = j.Shot("home-stored"), deleted = j.Shot("deleted");
  ASSERT_FALSE(stored.empty());
  ASSERT_FALSE(deleted.empty());
  const auto deleteButton = MeanColor(stored, 905, 268, 1000, 298);
  EXPECT_GT(deleteButton.r, deleteButton.g + 60) << "not the red Delete: " << Describe(deleteButton);
  EXPECT_COLOUR(deleted, 905, 268, 1000, 298, engine::Color32(0x40, 0xdb, 0xcc, 255), 30);

  // Deleted: nothing of it stays on the device.
  EXPECT_FALSE(fs::exists(j.data() / "Experiences" / "e1_en")) << "the experience's folder is still there";
  EXPECT_TRUE(fs::exists(j.data() / "Experiences"));
}

// The first sample played online: the real-time desk receives each event of the play as it
// happens, in order, a TopicClick for each bubble clicked; the window closed in the middle of a
// second play: its close reaches the desk once, whether at the close or at the next start.
TEST(Journeys, TelemetryOfAPlayArrivesWholeAndOnce) {
  Journey j("telemetry-play-then-close");
  j.Online("training");
  const PlayerRun run = j.Play("telemetry-play-then-close");
  ASSERT_TRUE(run.ok()) << run.Summary();
  const PlayerRun next = j.Play("telemetry-next-start");
  ASSERT_TRUE(next.ok()) << next.Summary();

  const auto events = j.service().Received("realtime.jsonl");
  // The launches in the order they started, and each one's events in arrival order.
  std::vector<std::string> launches;
  std::map<std::string, std::vector<nlohmann::json>> byLaunch;
  for (const auto& e : events) {
    const std::string launch = e["EventData"].value("launchId", "");
    if (!byLaunch.count(launch)) launches.push_back(launch);
    byLaunch[launch].push_back(e);
  }
  ASSERT_EQ(launches.size(), 2u) << events.size() << " events";
  auto names = [](const std::vector<nlohmann::json>& of) {
    std::vector<std::string> out;
    for (const auto& e : of) out.push_back(e["EventName"]);
    return out;
  };
  const auto first = byLaunch[launches[0]];
  const auto firstNames = names(first);
  ASSERT_FALSE(firstNames.empty());
  EXPECT_EQ(firstNames.front(), "Launch_StartExperience");
  EXPECT_EQ(firstNames.back(), "Launch_CloseSession");
  EXPECT_EQ(std::count(firstNames.begin(), firstNames.end(), "Launch_Success"), 1);
  // In the order they happened: the desk's arrival order is the events' own.
  for (size_t i = 1; i < first.size(); ++i)
    EXPECT_LE(first[i - 1]["EventData"]["eventTime"].get<std::string>().substr(0, 19),
              first[i]["EventData"]["eventTime"].get<std::string>().substr(0, 19))
        << firstNames[i - 1] << " then " << firstNames[i];
  // A TopicClick for each bubble clicked, in the order of the clicks.
  std::vector<std::string> clicked;
  for (const auto& e : first)
    if (e["EventName"] == "Launch_TopicClick") clicked.push_back(e["EventData"]["topicId"]);
  const std::vector<std::string> bubbles = {"welcome", "picture", "door-video", "door-back", "door-quiz", "door-finish"};
  size_t at = 0;
  for (const auto& id : clicked)
    if (at < bubbles.size() && id == bubbles[at]) ++at;
  EXPECT_EQ(at, bubbles.size()) << ::testing::PrintToString(clicked);
  for (const auto& e : first)
    if (e["EventName"] == "Launch_TopicClick") {
      EXPECT_TRUE(e["EventData"]["worldId"].is_string());
      EXPECT_TRUE(e["EventData"]["topicType"].is_string());
    }

  // The play the window closed on: its start, the click, the heat map of its world and its
  // close, each once.
  const auto secondNames = names(byLaunch[launches[1]]);
  EXPECT_EQ(std::count(secondNames.begin(), secondNames.end(), "Launch_CloseSession"), 1)
      << ::testing::PrintToString(secondNames);
  EXPECT_EQ(std::count(secondNames.begin(), secondNames.end(), "Launch_StartExperience"), 1);
  EXPECT_EQ(std::count(secondNames.begin(), secondNames.end(), "Launch_TopicClick"), 1);
  EXPECT_EQ(secondNames.back(), "Launch_CloseSession");
  EXPECT_NE(std::find(secondNames.begin(), secondNames.end(), "Launch_HeatMap"), secondNames.end());
}

// Known gaps: each fails today at the named line.

TEST(Journeys, LeaveThroughTheExitControl) {
  Journey j("leave-through-exit-control");
  const PlayerRun run = j.Play("leave-through-exit-control");
  if (GapStands(run, "click \"OpenMenuButton\"", "41")) GTEST_SKIP() << "issue 41: no exit control in a played world";
  EXPECT_TRUE(run.Logged("UnityUI_BackExperience") || run.Logged("Launch_CloseSession"));
}

TEST(Journeys, ADownloadedVoidWorldShowsItsGradientSky) {
  Journey j("downloaded-void-world");
  j.Online("training");
  const PlayerRun run = j.Play("downloaded-void-world");
  ASSERT_TRUE(run.ok()) << run.Summary();
  const auto yard = j.Shot("yard");
  ASSERT_FALSE(yard.empty());
  const auto sky = MeanColor(yard, 0, 450, 400, 720);
  if (testing_support::Near(sky, engine::Color32(0, 0, 0, 255), 8))
    GTEST_SKIP() << "issue 41: a downloaded void world shows a black sky (the gradient is stored under another name)";
  EXPECT_TRUE(testing_support::Near(sky, engine::Color32(0x64, 0x7a, 0xc7, 255), 45)) << "sky " << Describe(sky);
}

TEST(Journeys, AnAccessCodePlaysItsExperience) {
  Journey j("access-code-launch");
  j.Online("training");
  const PlayerRun run = j.Play("access-code-launch");
  if (GapStands(run, "wait-page Experience", "43")) {
    // The code was taken: what is missing is the launch that should follow.
    EXPECT_TRUE(run.Logged("Experience opened by code")) << run.Summary();
    GTEST_SKIP() << "issue 43: a valid access code stays on the code page";
  }
  EXPECT_EQ(j.service().RequestsTo("/MorvelToken").size(), 1u);
}

TEST(Journeys, PlayOnATileNeverDownloadedDownloadsItFirst) {
  Journey j("play-not-stored");
  j.Online("training");
  const PlayerRun run = j.Play("play-not-stored");
  if (GapStands(run, "wait-log \"Starting topic exits\"", "42")) {
    EXPECT_TRUE(j.service().RequestsTo("/api/DownloadResource/GetResourceFromAzure").empty());
    GTEST_SKIP() << "issue 42: the launch never downloads; the loading page stays on its check";
  }
  EXPECT_FALSE(j.service().RequestsTo("/api/DownloadResource/GetResourceFromAzure").empty());
}

TEST(Journeys, TheSettingsPageWhileSignedIn) {
  Journey j("settings-signed-in");
  j.Online("training");
  const PlayerRun run = j.Play("settings-signed-in");
  if (GapStands(run, "click \"Settings\"", "43")) GTEST_SKIP() << "issue 43: no way to the Settings page once signed in";
  EXPECT_FALSE(j.Shot("settings").empty());
}

}  // namespace
