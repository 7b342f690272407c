// The microphone tag end to end: flite's sentences played through the file-backed microphone
// into pocketsphinx, and the recording's upload to the web service.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/Config.h"
#include "common/PlayerSettings.h"
#include "content/storage/StorageHelper.h"
#include "engine/speech/SpeechRecognizer.h"
#include "player/MicFixture.h"
#include "support/FakeWebService.h"
#include "support/SpokenFixtures.h"
#include "telemetry/ErrorManager.h"

using namespace player_test;
namespace fs = std::filesystem;

namespace {

// Runs the microphone tag in two set-ups built on the same base. The speech tests play a
// synthesised sentence through a file microphone into the real recognizer, with frames paced to
// real time. The upload tests keep the base's scripted recognizer and silent microphone, but send
// the recording to a fake web server and store it in a temporary directory. Both replace parts of
// what the base prepares, so the base SetUp has to run first, and a sentence has to be loaded with
// Say before the tag is clicked.
class SpokenMicTest : public MicTest {
 protected:
  void SetUp() override {
    MicTest::SetUp();
    engine::SpeechRecognizer::ResetFactory();  // the real recognizer
    // Its handlers read the clock on its own thread while frames advance: the real clock.
    engine::Clock::Reset();
  }
  // The sentence spoken into the microphone tag; returns the clip's length in seconds.
  double Say(const std::string& sentence) {
    auto file = spoken.Speak("say", sentence);
    engine::Microphone::SetSource(std::make_shared<engine::FileMicrophoneSource>(file));
    // Sample count over sample rate: 48000 samples at 16000 a second make 3.0 s.
    return static_cast<double>(testing_support::SpokenFixtures::Samples(file, 16000).size()) / 16000.0;
  }
  // Frames at the pace of real time, so the recognizer hears the file as a learner speaks it.
  void RealSeconds(double s, const std::function<void()>& eachFrame = {}) {
    // Adding 0.5 rounds to the nearest frame; the cast alone would lose one whenever the division
    // lands just under a whole number.
    for (int i = static_cast<int>(s / kDt + 0.5); i > 0; --i) {
      Step(1);
      if (eachFrame) eachFrame();
      std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int>(kDt * 1e6)));
    }
  }
  testing_support::SpokenFixtures spoken;
};

TEST_F(SpokenMicTest, OpenTheDoorIsHeardLiveThenValidatesTheSentence) {
  MicOptions o;
  // The backslashes stay in the raw string on purpose: the word list is JSON held inside a JSON
  // string, so its quotes must reach the document escaped.
  o.rules = {LiveKeywords(R"([\"open\",\"door\"])", 2, "lamp"), Sentence("open the door", "hall")};
  const double length = Say("open the door");
  // The duration is in milliseconds: a 2 s clip gives 3500, so recording ends 1.5 s after the
  // speech. The frames below run 1.5 s beyond that, leaving time for the final result.
  o.recordDuration = static_cast<int>((length + 1.5) * 1000);
  LaunchMic(o);
  Click("mic", 1);
  bool partialBeforeFinal = false, lampDiedWhileSpeaking = false;
  RealSeconds(length + 3.0, [&] {
    // The sentence rule leaves for another world, after which the tag may be gone while frames
    // still run.
    if (!mic()) return;
    if (mic()->liveResult().value_or("").size() && mic()->Result().value_or("").empty()) partialBeforeFinal = true;
    if (Dead("lamp") && mic()->isRecording) lampDiedWhileSpeaking = true;
  });
  EXPECT_TRUE(partialBeforeFinal);
  EXPECT_TRUE(lampDiedWhileSpeaking) << "the live keyword rule acted during the recognition";
  // If the tag has gone with its world, 0 stands in for the position; it differs from npos, so the
  // check passes and the world check below decides.
  EXPECT_NE(mic() ? mic()->Result().value_or("").find("open the door") : 0, std::string::npos);
  EXPECT_TRUE(StepUntilReal([&] { return World() == "hall"; }, 5)) << "the sentence rule validated";
}

TEST_F(SpokenMicTest, ASentenceHeardBelowTheThresholdDoesNotValidateItsRule) {
  MicOptions o;
  o.rules = {Sentence("close the big red door", "hall")};  // 5 words, "open the door" shares 2
  const double length = Say("open the door");
  o.recordDuration = static_cast<int>((length + 1.5) * 1000);
  LaunchMic(o);
  Click("mic", 1);
  RealSeconds(length + 3.0);
  EXPECT_TRUE(Validated("mic"));
  // Shows that speech was recognised, so the rule's failure comes from a poor match and not from
  // silence.
  EXPECT_NE(mic()->Result().value_or("").find("door"), std::string::npos) << mic()->Result().value_or("");
  // A world change is carried out with a delay, so checking at once could miss a wrong one.
  Seconds(1.5);
  EXPECT_EQ(World(), "start");
}

TEST_F(SpokenMicTest, CancelMidSentenceDropsTheRecognizerAndKeepsWhatWasHeard) {
  MicOptions o;
  const double length = Say("open the door and walk into the garden");
  LaunchMic(o);
  Click("mic", 1);
  // Stops at 60% of the clip, so words are still to come when the second click cancels.
  RealSeconds(length * 0.6);
  Click("mic", 1);
  EXPECT_FALSE(mic()->isRecording);
  const std::string result = mic()->Result().value_or("");
  EXPECT_FALSE(result.empty());
  Seconds(1.0);
  EXPECT_EQ(mic()->Result().value_or(""), result) << "nothing arrives after the cancel";
  EXPECT_TRUE(Validated("mic"));
}

class UploadTest : public MicTest {
 protected:
  void SetUp() override {
    MicTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "morvel-mic-XXXXXX").string();
    // mkdtemp fills in the six X in place, so it needs a writable buffer, and the string names the
    // real directory only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    tmp = pattern;
    ::setenv("XDG_DATA_HOME", tmp.c_str(), 1);
    // Follows the change of the variable, here and in TearDown, so that storage does not go on
    // using a directory from before it.
    content::StorageHelper::ResetForTests();
    // Two endpoints lead to the fake server. The others use the reserved .invalid domain, which
    // never resolves, so a stray request cannot reach a real host.
    app::PlayerSettings::SetEndpoints({web.base(), web.base(), "https://shadow.invalid", "https://local.invalid"});
    app::Config::set_settings(app::PlayerSettings::Defaults());
    telemetry::ErrorManager::SetOnlineCheck([] { return true; });
    telemetry::ErrorManager::SetContextSource([] { return telemetry::ReportContext{}; });
  }
  void TearDown() override {
    // Reports still under way may use the endpoints and settings, so they get up to five seconds
    // before those are reset.
    telemetry::ErrorManager::WaitForPendingReports(std::chrono::seconds(5));
    telemetry::ErrorManager::Reset();
    MicTest::TearDown();
    app::Config::Reset();
    app::PlayerSettings::ResetEndpoints();
    ::unsetenv("XDG_DATA_HOME");
    content::StorageHelper::ResetForTests();
    std::error_code ec;
    fs::remove_all(tmp, ec);
  }
  std::vector<fs::path> Wavs() {
    std::vector<fs::path> out;
    const fs::path dir = content::StorageHelper::GetExperienceDirectory("exp-mic", "en");
    std::error_code ec;
    // With an error code the iterator does not throw: a directory that cannot be opened yields an
    // empty list.
    for (auto& e : fs::directory_iterator(dir, ec))
      if (e.path().extension() == ".wav") out.push_back(e.path());
    return out;
  }
  // Records about a second with analysis on, heard as "open the door", then stops.
  void RecordAndStop(bool keepRecords) {
    MicOptions o;
    o.allowAnalysis = true;
    o.keepRecords = keepRecords;
    LaunchMic(o);
    // Replaces the generated id before recording starts, so the uploaded field can be compared
    // with a fixed text.
    exp->CurrentLaunchId = "launch-7";
    auto s = StartSpeaking();
    ASSERT_TRUE(s->Final("open the door"));
    // This wait sets the length of the recording, which the size check later expects to be 1.0 s,
    // give or take 0.2.
    Seconds(1.0);
    Click("mic", 1);
  }
  testing_support::FakeWebService web;
  fs::path tmp;
};

TEST_F(UploadTest, TheRecordingGoesUpWithItsSevenFieldsAndIsDeletedOnceAnswered) {
  RecordAndStop(true);
  ASSERT_TRUE(web.WaitForRequests("/Resource/PushAudio", 1, std::chrono::seconds(10)));
  auto got = web.RequestsTo("/Resource/PushAudio").front();
  std::vector<std::string> names;
  std::map<std::string, std::string> fields;
  const testing_support::RecordedRequest::Part* audio = nullptr;
  for (const auto& p : got.parts) {
    names.push_back(p.name);
    if (p.name == "audio") {
      // Points into the local copy of the request, which lives to the end of the test; the loop
      // has to iterate by reference for this to hold.
      audio = &p;
    } else {
      fields[p.name] = p.content;
    }
  }
  // The list pins the order and number of the parts, which the map loses.
  const std::vector<std::string> expectedNames = {"experienceId", "launchId", "sceneId", "topicId", "recordId",
                                                  "language", "keepRecord", "audio"};
  EXPECT_EQ(names, expectedNames);
  EXPECT_EQ(fields["experienceId"], "exp-mic");
  EXPECT_EQ(fields["launchId"], "launch-7");
  EXPECT_EQ(fields["sceneId"], "start");
  EXPECT_EQ(fields["topicId"], "mic");
  EXPECT_EQ(fields["language"], "en-US");
  EXPECT_EQ(fields["keepRecord"], "True");
  EXPECT_EQ(fields["recordId"].size(), 36u);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->contentType, "audio/wav");
  EXPECT_EQ(audio->fileName, fields["recordId"] + ".wav");
  // Guards the reads below: on a shorter body substr could throw and the unsigned size minus 44
  // would wrap. Past the header, one second takes 2 * 44100 = 88200 bytes.
  ASSERT_GE(audio->content.size(), 44u);
  EXPECT_EQ(audio->content.substr(0, 4), "RIFF");
  EXPECT_EQ(audio->content.substr(8, 4), "WAVE");
  // About one second of 16-bit mono at 44100 Hz.
  EXPECT_NEAR(static_cast<double>(audio->content.size() - 44) / (2 * 44100), 1.0, 0.2);
  EXPECT_EQ(rec.Count("StartPushingAudio"), 1);
  EXPECT_TRUE(StepUntilReal([&] { return Wavs().empty(); }, 10)) << "deleted after the answer";
}

TEST_F(UploadTest, AFailedUploadIsReportedAndTheRecordingStays) {
  // Set before recording, because stopping the recording is what starts the upload.
  web.SetFault("/Resource/PushAudio", {.status = 500});
  RecordAndStop(false);
  ASSERT_TRUE(StepUntilReal([&] { return !web.RequestsTo("/api/telemetry/reportError").empty(); }, 10));
  const std::string report = web.RequestsTo("/api/telemetry/reportError").front().body;
  EXPECT_NE(report.find("Audio Upload error happened!"), std::string::npos) << report;
  // The local file's fate follows the upload's outcome and not the keep flag: it stays here with
  // the flag off, and is deleted in the test above with it on.
  EXPECT_EQ(Wavs().size(), 1u);
  auto got = web.RequestsTo("/Resource/PushAudio");
  // Exactly one request means the failed upload had not been sent again by now, and the assert
  // also protects front() below.
  ASSERT_EQ(got.size(), 1u);
  for (const auto& p : got.front().parts) {
    if (p.name == "keepRecord") {
      EXPECT_EQ(p.content, "False");
    }
  }
}

}  // namespace
