// The offline recognizer on sentences spoken by flite.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "engine/speech/SpeechRecognizer.h"
#include "engine/speech/pocketsphinx/PocketSphinxRecognizer.h"
#include "support/SpokenFixtures.h"

using namespace engine;
using testing_support::SpokenFixtures;

namespace {

constexpr int kRate = 44100;

// The samples as 16-bit PCM, then the end of the stream; or, with holdOpen, silence-free waiting
// until closed (a microphone that stopped delivering).
class SampleStream : public PullAudioInputStreamCallback {
 public:
  // With holdOpen false the stream ends by itself after the last sample; with true it never ends
  // until Close is called.
  SampleStream(std::vector<float> samples, bool holdOpen) : samples_(std::move(samples)), holdOpen_(holdOpen) {}
  // Returns the number of bytes written, where 0 means the end of the stream. next_ carries over
  // between calls, so each read continues where the previous one stopped.
  int Read(uint8_t* buffer, int size) override {
    std::unique_lock lock(m_);
    if (next_ >= samples_.size()) {
      if (!holdOpen_) return 0;
      // The wait releases m_, which lets Close take it from another thread. Because closed_ is
      // tested first, a Close that came before this read does not leave it waiting forever.
      cv_.wait(lock, [&] { return closed_; });
      return 0;
    }
    int n = 0;
    // Only whole 16-bit samples are written: a size of 5 yields 4 bytes, and the third sample
    // stays for the next read.
    for (; n + 1 < size && next_ < samples_.size(); n += 2, ++next_) {
      // Full scale maps to 32767 and the fraction is cut off, so -0.5 becomes -16383.
      auto v = static_cast<int16_t>(samples_[next_] * 32767.0f);
      std::memcpy(buffer + n, &v, 2);
    }
    return n;
  }
  void Close() override {
    std::lock_guard lock(m_);
    closed_ = true;
    cv_.notify_all();
  }

 private:
  std::vector<float> samples_;
  bool holdOpen_;
  size_t next_ = 0;
  bool closed_ = false;
  std::mutex m_;
  std::condition_variable cv_;
};

// Collects what one session reports. Handlers may run on another thread than the test, so events
// is guarded by m and read as a copy through Events. The promise can be set only once, so every
// session needs its own Heard.
struct Heard {
  std::mutex m;
  std::vector<std::string> events;  // "partial:..." "final:..." "canceled:..." "started" "stopped"
  std::promise<void> stopped;
  std::vector<std::string> Events() {
    std::lock_guard lock(m);
    return events;
  }
};

// Wires all handlers before the caller starts the session. They hold a reference to heard, which
// must therefore outlive the recognizer; the tests declare it first so that it is destroyed last.
std::unique_ptr<SpeechRecognizer> Listen(std::shared_ptr<PullAudioInputStreamCallback> stream, Heard& heard,
                                         const std::string& language = "en-US") {
  SpeechConfig config;
  config.SpeechRecognitionLanguage = language;
  auto r = SpeechRecognizer::Create(config, AudioConfig::FromStreamInput(stream, {kRate, 16, 1}));
  auto add = [&heard](std::string e) {
    std::lock_guard lock(heard.m);
    heard.events.push_back(std::move(e));
  };
  r->SessionStarted = [add] { add("started"); };
  r->SessionStopped = [add, &heard] {
    // Recorded before the promise is set: a test woken by the future then finds "stopped" as the
    // last event instead of racing with it.
    add("stopped");
    heard.stopped.set_value();
  };
  r->Recognizing = [add](const SpeechRecognitionResult& e) { add("partial:" + e.Text); };
  r->Recognized = [add](const SpeechRecognitionResult& e) {
    // Finals without text are dropped, so they cannot show up in the exact event lists.
    if (!e.Text.empty()) add("final:" + e.Text);
  };
  r->Canceled = [add](const SpeechRecognitionCanceledEventArgs& e) { add("canceled:" + e.ErrorDetails); };
  return r;
}

// Speech may arrive as several finals, so they are joined before words are looked up: "final:open
// the" and "final:door" give "open the door ".
std::string Finals(const std::vector<std::string>& events) {
  std::string all;
  for (const auto& e : events)
    if (e.rfind("final:", 0) == 0) all += e.substr(6) + " ";
  return all;
}

class PocketSphinx : public ::testing::Test {
 protected:
  void SetUp() override { SpeechRecognizer::ResetFactory(); }
  SpokenFixtures spoken;
};

TEST_F(PocketSphinx, RecognisesSpokenSentencesWithPartialsBeforeTheFinal) {
  struct Case {
    std::string sentence;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"open the door", {"open", "the", "door"}},
      {"please close the window", {"close", "window"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    auto samples = SpokenFixtures::Samples(spoken.Speak("s", c.sentence), kRate);
    Heard heard;
    auto done = heard.stopped.get_future();
    auto r = Listen(std::make_shared<SampleStream>(samples, false), heard);
    r->StartContinuousRecognition();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto events = heard.Events();
    const std::string finals = Finals(events);
    for (const auto& w : c.words) EXPECT_NE(finals.find(w), std::string::npos) << testing::PrintToString(events);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "started");
    EXPECT_EQ(events.back(), "stopped");
    // The event count stands for "not found". The sequence started, partial, final, stopped gives
    // 1 < 2, while a run without partials leaves firstPartial at the count and fails the
    // comparison.
    size_t firstPartial = events.size(), firstFinal = events.size();
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i].rfind("partial:", 0) == 0 && firstPartial == events.size()) firstPartial = i;
      if (events[i].rfind("final:", 0) == 0 && firstFinal == events.size()) firstFinal = i;
    }
    EXPECT_LT(firstPartial, firstFinal) << "a partial result comes before the final one";
  }
}

TEST_F(PocketSphinx, StopMidSentenceEndsAWaitingReaderAndDeliversWhatWasHeard) {
  auto samples = SpokenFixtures::Samples(spoken.Speak("s", "open the door and walk in", 0.2), kRate);
  samples.resize(samples.size() / 2);  // the microphone stops delivering mid-sentence
  auto stream = std::make_shared<SampleStream>(samples, true);
  Heard heard;
  auto done = heard.stopped.get_future();
  auto r = Listen(stream, heard);
  r->StartContinuousRecognition();
  // Wait until the decoder heard something, then stop while its reader waits for more.
  for (int i = 0; i < 300; ++i) {
    auto e = heard.Events();
    // "started" is the first event, so a second one shows that the session has reported something
    // more. The loop gives up after 300 x 20 ms, about 6 seconds, and the stop is then tried
    // anyway.
    if (e.size() > 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto before = std::chrono::steady_clock::now();
  r->StopContinuousRecognition();
  // The stream's reader leaves its wait only through Close, so a stop that merely waited for the
  // input to end would exceed this limit.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
  ASSERT_EQ(done.wait_for(std::chrono::seconds(1)), std::future_status::ready);
  EXPECT_EQ(heard.Events().back(), "stopped");
  r.reset();  // disposing after a stop is clean
}

TEST_F(PocketSphinx, LanguagesWithoutAModelCancelClearly) {
  for (const std::string lang : {"fr-FR", "de-DE", ""}) {
    SCOPED_TRACE(lang);
    Heard heard;
    auto done = heard.stopped.get_future();
    auto r = Listen(std::make_shared<SampleStream>(std::vector<float>(kRate, 0.0f), false), heard, lang);
    r->StartContinuousRecognition();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The whole list is compared: a refused language still starts and stops its session, so code
    // waiting for the stop is released, and no result appears in between.
    const std::vector<std::string> expected = {"started", "canceled:no model for this language: " + lang, "stopped"};
    EXPECT_EQ(heard.Events(), expected);
  }
  // Case, the separator and a missing region make no difference to the lookup.
  for (const std::string lang : {"en-US", "EN-us", "en_US", "en"}) EXPECT_TRUE(HasOfflineModel(lang)) << lang;
}

TEST_F(PocketSphinx, AMissingModelCancelsInsteadOfHanging) {
  const auto saved = PocketSphinxRecognizer::ModelDirectory();
  PocketSphinxRecognizer::SetModelDirectory(spoken.dir() / "no-model");
  Heard heard;
  auto done = heard.stopped.get_future();
  auto r = Listen(std::make_shared<SampleStream>(std::vector<float>(kRate, 0.0f), false), heard);
  r->StartContinuousRecognition();
  // Kept in a variable so that the model directory is restored before any ASSERT can leave the
  // test; otherwise later tests would inherit the missing directory.
  const bool ended = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  PocketSphinxRecognizer::SetModelDirectory(saved);
  ASSERT_TRUE(ended);
  auto events = heard.Events();
  ASSERT_EQ(events.size(), 3u);
  // rfind from position 0 matches only a prefix, which leaves the rest of the message free to
  // vary.
  EXPECT_EQ(events[1].rfind("canceled:cannot load the speech model", 0), 0u) << events[1];
}

TEST_F(PocketSphinx, DetachedHandlersNeverRunAgain) {
  auto samples = SpokenFixtures::Samples(spoken.Speak("s", "open the door"), kRate);
  std::atomic<int> calls{0};
  SpeechConfig config;
  // The stream is held open, so running out of samples does not end the session before the
  // recognizer is destroyed.
  auto r = SpeechRecognizer::Create(config, AudioConfig::FromStreamInput(std::make_shared<SampleStream>(samples, true),
                                                                         {kRate, 16, 1}));
  r->Recognizing = [&](const SpeechRecognitionResult&) { ++calls; };
  r->Recognized = [&](const SpeechRecognitionResult&) { ++calls; };
  r->SessionStopped = [&] { ++calls; };
  r->StartContinuousRecognition();
  r->DetachHandlers();
  // Handlers may already have run between the start and the detach, so the count is compared with
  // this value and not with zero. It is read after the detach, from which point it must stay still
  // even while the recognizer is torn down.
  const int seen = calls.load();
  r.reset();
  EXPECT_EQ(calls.load(), seen);
}

}  // namespace
