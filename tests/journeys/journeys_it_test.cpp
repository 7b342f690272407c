// Journeys: the real player driven as its users drive it (tests/support/Journey.h). Each journey
// is a script beside this file and a few checks of what the user saw (pages, screenshots), what
// the data folder holds and what the fake service received.
//
// A journey that shows a gap the program has today is marked with the issue that closes it:
// it must fail at the line that shows the gap (any other failure is reported as one), and it
// passes on its own once the gap is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>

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
[[maybe_unused]] bool GapStands(const PlayerRun& run, const std::string& failingLine, const std::string& issue) {
  if (run.ok()) return false;
  const std::string failed = run.FailedLine();
  EXPECT_NE(failed.find(failingLine), std::string::npos)
      << "expected to fail at `" << failingLine << "` until issue " << issue << " lands, but failed elsewhere:\n"
      << run.Summary();
  return true;
}

// The language the catalogue marks as launched last for the experience, "" when none.
std::string LastLaunchedLanguage(const fs::path& database, const std::string& experienceId) {
  sqlite3* db = nullptr;
  std::string lang;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT Lang FROM ExperienceLanguage WHERE ExperienceId = ? AND IsLastLaunched = 1", -1,
                           &q, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(q, 1, experienceId.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(q) == SQLITE_ROW) lang = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return lang;
}

// A copy of a fixture in the journey's folder, its service.json changed by edit: what a server
// serves after a change.
fs::path EditedFixture(const Journey& j, const std::string& fixture, const std::string& copy,
                       const std::function<void(nlohmann::json&)>& edit) {
  const fs::path from = fs::path(MORVEL_SOURCE_DIR) / "tests" / "journeys" / "fixtures" / fixture;
  const fs::path to = j.folder() / "fixtures" / copy;
  fs::remove_all(to);
  fs::create_directories(to.parent_path());
  fs::copy(from, to, fs::copy_options::recursive);
  std::ifstream in(to / "service.json");
  nlohmann::json service = nlohmann::json::parse(in);
  in.close();
  edit(service);
  std::ofstream(to / "service.json") << service.dump(1);
  return to;
}

// The size of the largest partial file under folder (0 when none).
std::uintmax_t LargestPartial(const fs::path& folder) {
  std::uintmax_t largest = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code sec;
    if (name.size() > 5 && name.ends_with(".part") && name.find(".range") == std::string::npos &&
        it->is_regular_file(sec))
      largest = std::max(largest, it->file_size(sec));
  }
  return largest;
}

// Each row of a catalogue query's single column, as text.
std::vector<std::string> CatalogueColumn(const fs::path& database, const std::string& sql) {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) == SQLITE_OK)
      while (sqlite3_step(q) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(q, 0);
        out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return out;
}

// The position of text in the log after from (npos when absent).
size_t After(const PlayerRun& run, const std::string& text, size_t from) {
  return from == std::string::npos ? std::string::npos : run.log.find(text, from);
}

// The time of day of the log line at pos, in seconds (the log's "HH:MM:SS.mmm" head); -1 when
// there is none.
double LineTime(const PlayerRun& run, size_t pos) {
  if (pos == std::string::npos) return -1;
  const size_t start = run.log.rfind('\n', pos);
  const std::string head = run.log.substr(start == std::string::npos ? 0 : start + 1, 12);
  int h = 0, m = 0, sec = 0, ms = 0;
  if (std::sscanf(head.c_str(), "%d:%d:%d.%d", &h, &m, &sec, &ms) != 4) return -1;
  return h * 3600.0 + m * 60.0 + sec + ms / 1000.0;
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
  // The quiz room's score panel, opened from the start (it has no bubble to open it).
  const auto quiz = j.Shot("quiz");
  ASSERT_FALSE(quiz.empty());
  EXPECT_COLOUR(quiz, 720, 44, 770, 58, engine::Color32(0x1d, 0x24, 0x30, 255), 24);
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
  // Its face towards the learner: orange, shaded by the light.
  EXPECT_COLOUR(bench, 760, 360, 815, 405, engine::Color32(0xb2, 0x62, 0x1a, 255), 30);
  const auto whereItStood = MeanColor(held, 760, 360, 815, 405);
  EXPECT_LT(whereItStood.r - whereItStood.b, 40) << "still orange there: " << Describe(whereItStood);
  // Held, it is whole in the view, below its middle: none of its pixels at an edge of the picture.
  int top = held.height, bottom = -1, left = held.width, right = -1, n = 0;
  for (int y = 0; y < held.height; ++y)
    for (int x = 0; x < held.width; ++x)
      if (const engine::Color32 c = held.At(x, y); c.r > c.g + 20 && c.g > c.b + 20)  // orange, however lit
        top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x), ++n;
  ASSERT_GT(n, 2000) << "no held part on screen";
  EXPECT_LT(bottom, held.height - 8) << "the held part runs off the bottom";
  EXPECT_GT(top, held.height / 4);
  EXPECT_GT(left, 8);
  EXPECT_LT(right, held.width - 8);
  EXPECT_GT((top + bottom) / 2, held.height / 2) << "held below the line of sight";
}

// Centre of the pixels brighter than the page background (the page's texts and buttons), in
// tangents of the eye's submitted field of view; false when the eye shows none.
bool ContentDirection(const engine::ImageData& eye, const std::vector<float>& fov, float& tx, float& ty) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = 0; y < eye.height; ++y)
    for (int x = 0; x < eye.width; ++x)
      if (const engine::Color32 c = eye.At(x, y); c.r + c.g + c.b > 3 * 110) sx += x + 0.5, sy += y + 0.5, ++n;
  if (n == 0 || fov.size() != 4) return false;
  const float l = std::tan(fov[0]), r = std::tan(fov[1]), u = std::tan(fov[2]), d = std::tan(fov[3]);
  tx = l + static_cast<float>(sx / n) / eye.width * (r - l);
  ty = u - static_cast<float>(sy / n) / eye.height * (u - d);
  return true;
}

// Mean colour of the square of side 2 x half pixels around the direction straight ahead of the
// eye (where its submitted field of view puts it); black when the eye shows nothing.
engine::Color32 AheadColour(const engine::ImageData& eye, const std::vector<float>& fov, int half = 12) {
  if (eye.empty() || fov.size() != 4) return {};
  const float l = std::tan(fov[0]), r = std::tan(fov[1]), u = std::tan(fov[2]), d = std::tan(fov[3]);
  const int x = static_cast<int>(-l / (r - l) * eye.width), y = static_cast<int>(u / (u - d) * eye.height);
  return MeanColor(eye, x - half, y - half, x + half, y + half);
}

// The eye shows the play's world: the same thing straight ahead in both eyes, and neither the
// shell's page background nor black.
void ExpectTheWorldInBothEyes(const Journey& j, const std::string& shot, engine::Color32 pageBackground) {
  engine::Color32 ahead[2];
  for (int e = 0; e < 2; ++e) {
    SCOPED_TRACE(shot + (e == 0 ? ", left eye" : ", right eye"));
    const auto eye = j.EyeShot(shot, e);
    ASSERT_FALSE(eye.empty());
    ahead[e] = AheadColour(eye, j.EyeFov(shot, e));
    const auto whole = MeanColor(eye, 0, 0, eye.width, eye.height);
    EXPECT_FALSE(testing_support::Near(whole, pageBackground, 4)) << "the page background: " << Describe(whole);
    EXPECT_GT(whole.r + whole.g + whole.b, 3 * 20) << "black: " << Describe(whole);
  }
  EXPECT_TRUE(testing_support::Near(ahead[0], ahead[1], 16)) << Describe(ahead[0]) << " vs " << Describe(ahead[1]);
}

// A desktop with a headset: the VR choice, a session brought to FOCUSED by the player's own
// frames, the pages in front of the wearer in both eyes (the same place in both, as the eyes'
// asymmetric frustums put it; the flat view's colours), the window mirroring the left eye, the
// first sample played by the controller through a door to its next world, and a clean exit.
// Without a runtime: no choice, the flat view, one message.
TEST(Journeys, ADesktopWithAHeadsetPlaysInVRAndOneWithoutStaysFlat) {
  Journey flat("no-headset");
  const PlayerRun flatRun = flat.Play("no-headset");
  ASSERT_TRUE(flatRun.ok()) << flatRun.Summary();
  EXPECT_TRUE(flatRun.Logged("No headset answers: the player starts in the flat view")) << flatRun.Summary();
  EXPECT_FALSE(flatRun.Logged("OpenXR session")) << flatRun.Summary();
  EXPECT_FALSE(flatRun.Logged(" error ")) << flatRun.Summary();
  const auto flatLanding = flat.Shot("landing");
  ASSERT_FALSE(flatLanding.empty());
  const auto background = MeanColor(flatLanding, 0, 600, 200, 720);

  Journey j("headset-play");
  j.WithHeadset();
  const PlayerRun run = j.Play("headset-play");
  ASSERT_TRUE(run.ok()) << run.Summary();
  EXPECT_EQ(run.status, 0);
  // The states in order, each after the program ran frames.
  size_t at = run.log.find("OpenXR session READY");
  at = After(run, "OpenXR session SYNCHRONIZED", at);
  at = After(run, "OpenXR session VISIBLE", at);
  at = After(run, "OpenXR session FOCUSED", at);
  at = After(run, "Page now: Landing", at);
  EXPECT_NE(at, std::string::npos) << run.Summary();
  EXPECT_FALSE(run.Logged("No VR device found")) << run.Summary();
  EXPECT_FALSE(run.Logged(" error ")) << run.Summary();
  // The clean exit: the session ended before the window closed.
  EXPECT_NE(After(run, "OpenXR session EXITING", at), std::string::npos) << run.Summary();

  const auto choice = j.Shot("choice");
  ASSERT_FALSE(choice.empty());
  float direction[2][2];
  for (int e = 0; e < 2; ++e) {
    SCOPED_TRACE(e == 0 ? "left eye" : "right eye");
    const auto eye = j.EyeShot("landing", e);
    const auto fov = j.EyeFov("landing", e);
    ASSERT_FALSE(eye.empty());
    ASSERT_EQ(fov.size(), 4u);
    ASSERT_TRUE(ContentDirection(eye, fov, direction[e][0], direction[e][1]));
    // The page background in the eye: the flat view's, within a few levels.
    EXPECT_COLOUR(eye, 0, eye.height - 12, 12, eye.height, background, 6);
  }
  // The page ahead of the wearer in the same direction for both eyes: 6.4 cm apart, a page 1-2 m
  // away differs by a few hundredths; a frustum other than the submitted one by tenths.
  const float pixel = (std::tan(0.942478f) + std::tan(0.698132f)) / j.EyeShot("landing", 0).width;
  EXPECT_LT(std::abs(direction[0][0] - direction[1][0]), 0.07f + 3 * pixel);
  EXPECT_LT(std::abs(direction[0][1] - direction[1][1]), 3 * pixel);

  // The right controller's ray and trigger opened the Samples page, then played the first sample.
  at = After(run, "Page now: Samples", run.log.find("OpenXR session FOCUSED"));
  at = After(run, "Page now: Experience", at);
  at = After(run, "Starting topic door-video", at);
  EXPECT_NE(at, std::string::npos) << run.Summary();
  ExpectTheWorldInBothEyes(j, "square", background);

  // The same ray and trigger took the square's door: the world changed to the 360 video's, whose
  // own door started, and the eyes show that world, not the square.
  EXPECT_NE(After(run, "Topic completed: door-video", at), std::string::npos) << run.Summary();
  EXPECT_NE(After(run, "Launch_ChangeWorld", at), std::string::npos) << run.Summary();
  EXPECT_NE(After(run, "Starting topic door-back", at), std::string::npos) << run.Summary();
  ExpectTheWorldInBothEyes(j, "video", background);
  for (int e = 0; e < 2; ++e) {
    SCOPED_TRACE(e == 0 ? "left eye" : "right eye");
    const auto square = j.EyeShot("square", e), video = j.EyeShot("video", e);
    ASSERT_FALSE(square.empty());
    ASSERT_FALSE(video.empty());
    ASSERT_EQ(square.width, video.width);
    ASSERT_EQ(square.height, video.height);
    // Of an 8 x 8 grid over the eye, the cells whose colour changed beyond a few levels.
    int changed = 0;
    for (int gy = 0; gy < 8; ++gy)
      for (int gx = 0; gx < 8; ++gx) {
        const int x0 = gx * square.width / 8, x1 = (gx + 1) * square.width / 8;
        const int y0 = gy * square.height / 8, y1 = (gy + 1) * square.height / 8;
        if (!testing_support::Near(MeanColor(square, x0, y0, x1, y1), MeanColor(video, x0, y0, x1, y1), 12)) ++changed;
      }
    EXPECT_GE(changed, 16) << "the eye still shows the square";
  }
}

// A desktop with a headset, started on this screen: during a play the button on the view enters
// VR (the headset session comes up, the world in both eyes, the enter-VR event reaches the
// service), the back key leaves it for the flat view of the same play (the leave event too).
TEST(Journeys, ADesktopEntersVRDuringAPlayAndLeavesIt) {
  Journey j("enter-leave-vr");
  j.WithHeadset();
  j.WithIngestionDesk();
  j.Online("training");
  const PlayerRun run = j.Play("enter-leave-vr");
  ASSERT_TRUE(run.ok()) << run.Summary();
  EXPECT_FALSE(run.Logged("No VR device found")) << run.Summary();
  size_t at = run.log.find("Page now: Experience");
  at = After(run, "Launch_EnterVR", at);
  at = After(run, "Entered VR", at);
  at = After(run, "OpenXR session FOCUSED", at);
  at = After(run, "Launch_ExitVR", at);
  at = After(run, "Left VR: the flat view", at);
  EXPECT_NE(at, std::string::npos) << run.Summary();
  // Left VR: no other headset session until the window closed.
  EXPECT_EQ(run.log.find("OpenXR session FOCUSED", at), std::string::npos) << run.Summary();

  const auto landing = j.Shot("landing"), flat = j.Shot("flat"), again = j.Shot("flat-again");
  ASSERT_FALSE(landing.empty());
  ASSERT_FALSE(flat.empty());
  ASSERT_FALSE(again.empty());
  ExpectTheWorldInBothEyes(j, "vr", MeanColor(landing, 0, 600, 200, 720));
  // The flat view after VR is the one before it: the same picture ahead.
  const auto before = MeanColor(flat, flat.width / 2 - 40, flat.height / 2 - 40, flat.width / 2 + 40, flat.height / 2 + 40);
  const auto after = MeanColor(again, again.width / 2 - 40, again.height / 2 - 40, again.width / 2 + 40, again.height / 2 + 40);
  EXPECT_TRUE(testing_support::Near(before, after, 10)) << Describe(before) << " vs " << Describe(after);

  // The ingestion desk heard the play enter VR and leave it, in that order, in the play's launch.
  std::vector<std::string> names;
  std::string launch, started;
  for (const auto& e : j.service().Received("envelopes.jsonl")) {
    const auto& data = e["data"]["baseData"];
    const std::string name = data.value("name", "");
    const std::string id = data.value("properties", nlohmann::json::object()).value("launchId", "");
    if (name == "Launch_StartExperience") started = id;
    if (name != "Launch_EnterVR" && name != "Launch_ExitVR") continue;
    names.push_back(name);
    EXPECT_FALSE(id.empty()) << name;
    EXPECT_EQ(id, started) << name << " is not of the play";
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Launch_EnterVR", "Launch_ExitVR"}));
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
  j.WithIngestionDesk();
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

  // The ingestion desk the settings name received the same plays: each launch's events by their
  // launch id, the first play's clicks in order, each close once.
  std::map<std::string, std::vector<std::string>> envelopes;
  for (const auto& e : j.service().Received("envelopes.jsonl")) {
    const auto& data = e["data"]["baseData"];
    const auto properties = data.value("properties", nlohmann::json::object());
    std::string name = data.value("name", "");
    if (name == "Launch_TopicClick") name += ":" + properties.value("topicId", "");
    envelopes[properties.value("launchId", "")].push_back(name);
  }
  const auto& firstEnvelopes = envelopes[launches[0]];
  ASSERT_FALSE(firstEnvelopes.empty()) << "no envelope of the first play";
  const auto started = std::find(firstEnvelopes.begin(), firstEnvelopes.end(), "Launch_StartExperience");
  EXPECT_EQ(std::count(firstEnvelopes.begin(), firstEnvelopes.end(), "Launch_StartExperience"), 1);
  EXPECT_TRUE(std::find_if(firstEnvelopes.begin(), started, [](const std::string& n) {
                return n.rfind("Launch_TopicClick", 0) == 0;
              }) == started)
      << "a click before the start: " << ::testing::PrintToString(firstEnvelopes);
  EXPECT_EQ(std::count(firstEnvelopes.begin(), firstEnvelopes.end(), "Launch_Success"), 1);
  EXPECT_EQ(std::count(firstEnvelopes.begin(), firstEnvelopes.end(), "Launch_CloseSession"), 1);
  at = 0;
  for (const auto& name : firstEnvelopes)
    if (at < bubbles.size() && name == "Launch_TopicClick:" + bubbles[at]) ++at;
  EXPECT_EQ(at, bubbles.size()) << ::testing::PrintToString(firstEnvelopes);
  const auto& secondEnvelopes = envelopes[launches[1]];
  EXPECT_EQ(std::count(secondEnvelopes.begin(), secondEnvelopes.end(), "Launch_StartExperience"), 1);
  EXPECT_EQ(std::count(secondEnvelopes.begin(), secondEnvelopes.end(), "Launch_CloseSession"), 1)
      << ::testing::PrintToString(secondEnvelopes);
}

TEST(Journeys, LeaveThroughTheExitControl) {
  Journey j("leave-through-exit-control");
  const PlayerRun run = j.Play("leave-through-exit-control");
  ASSERT_TRUE(run.ok()) << run.Summary();
  EXPECT_TRUE(run.Logged("UnityUI_BackExperience") || run.Logged("Launch_CloseSession"));
}

TEST(Journeys, RestartThroughTheMenuThenLeave) {
  Journey j("restart-through-control");
  const PlayerRun run = j.Play("restart-through-control");
  ASSERT_TRUE(run.ok()) << run.Summary();
  // The first launch closed, a second one started and played from its first world.
  size_t at = run.log.find("Launch_StartExperience");
  at = After(run, "Topic completed: welcome", at);
  at = After(run, "Launch_CloseSession", at);
  at = After(run, "Launch_StartExperience", at);
  at = After(run, "Page now: Samples", at);
  EXPECT_NE(at, std::string::npos) << run.Summary();
  EXPECT_FALSE(run.Logged(" error ")) << run.Summary();
  // The catalogue remembers the language the sample was launched in.
  EXPECT_EQ(LastLaunchedLanguage(j.data() / "ExperienceDb.sqlite3", "sample-discovery"), "en");
}

TEST(Journeys, OneEscapeShowsTheNoticeASecondLeaves) {
  Journey j("escape-notice");
  const PlayerRun run = j.Play("escape-notice");
  ASSERT_TRUE(run.ok()) << run.Summary();
  // Below the centre of the view the notice's dark panel replaces the world's picture.
  const auto before = j.Shot("before");
  const auto notice = j.Shot("notice");
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(notice.empty());
  const engine::Color32 panel(0x29, 0x2d, 0x39, 255);
  EXPECT_COLOUR(notice, 477, 430, 484, 478, panel, 16);
  EXPECT_FALSE(testing_support::Near(MeanColor(before, 477, 430, 484, 478), panel, 16));
}

TEST(Journeys, ACorruptStoredDocumentShowsTheLaunchErrorPageAndItsBackButtonReturns) {
  Journey j("corrupt-stored-document");
  const PlayerRun first = j.Play("store-first-sample");
  ASSERT_TRUE(first.ok()) << first.Summary();
  // What a damaged storage leaves: the stored document cut short.
  const fs::path document = j.data() / "Experiences" / "sample-discovery_en" / "experienceEssentials.json";
  ASSERT_TRUE(fs::exists(document)) << document;
  fs::resize_file(document, fs::file_size(document) / 2);
  const PlayerRun run = j.Play("corrupt-stored-document");
  ASSERT_TRUE(run.ok()) << run.Summary();
  const auto page = j.Shot("launch-error");
  ASSERT_FALSE(page.empty());
  EXPECT_COLOUR(page, 0, 200, 1280, 260, engine::Color32(0x1b, 0x1e, 0x27, 255), 12);
}

TEST(Journeys, ADownloadedVoidWorldShowsItsGradientSky) {
  Journey j("downloaded-void-world");
  j.Online("training");
  const PlayerRun run = j.Play("downloaded-void-world");
  ASSERT_TRUE(run.ok()) << run.Summary();
  const auto yard = j.Shot("yard");
  ASSERT_FALSE(yard.empty());
  const auto sky = MeanColor(yard, 0, 450, 400, 720);
  EXPECT_TRUE(testing_support::Near(sky, engine::Color32(0x64, 0x7a, 0xc7, 255), 45)) << "sky " << Describe(sky);
}

TEST(Journeys, AnAccessCodePlaysItsExperience) {
  Journey j("access-code-launch");
  j.Online("training");
  const PlayerRun run = j.Play("access-code-launch");
  ASSERT_TRUE(run.ok()) << run.Summary();
  EXPECT_EQ(j.service().RequestsTo("/MorvelToken").size(), 1u);
  EXPECT_TRUE(run.Logged("Experience opened by code (launch type 1), language en")) << run.Summary();
  // The code page, then its experience's first world in place of the page.
  const auto page = j.Shot("code-page"), world = j.Shot("first-world");
  ASSERT_FALSE(page.empty());
  ASSERT_FALSE(world.empty());
  EXPECT_FALSE(testing_support::Near(MeanColor(page, 0, 0, 1280, 720), MeanColor(world, 0, 0, 1280, 720), 10))
      << "the first world looks like the code page";
  // The code's visit left nobody signed in: nothing of a user is stored.
  std::ifstream in(j.data() / "secure-preferences.json");
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(stored.find("at-code-"), std::string::npos) << stored;
}

// An xAPI code opens an experience not on the device: it is downloaded through the same launch as
// a tile, played as the code's learner, and the record store named by the code receives the play.
TEST(Journeys, AnxAPICodeDownloadsPlaysAndReportsToTheRecordStore) {
  Journey j("xapi-code-launch");
  j.Online("training");
  const PlayerRun run = j.Play("xapi-code-launch");
  ASSERT_TRUE(run.ok()) << run.Summary();
  EXPECT_TRUE(run.Logged("Experience opened by code (launch type 2), language en")) << run.Summary();
  const auto hall = j.Shot("hall");
  ASSERT_FALSE(hall.empty());
  EXPECT_COLOUR(hall, 0, 450, 1280, 720, engine::Color32(0xd8, 0x6a, 0x1c, 255), 20);
  EXPECT_TRUE(fs::exists(j.data() / "Experiences" / "e1_en" / "experienceEssentials.json"));
  EXPECT_FALSE(fs::exists(j.data() / "Experiences" / "e1_en" / ".download-incomplete"));
  // The statements of the play, as Kim.
  std::vector<std::string> verbs;
  for (const auto& line : j.service().Received("statements.jsonl")) {
    if (line.value("store", "") != "kim") continue;
    const auto& st = line["statement"];
    EXPECT_EQ(st["actor"].value("mbox", ""), "mailto:kim@example.org") << st.dump();
    if (st.contains("verb") && st["verb"].contains("id")) verbs.push_back(st["verb"]["id"].get<std::string>());
  }
  ASSERT_FALSE(verbs.empty()) << "no statement reached the record store\n" << run.Summary();
  auto has = [&](const std::string& tail) {
    return std::any_of(verbs.begin(), verbs.end(), [&](const std::string& v) {
      return v.size() >= tail.size() && v.compare(v.size() - tail.size(), tail.size(), tail) == 0;
    });
  };
  // The start, the success and the close of the play.
  EXPECT_TRUE(has("/attended")) << ::testing::PrintToString(verbs);
  EXPECT_TRUE(has("/passed")) << ::testing::PrintToString(verbs);
  EXPECT_TRUE(has("/completed")) << ::testing::PrintToString(verbs);
}

// The window closed in the middle of an xAPI code's play: at the close or at the next start, the
// learner's record store receives the start and the "completed" of the play, each once, each
// dated when the learner did it.
TEST(Journeys, AnxAPIPlayClosedMidwayReachesTheRecordStoreOnce) {
  Journey j("xapi-code-close");
  j.Online("training");
  const PlayerRun run = j.Play("xapi-code-close");
  ASSERT_TRUE(run.ok()) << run.Summary();
  const PlayerRun next = j.Play("telemetry-next-start");
  ASSERT_TRUE(next.ok()) << next.Summary();
  std::map<std::string, int> verbs;
  std::set<std::string> ids;
  int statements = 0;
  for (const auto& line : j.service().Received("statements.jsonl")) {
    if (line.value("store", "") != "kim") continue;
    const auto& st = line["statement"];
    ++statements;
    ids.insert(st.value("id", ""));
    EXPECT_TRUE(st.contains("timestamp")) << st.dump();
    const std::string verb = st["verb"].value("id", "");
    verbs[verb.substr(verb.rfind('/') + 1)]++;
  }
  EXPECT_EQ(verbs["attended"], 1) << ::testing::PrintToString(verbs) << "\n" << run.Summary();
  EXPECT_EQ(verbs["completed"], 1) << ::testing::PrintToString(verbs) << "\n" << run.Summary() << next.Summary();
  EXPECT_EQ(ids.size(), static_cast<size_t>(statements)) << "a statement arrived twice";
}

// A code link given at start while a signed-in user is stored plays the code's experience; the
// stored user is back on their home page after it.
TEST(Journeys, ACodeLinkAtStartWithAStoredUserPlaysTheExperience) {
  Journey j("code-link-stored-user");
  j.Online("training");
  const PlayerRun first = j.Play("sign-in-stay");
  ASSERT_TRUE(first.ok()) << first.Summary();
  const PlayerRun run = j.Play("code-link-stored-user", {"zeruradorero://morvel.example/player/Code?code=SAMPLE1"});
  ASSERT_TRUE(run.ok()) << run.Summary();
  EXPECT_FALSE(j.Shot("first-world").empty());
  EXPECT_FALSE(j.Shot("home").empty());
}

TEST(Journeys, PlayOnATileNeverDownloadedDownloadsItFirst) {
  Journey j("play-not-stored");
  j.Online("training");
  const PlayerRun run = j.Play("play-not-stored");
  ASSERT_TRUE(run.ok()) << run.Summary();
  EXPECT_FALSE(run.Logged("Launch error")) << run.Summary();

  // The launch fetched the document and its media, then played: the orange hall.
  bool picture = false;
  for (const auto& r : j.service().Received("requests.jsonl"))
    picture |= r.value("path", "") == "/api/DownloadResource/GetResourceFromAzure" &&
               r.value("query", "").find("name=sky") != std::string::npos &&
               r.value("query", "").find("experienceId=e2") != std::string::npos;
  EXPECT_TRUE(picture);
  EXPECT_TRUE(run.Logged("Download event Success")) << run.Summary();
  const auto hall = j.Shot("first-world");
  ASSERT_FALSE(hall.empty());
  EXPECT_COLOUR(hall, 0, 450, 1280, 720, engine::Color32(0xd8, 0x6a, 0x1c, 255), 20);
  // It stays on the device, complete.
  EXPECT_TRUE(fs::exists(j.data() / "Experiences" / "e2_en" / "experienceEssentials.json"));
  EXPECT_FALSE(fs::exists(j.data() / "Experiences" / "e2_en" / ".download-incomplete"));
}

TEST(Journeys, AFileTheServerLacksIsNamedAndAShortOneIsRefused) {
  Journey j("download-faults");
  j.Online("faults");
  const PlayerRun run = j.Play("download-faults");
  ASSERT_TRUE(run.ok()) << run.Summary();
  // The missing file was asked for once (no retry of a 404), and its address is in the log.
  size_t asked = 0;
  for (const auto& r : j.service().Received("requests.jsonl"))
    asked += r.value("path", "") == "/api/DownloadResource/GetResourceFromAzure" &&
             r.value("query", "").find("name=sky") != std::string::npos;
  EXPECT_EQ(asked, 1u);
  EXPECT_TRUE(run.Logged("The download of https://localhost:44300/api/DownloadResource/GetResourceFromAzure failed"))
      << run.Summary();
  // Neither tile is complete on the device; the short file was not kept.
  EXPECT_FALSE(j.Shot("not-found").empty());
  EXPECT_FALSE(j.Shot("damaged").empty());
  EXPECT_FALSE(fs::exists(j.data() / "Experiences" / "e4_en" / "Pic360" / "picture._png"));
  EXPECT_FALSE(fs::exists(j.data() / "Experiences" / "e4_en" / "Pic360" / "picture.png"));
}

// The server stopped in the middle of a download, the window closed, the player started again
// with the server back: the tile is not complete, and its download asks only for what is missing,
// the partial file resumed where it stopped; then it plays.
TEST(Journeys, ADownloadCutShortByTheServerResumesAfterARestart) {
  Journey j("download-resumed");
  j.Online("slow-download");
  const fs::path folder = j.data() / "Experiences" / "e2_en";
  std::uintmax_t partialAtStop = 0;
  j.DuringNextPlay(
      [&] {
        partialAtStop = LargestPartial(folder);
        return partialAtStop > 200 * 1024;
      },
      [&] { j.StopService(); });
  const PlayerRun cut = j.Play("download-stopped");
  ASSERT_TRUE(cut.ok()) << cut.Summary();
  ASSERT_GT(partialAtStop, 200u * 1024) << "the service was never stopped";
  // Cut short: marked incomplete, the partial file kept for the next attempt.
  EXPECT_TRUE(fs::exists(folder / ".download-incomplete"));
  EXPECT_GE(LargestPartial(folder), partialAtStop);
  // The gradient had arrived whole before the stop.
  size_t gradientsBefore = 0;
  for (const auto& r : j.service(0).Received("requests.jsonl"))
    gradientsBefore += r.value("query", "").find("2a3f8f") != std::string::npos;
  EXPECT_EQ(gradientsBefore, 1u);

  // The server back, now without its slowness.
  j.OnlineWith(EditedFixture(j, "slow-download", "served-again", [](nlohmann::json& s) { s["mediaPieceDelayMs"] = 0; }));
  const PlayerRun resumed = j.Play("download-resumed");
  ASSERT_TRUE(resumed.ok()) << resumed.Summary();
  // The tile offered Download again: not complete.
  const auto tile = j.Shot("not-complete");
  ASSERT_FALSE(tile.empty());
  EXPECT_COLOUR(tile, 716, 270, 808, 296, engine::Color32(0x40, 0xdb, 0xcc, 255), 40);
  std::vector<std::string> skyRanges;
  size_t gradientsAfter = 0;
  for (const auto& r : j.service(1).Received("requests.jsonl")) {
    const std::string query = r.value("query", "");
    if (r.value("path", "") == "/api/DownloadResource/GetResourceFromAzure" && query.find("name=sky") != std::string::npos)
      skyRanges.push_back(r.value("range", ""));
    gradientsAfter += query.find("2a3f8f") != std::string::npos;
  }
  EXPECT_EQ(gradientsAfter, 0u) << "a file already whole was fetched again";
  ASSERT_FALSE(skyRanges.empty());
  // The first request of the partial file asks for the rest of it only.
  ASSERT_EQ(skyRanges.front().rfind("bytes=", 0), 0u) << "no range asked: " << skyRanges.front();
  EXPECT_GE(std::stoull(skyRanges.front().substr(6)), partialAtStop);
  // Complete on the device, nothing partial left, and the hall it shows.
  EXPECT_FALSE(fs::exists(folder / ".download-incomplete"));
  EXPECT_EQ(LargestPartial(folder), 0u);
  const auto hall = j.Shot("first-world");
  ASSERT_FALSE(hall.empty());
  EXPECT_COLOUR(hall, 0, 450, 1280, 720, engine::Color32(0xd8, 0x6a, 0x1c, 255), 20);
}

// A server listing samples of its own hides the bundled ones from the online list; the next start
// with no server lists them again, and they play.
TEST(Journeys, TheBundledSamplesStillPlayOfflineAfterAServerListedOthers) {
  Journey j("samples-after-server-list");
  j.Online("other-samples");
  const PlayerRun online = j.Play("samples-server-list");
  ASSERT_TRUE(online.ok()) << online.Summary();
  EXPECT_FALSE(j.service().RequestsTo("/api/experience/fetchSamples").empty());
  // Hidden from the list, the bundled sample's files stay on the device.
  EXPECT_TRUE(fs::exists(j.data() / "Experiences" / "sample-discovery_en" / "experienceEssentials.json"));

  j.StopService();
  const PlayerRun offline = j.Play("samples-after-server-list");
  ASSERT_TRUE(offline.ok()) << offline.Summary();
  EXPECT_FALSE(offline.Logged("Launch error")) << offline.Summary();
  const auto square = j.Shot("square");
  ASSERT_FALSE(square.empty());
}

// In VR, a door to another experience: that experience downloads and starts in VR again, its
// first world in both eyes, with the enter-VR event of each play.
TEST(Journeys, ADoorToAnotherExperienceTakenInVRStartsItInVR) {
  Journey j("vr-door-to-experience");
  j.WithHeadset();
  const fs::path fixture = EditedFixture(j, "training", "door-to-e1", [](nlohmann::json&) {});
  {
    std::ifstream in(fixture / "e2" / "experienceEssentials.json");
    nlohmann::json doc = nlohmann::json::parse(in);
    in.close();
    nlohmann::json door = doc["experience"]["Worlds"][0]["Topics"][1];
    door["Id"] = "door-tour";
    door["Caption"] = "The tour";
    door["Position"] = "-1.8,1.4,-3.5";
    door.erase("DependsOn");
    door["ToDestination"] = {{"Type", "Experience"}, {"Id", "e1"}, {"Language", "en"}};
    doc["experience"]["Worlds"][0]["Topics"].push_back(door);
    std::ofstream(fixture / "e2" / "experienceEssentials.json") << doc.dump(1);
  }
  j.OnlineWith(fixture);
  const PlayerRun run = j.Play("vr-door-to-experience");
  ASSERT_TRUE(run.ok()) << run.Summary();
  EXPECT_FALSE(run.Logged("No VR device found")) << run.Summary();
  size_t at = After(run, "Starting topic door-tour", run.log.find("Page now: Experience"));
  at = After(run, "Entered VR", at);
  at = After(run, "Launch_TopicClick", at);       // the door
  at = After(run, "Launch_StartExperience", at);  // the other experience
  at = After(run, "Launch_EnterVR", at);
  at = After(run, "Entered VR", at);
  EXPECT_NE(at, std::string::npos) << run.Summary();
  EXPECT_FALSE(run.Logged("Left VR")) << run.Summary();
  // The other experience was fetched for the launch.
  bool fetched = false;
  for (const auto& r : j.service().Received("requests.jsonl"))
    fetched |= r.value("query", "").find("e1") != std::string::npos;
  EXPECT_TRUE(fetched);
  EXPECT_FALSE(j.EyeShot("other-experience", 0).empty());
  EXPECT_FALSE(j.EyeShot("other-experience", 1).empty());
}

// A workspace list holding an id longer than a file name allows: the id is refused when the list
// is read, the other tiles are listed, and the next sign-in, the server having dropped it, works.
TEST(Journeys, AnOverlongExperienceIdLeavesSignInWorking) {
  Journey j("hostile-id");
  const std::string hostile(10000, 'h');
  const fs::path source = fs::path(MORVEL_SOURCE_DIR) / "tests" / "journeys" / "fixtures" / "training";
  auto experienceOf = [&](const std::string& id) {
    std::ifstream in(source / id / "experienceEssentials.json");
    return nlohmann::json::parse(in)["experience"];
  };
  nlohmann::json intruder = experienceOf("e1");
  intruder["id"] = hostile;
  intruder["Title"] = "Hostile entry";
  j.OnlineWith(EditedFixture(j, "training", "hostile-list", [&](nlohmann::json& s) {
    s["experienceList"] = nlohmann::json::array({experienceOf("e1"), intruder, experienceOf("e2")});
  }));
  const PlayerRun first = j.Play("hostile-id-sign-in");
  ASSERT_TRUE(first.ok()) << first.Summary();
  const fs::path catalogue = j.data() / "ExperienceDb.sqlite3";
  EXPECT_TRUE(CatalogueColumn(catalogue, "SELECT ExperienceId FROM ExperienceMetadata WHERE length(ExperienceId) > 128")
                  .empty());
  const auto listed = CatalogueColumn(catalogue, "SELECT ExperienceId FROM ExperienceMetadata ORDER BY ExperienceId");
  EXPECT_NE(std::find(listed.begin(), listed.end(), "e1"), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "e2"), listed.end());

  j.Online("training");
  const PlayerRun again = j.Play("hostile-id-sign-in");
  ASSERT_TRUE(again.ok()) << again.Summary();
  EXPECT_EQ(j.service().RequestsTo("/MorvelToken").size(), 1u);
}

// A launch that downloads shows the experience's loading picture behind the loading page while
// the rest comes, and the first world in its place once it plays.
TEST(Journeys, TheLoadingPictureShowsWhileTheExperienceDownloads) {
  Journey j("loading-picture");
  j.Online("loading-picture");
  const PlayerRun run = j.Play("loading-picture");
  ASSERT_TRUE(run.ok()) << run.Summary();
  // The picture was fetched with the rest.
  bool picture = false;
  for (const auto& r : j.service().Received("requests.jsonl"))
    picture |= r.value("query", "").find("name=welcome") != std::string::npos;
  EXPECT_TRUE(picture);
  // The red picture through the page's dimmed background, away from the page's texts.
  const auto loading = j.Shot("loading");
  ASSERT_FALSE(loading.empty());
  const auto behind = MeanColor(loading, 0, 560, 300, 720);
  EXPECT_GT(behind.r, behind.b + 30) << "no red picture behind the page: " << Describe(behind);
  // Then the orange hall, the picture gone.
  const auto hall = j.Shot("first-world");
  ASSERT_FALSE(hall.empty());
  EXPECT_COLOUR(hall, 0, 450, 1280, 720, engine::Color32(0xd8, 0x6a, 0x1c, 255), 20);
}

// What a play sounds like, as the player's audio layer logs each start and stop: the music and
// the hall's ambience from the launch, the notes' narration when they open (the notes validate
// at its end, not before), the Audio tag's voice, which validates and leads to the yard at its
// end; the world change ends the ambience, not the music; leaving ends the music.
TEST(Journeys, ThePlaysSoundsStartAndStopWhereThePlaySays) {
  Journey j("sounds");
  j.Online("sounds");
  const PlayerRun run = j.Play("sounds");
  ASSERT_TRUE(run.ok()) << run.Summary();
  const size_t launched = run.log.find("Page now: Experience");
  ASSERT_NE(launched, std::string::npos) << run.Summary();
  const size_t music = After(run, "Audio: playing music", launched);
  const size_t ambience = After(run, "Audio: playing ambience", launched);
  ASSERT_NE(music, std::string::npos) << run.Summary();
  ASSERT_NE(ambience, std::string::npos) << run.Summary();
  EXPECT_EQ(run.log.substr(music, run.log.find('\n', music) - music).find("(looping)") != std::string::npos, true);
  // The player's own lines ("info ..."), not the input script's echo of its waits.
  // The narration, then the notes completed no sooner than its second of sound.
  const size_t narration = After(run, "Audio: playing narration", ambience);
  const size_t notes = After(run, "info Topic completed: notes", narration);
  ASSERT_NE(notes, std::string::npos) << run.Summary();
  EXPECT_EQ(run.log.rfind("info Topic completed: notes", narration), std::string::npos) << "validated before its sound";
  EXPECT_GE(LineTime(run, notes) - LineTime(run, narration), 0.9);
  // The voice, its tag completed at its end, then the yard.
  const size_t voice = After(run, "Audio: playing voice", notes);
  const size_t voiced = After(run, "info Topic completed: voice-tag", voice);
  const size_t yard = After(run, "info Starting topic done", voiced);
  ASSERT_NE(yard, std::string::npos) << run.Summary();
  EXPECT_GE(LineTime(run, voiced) - LineTime(run, voice), 0.9);
  // The world change ended the hall's ambience and kept the music until the learner left.
  EXPECT_NE(After(run, "Audio: stopped ambience", voice), std::string::npos) << run.Summary();
  const size_t leaving = After(run, "Press back again to leave the experience", yard);
  ASSERT_NE(leaving, std::string::npos);
  const size_t musicStopped = After(run, "Audio: stopped music", music);
  EXPECT_NE(musicStopped, std::string::npos) << run.Summary();
  EXPECT_GT(musicStopped, leaving) << "the music stopped before the learner left";
}

// An experience stored while online, played with no server: a hidden tag found by resting the
// mouse on it; a timer counting down to 00:00 and completing; a 3D model hidden behind its bubble
// until the click, then taken and put on its shelf; and the door whose address is the exit
// command, which leaves offline as online.
TEST(Journeys, OfflineAHiddenTagATimerA3DTagAndTheExitCommand) {
  Journey j("odds-and-ends");
  j.Online("odds-and-ends");
  // Once the tile is stored the server goes away.
  const fs::path log = j.folder() / "odds-and-ends.log";
  j.DuringNextPlay(
      [&] {
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("Input script line 20: shot stored") != std::string::npos;
      },
      [&] { j.StopService(); });
  const PlayerRun run = j.Play("odds-and-ends");
  ASSERT_TRUE(run.ok()) << run.Summary();
  EXPECT_FALSE(run.Logged("Launch error")) << run.Summary();

  // The hidden bubble: the sky where it stands, then its bubble under the mouse.
  const engine::Color32 sky(0xd8, 0x6a, 0x1c, 255);
  const auto room = j.Shot("room"), hovered = j.Shot("hovered");
  ASSERT_FALSE(room.empty());
  ASSERT_FALSE(hovered.empty());
  EXPECT_COLOUR(room, 240, 340, 290, 380, sky, 12);
  const auto bubble = MeanColor(hovered, 240, 340, 290, 380);
  EXPECT_FALSE(testing_support::Near(bubble, sky, 40)) << "no bubble under the mouse: " << Describe(bubble);
  // The timer ran to its end (the script saw 00:03, then 00:00).
  EXPECT_TRUE(run.Logged("info Topic completed: clock"));
  // The crate: its model not drawn before its bubble is clicked, drawn after; taken, then put on
  // its shelf.
  const auto closed = j.Shot("crate-closed"), open = j.Shot("crate-open");
  ASSERT_FALSE(closed.empty());
  ASSERT_FALSE(open.empty());
  EXPECT_COLOUR(closed, 845, 414, 945, 424, sky, 12);
  const auto model = MeanColor(open, 845, 414, 945, 424);
  EXPECT_FALSE(testing_support::Near(model, sky, 12)) << "no model after the click: " << Describe(model);
  EXPECT_TRUE(run.Logged("info Topic completed: crate"));
  // Left through the door, offline.
  size_t at = run.log.find("Page now: Experience");
  at = After(run, "Page now: Home", at);
  EXPECT_NE(at, std::string::npos) << run.Summary();
}

// A classroom server (static files behind a plain HTTP server): the player starts on its sign-in
// page, probes its health once at the start (and once per 30 s poll after it), and asks for
// nothing of the web service's own paths.
TEST(Journeys, AClassroomServerIsProbedOnceAtTheStart) {
  Journey j("classroom-start");
  j.Classroom(fs::path(MORVEL_SOURCE_DIR) / "tests" / "journeys" / "fixtures" / "classroom");
  const PlayerRun run = j.Play("classroom-start");
  ASSERT_TRUE(run.ok()) << run.Summary();
  const auto requests = j.ClassroomRequests();
  const auto probes = std::count(requests.begin(), requests.end(), "GET /Health.txt");
  EXPECT_GE(probes, 1) << ::testing::PrintToString(requests);
  EXPECT_LE(probes, 1 + static_cast<int>(run.seconds / 30)) << ::testing::PrintToString(requests);
  for (const auto& r : requests) EXPECT_EQ(r.find("/api/"), std::string::npos) << r;
}

TEST(Journeys, AChangedDocumentAsksWhichVersionToPlay) {
  Journey j("version-choice");
  j.Online("updated-sample");
  const PlayerRun run = j.Play("version-choice");
  ASSERT_TRUE(run.ok()) << run.Summary();
  EXPECT_FALSE(j.Shot("asked").empty());
  // Cancel kept the stored copy for that play; Update stored the server's.
  std::ifstream in(j.data() / "Experiences" / "sample-discovery_en" / "experienceEssentials.json");
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(stored.find("2027-01-15T09:00:00"), std::string::npos) << "the server's copy is the one kept";
  size_t at = run.log.find("Page now: Experience");
  at = After(run, "Page now: Experience", at + 1);
  EXPECT_NE(at, std::string::npos) << run.Summary();
}

// Signed in, the Settings page from the home page: the language and the proxy changed and
// validated hold after a restart; signing out then leads to the landing page and takes the
// user's tokens out of the secure store.
TEST(Journeys, TheSettingsPageWhileSignedIn) {
  Journey j("settings-signed-in");
  j.Online("training");
  const PlayerRun run = j.Play("settings-signed-in");
  ASSERT_TRUE(run.ok()) << run.Summary();
  EXPECT_FALSE(j.Shot("settings").empty());
  auto read = [](const fs::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const auto settings = nlohmann::json::parse(read(j.data() / "settings.json"), nullptr, false);
  ASSERT_TRUE(settings.is_object()) << read(j.data() / "settings.json");
  EXPECT_EQ(settings.value("LocaleCode", ""), "fr");
  EXPECT_EQ(settings.value("ProxyInput", ""), "http://127.0.0.1:9");
  EXPECT_TRUE(settings.value("UseProxyCheckbox", false));
  // Signed in and staying so: the user's refresh token is in the secure store.
  EXPECT_NE(read(j.data() / "secure-preferences.json").find("-u-ann"), std::string::npos);

  const PlayerRun next = j.Play("settings-after-restart");
  ASSERT_TRUE(next.ok()) << next.Summary();
  EXPECT_FALSE(j.Shot("settings-again").empty());
  EXPECT_FALSE(j.Shot("landing").empty());
  const std::string secrets = read(j.data() / "secure-preferences.json");
  EXPECT_EQ(secrets.find("-u-ann"), std::string::npos) << "a token of the signed-out user is still stored";
  EXPECT_EQ(secrets.find("CurrentUser"), std::string::npos) << secrets;
}

// The device flow from the registration page: the code is shown while the server waits for it,
// then the device's own workspaces are listed.
TEST(Journeys, TheDeviceFlowFromTheRegistrationPageToTheDevicesWorkspaces) {
  Journey j("device-flow");
  j.Online("training");
  const PlayerRun run = j.Play("device-flow");
  ASSERT_TRUE(run.ok()) << run.Summary();
  EXPECT_FALSE(j.Shot("code").empty());
  EXPECT_FALSE(j.Shot("workspaces").empty());
  EXPECT_GE(j.service().RequestsTo("/connect/token").size(), 4u) << "three pending polls, then the grant";
  EXPECT_FALSE(j.service().RequestsTo("/api/DeviceApi/Me").empty());
}

}  // namespace

// Resting the mouse on a control shows its tooltip in the scene's one view, below the control;
// leaving the control hides it.
TEST(Journeys, HoveringAControlShowsItsTooltip) {
  Journey j("tooltip-hover");
  const PlayerRun run = j.Play("tooltip-hover");
  ASSERT_TRUE(run.ok()) << run.Summary();
  const auto landing = j.Shot("landing"), shown = j.Shot("samples-tooltip"), gone = j.Shot("tooltip-gone");
  ASSERT_FALSE(shown.empty());
  // The light tooltip box on the dark page, under the Samples button; not there before or after.
  const engine::Color32 box(0xf2, 0xf5, 0xf7, 255);
  constexpr int x0 = 470, y0 = 458, x1 = 810, y1 = 468;
  EXPECT_COLOUR(shown, x0, y0, x1, y1, box, 40);
  const auto before = MeanColor(landing, x0, y0, x1, y1), after = MeanColor(gone, x0, y0, x1, y1);
  EXPECT_FALSE(testing_support::Near(before, box, 60)) << Describe(before);
  EXPECT_FALSE(testing_support::Near(after, box, 60)) << Describe(after);
}

// The workspace page numbers its instruction steps: the green badges show 1 and 2.
TEST(Journeys, TheWorkspacePageNumbersItsInstructions) {
  Journey j("workspace-instructions");
  j.Online("training");
  const PlayerRun run = j.Play("workspace-instructions");
  ASSERT_TRUE(run.ok()) << run.Summary();
  const auto shot = j.Shot("workspaces");
  ASSERT_FALSE(shot.empty());
  // The first badge, left of the first step at the bottom centre of the page.
  EXPECT_COLOUR(shot, 300, 650, 306, 656, engine::Color32(0x26, 0xd8, 0xc6, 255), 50);
}

// A user with the edit right opens a tour from its tile's edit control, adds a tag where the mouse
// points, is asked before leaving with the change unsaved, stays, saves from the editor's menu
// (the service receives the operation) and leaves.
TEST(Journeys, EditATourFromItsTilePlaceATagSaveAndLeave) {
  Journey j("edit-place-tag-save");
  j.Online("editing");
  // Ed turned the editor on in an earlier session.
  {
    const fs::path settingsFile = j.data() / "settings.json";
    std::ifstream in(settingsFile);
    nlohmann::json settings = nlohmann::json::parse(in);
    in.close();
    settings["EnableEditor"] = true;
    std::ofstream(settingsFile) << settings.dump();
  }
  const PlayerRun run = j.Play("edit-place-tag-save");
  ASSERT_TRUE(run.ok()) << run.Summary();

  // One save, carrying the one tag added to the hall.
  const auto patches = j.service().Received("patches.jsonl");
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(patches[0].value("experienceId", ""), "exp-edit");
  const auto& ops = patches[0]["patchOperations"];
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0]["Type"], "Add");
  EXPECT_EQ(ops[0]["property"], "Topics/-");
  EXPECT_EQ(ops[0]["target"]["type"], "World");
  EXPECT_EQ(ops[0]["target"]["worldId"], "hall");
  EXPECT_EQ(ops[0]["newValue"]["Name"], "Info_2");
  EXPECT_FALSE(run.Logged(" error ")) << run.Summary();

  const auto first = j.Shot("first-scene"), next = j.Shot("next-scene"), placed = j.Shot("tag-placed"),
             unsaved = j.Shot("unsaved"), saving = j.Shot("saving"), saved = j.Shot("saved");
  for (const auto* shot : {&first, &next, &placed, &unsaved, &saving, &saved}) ASSERT_FALSE(shot->empty());
  // The hall's own gradient sky (the tour's blues), the garden's stand-in grey gradient.
  EXPECT_COLOUR(first, 0, 0, 200, 60, engine::Color32(0x64, 0x74, 0xad, 255), 30);
  EXPECT_COLOUR(first, 0, 600, 200, 660, engine::Color32(0x8d, 0x9d, 0xdb, 255), 30);
  EXPECT_COLOUR(next, 0, 0, 200, 60, engine::Color32(0xc5, 0xc5, 0xc5, 255), 30);
  EXPECT_COLOUR(next, 0, 600, 200, 660, engine::Color32(0xdc, 0xdc, 0xdc, 255), 30);
  // The new tag's bubble where the mouse pointed (the sky there before).
  EXPECT_COLOUR(placed, 1040, 242, 1080, 282, engine::Color32(0x53, 0xd4, 0x9f, 255), 50);
  EXPECT_COLOUR(first, 1040, 242, 1080, 282, engine::Color32(0x73, 0x83, 0xbd, 255), 30);
  // The pop-ups, dark over the sky's centre: asking before leaving, saving, saved.
  for (const auto* shot : {&unsaved, &saving, &saved}) {
    const auto centre = MeanColor(*shot, 560, 300, 720, 420);
    EXPECT_LT(centre.r + centre.g + centre.b, 3 * 0x60) << Describe(centre);
  }
  const auto sky = MeanColor(first, 560, 120, 720, 200);
  EXPECT_GT(sky.r + sky.g + sky.b, 3 * 0x60) << Describe(sky);
}
