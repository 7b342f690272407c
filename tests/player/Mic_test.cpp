// The microphone tag with the scripted recognizer and a silent microphone.
#include <gtest/gtest.h>

#include "engine/audio/AudioClip.h"
#include "engine/ui/Text.h"
#include "player/MicFixture.h"
#include "player/tags/MicAudio.h"
#include "player/tags/TagControllerScript.h"
#include "player/tags/TopicScript.h"
#include "engine/ui/EventData.h"

using namespace player_test;
using player::Mic;

namespace {

// Both partials are delivered before any frame runs, so neither action may show yet. One frame
// must then carry out both: the first partial matches only "bell", the second also matches "door".
TEST_F(MicTest, LiveKeywordActionsWaitForTheMainThreadAndRunOnTheNextFrame) {
  MicOptions o;
  o.rules = {LiveKeywords(R"([\"door\"])", 1, "lamp"), LiveKeywords(R"([\"bell\"])", 1, "bell")};
  LaunchMic(o);
  auto s = StartSpeaking();
  ASSERT_TRUE(s->Partial("ring the bell"));
  ASSERT_TRUE(s->Partial("ring the bell and open the door"));
  EXPECT_FALSE(Dead("bell")) << "actions wait for the main thread";
  Step(1);
  EXPECT_TRUE(Dead("bell"));
  EXPECT_TRUE(Dead("lamp"));
  // A partial replaces the live text instead of adding to it, so the words heard twice appear
  // once.
  EXPECT_EQ(mic()->liveResult(), "ring the bell and open the door");
}

TEST_F(MicTest, FinalPhrasesBuildTheResultThatTheRulesTestAtValidation) {
  struct Case {
    std::string heard;
    std::string reference;
    bool changesWorld;
  };
  const std::vector<Case> cases = {
      {"open the door", "open the door", true},
      {"please open the door", "open the door now please", true},  // 4 of 5 words
      {"open the door", "open the red door now", false},           // 3 of 5: below 0.6
      {"close the window", "open the door", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heard + " / " + c.reference);
    MicOptions o;
    o.recordDuration = 3000;
    o.rules = {Sentence(c.reference, "hall")};
    LaunchMic(o);
    auto s = StartSpeaking();
    ASSERT_TRUE(s->Partial("open"));
    ASSERT_TRUE(s->Final(c.heard));
    // A final phrase is stored with a space after it, so that the next phrase can be appended
    // directly, and it empties the live text that the partial "open" had set.
    EXPECT_EQ(mic()->Result(), c.heard + " ");
    EXPECT_EQ(mic()->liveResult(), "");
    // The recording is limited to 3000 ms, so 3.5 s takes it past its own end and no second click
    // is needed. The rule's world change is looked for only after a further 1.5 s, which also
    // gives the two failing sentences time to show that they change nothing.
    Seconds(3.5);
    EXPECT_TRUE(Validated("mic"));
    EXPECT_FALSE(mic()->isRecording);
    Seconds(1.5);
    EXPECT_EQ(World(), c.changesWorld ? "hall" : "start");
    // Each pass launches an experience of its own, so the last one is destroyed and given two
    // frames before the next launch.
    engine::Destroy(exp->sceneObject());
    Step(2);
  }
}

TEST_F(MicTest, ALimitedRecordingCountsDownEndsAfterItsLengthDeactivatesAndValidates) {
  MicOptions o;
  o.recordDuration = 5000;
  LaunchMic(o);
  auto s = StartSpeaking();
  Step(2);
  EXPECT_TRUE(display->sceneObject()->activeSelf());
  // The limit is given in milliseconds and shown as minutes and seconds: 5000 gives 00:05, and two
  // seconds later 00:03. The next 3.2 s bring the total to at least 5.2 s, past the end.
  EXPECT_EQ(display->Text(), "00:05");
  Seconds(2.0);
  EXPECT_EQ(display->Text(), "00:03");
  EXPECT_TRUE(mic()->isRecording);
  Seconds(3.2);
  // Either state is accepted, because the session may have been asked to stop without being
  // disposed yet.
  EXPECT_TRUE(s->disposed() || s->stopRequested());
  EXPECT_FALSE(mic()->isRecording);
  EXPECT_FALSE(mic()->anim()->GetBool("isActivated"));
  EXPECT_TRUE(Validated("mic"));
  EXPECT_FALSE(display->sceneObject()->activeSelf());
  EXPECT_TRUE(mic()->playObject->activeSelf()) << "the recording can be replayed";
}

TEST_F(MicTest, AnUnlimitedRecordingCountsUpFromZero) {
  MicOptions o;
  o.mode = "RecordReplay";
  LaunchMic(o);
  Click("mic");
  Step(2);
  EXPECT_EQ(display->Text(), "00:00");
  Seconds(61);
  // Without a limit the display shows elapsed time and carries seconds into minutes, so 61 s reads
  // 01:01.
  EXPECT_EQ(display->Text(), "01:01");
  EXPECT_TRUE(mic()->isRecording);
  EXPECT_EQ(script->Created(), 0) << "record-and-replay never recognises";
  Click("mic");
  EXPECT_FALSE(mic()->isRecording);
  EXPECT_FALSE(display->sceneObject()->activeSelf());
  // The clip runs a little over 61 s, because the frames stepped around the long wait are recorded
  // too. The tolerance accepts lengths from 61.0 to 61.6 s.
  EXPECT_NEAR(mic()->recordedSound->length(), 61.3, 0.3) << "the clip is trimmed to what was recorded";
}

TEST_F(MicTest, SmartStopEndsAfterThePauseThatFollowsTheMinimalDuration) {
  struct Case {
    const char* what;
    double phraseAt;     // seconds after the start
    double resumeAt;     // speech resumed (partial) at this time, or 0
    double endsAfter;    // recognition is over by then
    double stillOnAt;    // and still running at this time
  };
  // The stop falls at the later of the minimal duration and the phrase's end plus the pause. A
  // phrase at 1.0 s would allow 2.5 s, so 3.0 s wins; one at 4.0 s gives 5.5 s. In the last row
  // the partial at 5.0 s cancels the stop due at 5.5 s, and with no further final phrase the
  // recording is still on at 6.0 s and at 9.0 s, so there endsAfter is just a later moment to
  // look.
  const std::vector<Case> cases = {
      {"a phrase before the minimal duration ends it at the minimal duration", 1.0, 0, 3.2, 2.8},
      {"a phrase after the minimal duration ends it a pause later", 4.0, 0, 5.7, 5.3},
      {"speech resumed during the pause cancels that stop", 4.0, 5.0, 9.0, 6.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MicOptions o;
    o.smartStop = true;
    o.minimalDuration = 3000;
    o.pause = 1500;
    LaunchMic(o);
    auto s = StartSpeaking();
    const double t0 = engine->unscaledTime();
    // Takes a time counted from t0 and waits only for what is left of it, so the frames used by
    // earlier steps do not add up. If 4.02 s have passed, until(5.0) waits 0.98 s. This matters
    // because the checks lie only 0.2 s either side of the expected stop.
    auto until = [&](double t, std::chrono::microseconds between = std::chrono::microseconds(300)) {
      Seconds(t - (engine->unscaledTime() - t0), between);
    };
    until(c.phraseAt);
    ASSERT_TRUE(s->Final("hello there"));
    if (c.resumeAt > 0) {
      until(c.resumeAt);
      ASSERT_TRUE(s->Partial("and more"));
    }
    until(c.stillOnAt);
    EXPECT_TRUE(mic()->isRecording) << "at " << c.stillOnAt;
    until(c.endsAfter, std::chrono::milliseconds(5));  // the stop's pool work keeps up
    if (c.resumeAt > 0) {
      EXPECT_TRUE(mic()->isRecording) << "no phrase ended after the resumed speech";
    } else {
      EXPECT_FALSE(mic()->isRecording) << "by " << c.endsAfter;
      EXPECT_TRUE(Validated("mic"));
    }
    engine::Destroy(exp->sceneObject());
    Step(2);
  }
}

TEST_F(MicTest, TheSecondTriggerStopsAtOnceAndKeepsTheLastPartialText) {
  struct Case {
    bool smartStop;
    double pause;
    std::string result;
  };
  // What a second click does with unfinished speech depends on the options. Without smart stop, or
  // with a pause above zero, the partial is kept and marked: "open the door " plus "close the"
  // plus "...". With smart stop and a zero pause it is dropped, which leaves the final phrase and
  // its trailing space.
  for (const Case& c : {Case{false, 0, "open the door close the..."}, Case{true, 500, "open the door close the..."},
                       Case{true, 0, "open the door "}}) {
    SCOPED_TRACE(testing::Message() << c.smartStop << " " << c.pause);
    MicOptions o;
    o.smartStop = c.smartStop;
    o.pause = c.pause;
    // A minute is far longer than the test's speech, so a smart stop cannot end the recording by
    // itself and the click must be what ends it.
    o.minimalDuration = 60000;
    LaunchMic(o);
    auto s = StartSpeaking();
    ASSERT_TRUE(s->Final("open the door"));
    ASSERT_TRUE(s->Partial("close the"));
    Click("mic");
    EXPECT_FALSE(mic()->isRecording);
    EXPECT_EQ(mic()->Result(), c.result);
    // The shown transcript has no trailing spaces while Result() keeps them. For "open the door "
    // the last non-space is at index 12, so 13 characters remain.
    EXPECT_EQ(Output(), c.result.substr(0, c.result.find_last_not_of(' ') + 1)) << "the transcript shows";
    EXPECT_TRUE(StepUntilReal([&] { return s->disposed(); }, 5)) << "dropped without waiting for the session";
    EXPECT_FALSE(s->stopRequested() && !s->disposed());
    // Feeding a disposed session returns false, which shows that late speech no longer reaches the
    // tag.
    EXPECT_FALSE(s->Partial("too late"));
    Seconds(3.2);
    EXPECT_EQ(Output(), "") << "shown for 3 seconds";
    engine::Destroy(exp->sceneObject());
    Step(2);
  }
}

TEST_F(MicTest, ACancelledRecognitionAsksToRetryAndEndsAsASmartStop) {
  LaunchMic({});
  auto s = StartSpeaking();
  ASSERT_TRUE(s->Final("open the"));
  ASSERT_TRUE(s->Cancel("the service went away"));
  EXPECT_TRUE(StepUntilReal([&] { return s->disposed(); }, 5));
  EXPECT_TRUE(s->stopRequested()) << "a smart stop stops the session before dropping it";
  Seconds(0.2);
  EXPECT_FALSE(mic()->isRecording);
  // The retry text takes the place of the phrase already heard; "open the" is not kept in front of
  // it.
  EXPECT_EQ(mic()->Result(), Mic::CancelledText);
  EXPECT_TRUE(Validated("mic"));
}

TEST_F(MicTest, WithoutARecognitionTheTagShowsWhyAndValidatesAtOnce) {
  struct Case {
    const char* what;
    bool networkBackend;
    bool online;
    bool device;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"a network recognizer while offline", true, false, true, Mic::OfflineText},
      {"no capture device", false, true, false, Mic::NoMicrophoneText},
      {"no capture device, offline recognizer, offline", false, false, false, Mic::NoMicrophoneText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The recognizer, the microphone and the network state are all set before the launch, so the
    // tag meets them from its first frame. The third row shows which reason wins: a recognizer
    // that works offline passes the network check, so the missing device is what gets reported.
    script = engine::FakeSpeechRecognizer::Install(c.networkBackend);
    microphone = std::make_shared<SilentMicrophone>(c.device);
    engine::Microphone::SetSource(microphone);
    host.online = c.online;
    LaunchMic({});
    Click("mic", 20);
    EXPECT_EQ(script->Created(), 0);
    EXPECT_FALSE(mic()->isRecording);
    EXPECT_EQ(Output(), c.shown);
    EXPECT_EQ(mic()->recognizeOutput->textObject->color(), engine::Color(1, 0, 0, 1));
    EXPECT_TRUE(Validated("mic"));
    EXPECT_FALSE(mic()->anim()->GetBool("isActivated")) << "the tag is not left waiting";
    EXPECT_FALSE(display->sceneObject()->activeSelf());
    engine::Destroy(exp->sceneObject());
    Step(2);
  }
  // The offline recognizer does not need the network.
  script = engine::FakeSpeechRecognizer::Install(false);
  // The last row left a microphone without a device, so a working one is put back before the
  // offline recognizer is tried.
  microphone = std::make_shared<SilentMicrophone>(true);
  engine::Microphone::SetSource(microphone);
  host.online = false;
  LaunchMic({});
  auto s = StartSpeaking();
  EXPECT_TRUE(s && s->started());
}

TEST_F(MicTest, StopsBeforeAStartAndSecondStartsLeaveOneCleanState) {
  LaunchMic({});
  mic()->Stop();  // nothing recorded yet
  EXPECT_FALSE(mic()->isRecording);
  EXPECT_EQ(mic()->recordedSound, nullptr);
  auto first = mic()->StartRecording(true);
  Step(1);
  // The second start comes one frame after the first and must join in nothing: one opening of the
  // microphone and one session are counted for both calls.
  auto second = mic()->StartRecording(true);
  Step(3);
  EXPECT_EQ(microphone->opens, 1);
  EXPECT_EQ(script->Created(), 1);
  mic()->Stop();
  // Stopping twice must do no more than stopping once, since a click and a timed end can both ask
  // for it.
  mic()->Stop();
  Step(3);
  EXPECT_FALSE(mic()->isRecording);
  EXPECT_FALSE(engine::Microphone::IsRecording(""));
  EXPECT_TRUE(StepUntilReal([&] { return script->Last()->disposed(); }, 5));
  // And it records again afterwards.
  auto again = mic()->StartRecording(true);
  Step(3);
  EXPECT_TRUE(mic()->isRecording);
  // A stopped session is not used again; the new recording creates a second one.
  EXPECT_EQ(script->Created(), 2);
}

TEST_F(MicTest, TheRecognizerIsReleasedWhenTheTagGoesMidSentence) {
  for (const char* what : {"the world changes", "the tag is destroyed", "the experience is left"}) {
    SCOPED_TRACE(what);
    LaunchMic({});
    auto s = StartSpeaking();
    ASSERT_TRUE(s->Partial("open the"));
    // Three ways for the tag to go, each with a partial still pending. In every one the session
    // must be both disposed and detached from its handlers, as a handler left attached would run
    // on a tag that is gone.
    const std::string w = what;
    if (w == "the world changes") exp->ChangeWorld("hall");
    if (w == "the tag is destroyed") engine::Destroy(mic()->sceneObject());
    if (w == "the experience is left") engine::Destroy(exp->sceneObject());
    EXPECT_TRUE(StepUntilReal([&] { return s->disposed(); }, 5));
    EXPECT_TRUE(s->detached());
    EXPECT_FALSE(s->Partial("door")) << "no handler runs after the tag went";
    EXPECT_FALSE(engine::Microphone::IsRecording(""));
    EXPECT_FALSE(display->sceneObject()->activeSelf());
    // The third case has already destroyed the experience, so it is not destroyed a second time.
    if (w != "the experience is left") engine::Destroy(exp->sceneObject());
    Step(2);
  }
}

// The Play and Stop controls are the shared playback controls: a click on one goes through the
// tag's controller to the tag.
TEST_F(MicTest, PlayReplaysTheTrimmedClipAndItsEndShowsPlayAgain) {
  MicOptions o;
  o.mode = "RecordReplay";
  LaunchMic(o);
  auto* controller = mic()->tagController->GetComponent<player::TagControllerScript>();
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->playObject.get(), mic()->playObject.get());
  EXPECT_EQ(controller->stopObject.get(), mic()->stopObject.get());
  Click("mic");
  Seconds(1.0);
  Click("mic");
  auto clip = mic()->recordedSound;
  ASSERT_NE(clip, nullptr);
  // Presses a control through the click handler found among its children, and steps no frame. The
  // checks after each press therefore show that Play and Stop change places within the click
  // itself.
  auto press = [](engine::SceneObject* control) {
    engine::PointerEventData data;
    control->GetComponentInChildren<player::BubbleClick>()->OnPointerClick(data);
  };
  ASSERT_TRUE(mic()->playObject->activeSelf());
  press(mic()->playObject.get());
  EXPECT_TRUE(player::SoundManager::IsRegistered(clip));
  EXPECT_FALSE(mic()->playObject->activeSelf());
  EXPECT_TRUE(mic()->stopObject->activeSelf());
  press(mic()->stopObject.get());
  EXPECT_FALSE(player::SoundManager::IsRegistered(clip));
  EXPECT_TRUE(mic()->playObject->activeSelf());
  EXPECT_FALSE(mic()->stopObject->activeSelf());
  // Played again, its end shows Play by itself.
  press(mic()->playObject.get());
  // The clip is about one second long, so its own length plus half a second is certain to take
  // playback past its end.
  Seconds(clip->length() + 0.5);
  EXPECT_TRUE(mic()->playObject->activeSelf());
  EXPECT_FALSE(mic()->stopObject->activeSelf());
}

TEST(MicAudio, APullReaderGetsSilenceFirstThenTheRecordedSamplesAsPcm) {
  auto buffer = std::make_shared<player::CustomAudioFileStream>(nullptr);
  player::StreamCognitiveConfig stream(buffer);
  std::vector<uint8_t> out(10, 0xaa);
  // Eight bytes are four 16-bit samples. Before anything has been appended the reader gets zeros
  // at once instead of waiting.
  EXPECT_EQ(stream.Read(out.data(), 8), 8);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), std::vector<uint8_t>(8, 0)) << "silence before the first sample";
  buffer->Append({0.5f, -0.5f, 1.0f, -1.0f, 2.0f, 0.1f});
  // Ten bytes take five of the six samples and leave one. Each is clipped to the range -1 to 1,
  // scaled by 32767, cut towards zero and written low byte first, so 16383 (0x3fff) becomes ff 3f.
  ASSERT_EQ(stream.Read(out.data(), 10), 10);
  // 0.5 * 32767 = 16383 (0x3fff), -16383 (0xc001), 32767, -32767, 2 clipped to 32767.
  const std::vector<uint8_t> expected = {0xff, 0x3f, 0x01, 0xc0, 0xff, 0x7f, 0x01, 0x80, 0xff, 0x7f};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(buffer->Available(), 1u) << "what was read left the buffer";
}

TEST(MicAudio, AClosedStreamHandsOutWhatIsLeftThenEnds) {
  auto buffer = std::make_shared<player::CustomAudioFileStream>(nullptr);
  player::StreamCognitiveConfig stream(buffer);
  buffer->Append({0.25f, 0.25f, 0.25f});
  std::vector<uint8_t> out(100);
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    stream.Close();
  });
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(stream.Read(out.data(), 100), 6) << "waits for 50 samples, then the close gives the 3 there";
  // The bound is 100 ms and not the closer's 150 ms, because the clock is read after the thread
  // was started and part of its sleep may already be over.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
  closer.join();
  // With the buffer empty and the stream closed, zero marks the end; a reader must not take it for
  // a pause.
  EXPECT_EQ(stream.Read(out.data(), 100), 0);
}

}  // namespace
