#pragma once
// A player around one world holding a microphone tag and two plain tags that its rules act on,
// with a scripted recognizer and a microphone that delivers silence (or none at all).
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioSystem.h"
#include "engine/audio/Microphone.h"
#include "engine/core/Clock.h"
#include "engine/speech/fake/FakeSpeechRecognizer.h"
#include "engine/ui/Text.h"
#include "player/PlayerFixture.h"
#include "player/SoundManager.h"
#include "player/tags/CaptionScript.h"
#include "player/tags/Mic.h"
#include "player/tags/RecordingTimer.h"

namespace player_test {

// Silence at the pace of the sound clock, or no device at all.
class SilentMicrophone : public engine::MicrophoneSource {
 public:
  explicit SilentMicrophone(bool present = true) : present_(present) {}
  std::vector<std::string> devices() override { return present_ ? std::vector<std::string>{"Test Mic"} : std::vector<std::string>{}; }
  bool Open(const std::string&, int frequency) override {
    if (!present_) return false;
    frequency_ = frequency;
    start_ = engine::AudioSystem::Now();
    delivered_ = 0;
    ++opens;
    return true;
  }
  void Read(std::vector<float>& out) override {
    long long due = static_cast<long long>((engine::AudioSystem::Now() - start_) * frequency_);
    for (; delivered_ < due; ++delivered_) out.push_back(0.0f);
  }
  void Close() override {}
  int opens = 0;

 private:
  bool present_;
  int frequency_ = 0;
  double start_ = 0;
  long long delivered_ = 0;
};

struct MicOptions {
  std::string mode = "ListenRecognize";
  int recordDuration = 0;
  int minimalDuration = 0;
  bool smartStop = false;
  double pause = 0;
  bool showOutput = true;
  bool allowAnalysis = false;
  bool keepRecords = false;
  std::string language = "en-US";
  // Rules of the tag: JSON texts of rule objects.
  std::vector<std::string> rules{};
};

inline std::string MicDocument(const MicOptions& o) {
  std::string rules;
  for (const auto& r : o.rules) rules += (rules.empty() ? "" : ",") + r;
  return R"({"experience":{"id":"exp-mic","Title":"Mic","StarSuccessThreshold":0,"KeepRecords":)" +
         std::string(o.keepRecords ? "true" : "false") + R"(,"Worlds":[
    {"Id":"start","Type":"Void","Color":"#203040","SecondColor":"#8090a0","Topics":[
      {"Id":"mic","Type":"Mic","HasBubble":true,"Position":"0,0,3","MicMode":")" + o.mode +
         R"(","RecognizeLang":")" + o.language + R"(","RecordDuration":)" + std::to_string(o.recordDuration) +
         R"(,"MinimalDuration":)" + std::to_string(o.minimalDuration) + R"(,"HasSmartStop":)" +
         (o.smartStop ? "true" : "false") + R"(,"PauseMaxDuration":)" + std::to_string(o.pause) +
         R"(,"ShowOutputText":)" + (o.showOutput ? "true" : "false") + R"(,"AllowAnalysis":)" +
         (o.allowAnalysis ? "true" : "false") + R"(,"Color":"#ffffff","SecondColor":"#000000","Rules":[)" + rules + R"(]},
      {"Id":"lamp","Type":"Info","HasBubble":true,"Position":"1,0,3"},
      {"Id":"bell","Type":"Info","HasBubble":true,"Position":"-1,0,3"},
      {"Id":"exit","Type":"Door","HasBubble":true,"Position":"0,1,3","ToDestination":{"Type":"Scene","Scene":"hall"}}]},
    {"Id":"hall","Type":"Void","Color":"#402030","SecondColor":"#a08090","Topics":[]}]},
  "resourceManifest":{"resources":{}}})";
}

// Rule texts.
inline std::string LiveKeywords(const std::string& wordsJson, int minimal, const std::string& killTag) {
  return R"({"Type":"MatchKeyWords","Name":"kw-)" + killTag + R"(","Mode":"Live","Data":"{\"Words\":)" + wordsJson +
         R"(,\"MinimalScore\":)" + std::to_string(minimal) + R"(}","Actions":[{"Type":"KillTopic","Data":")" + killTag +
         R"("}]})";
}
inline std::string FinalKeywords(const std::string& wordsJson, int minimal, const std::string& killTag) {
  return R"({"Type":"MatchKeyWords","Name":"fk-)" + killTag + R"(","Mode":"Final","Data":"{\"Words\":)" + wordsJson +
         R"(,\"MinimalScore\":)" + std::to_string(minimal) + R"(}","Actions":[{"Type":"KillTopic","Data":")" + killTag +
         R"("}]})";
}
inline std::string Sentence(const std::string& reference, const std::string& toWorld) {
  return R"({"Type":"MatchSentence","Name":"sentence","Mode":"Final","Data":")" + reference +
         R"(","Actions":[{"Type":"ChangeWorld","Data":")" + toWorld + R"("}]})";
}

class MicTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    engine::Microphone::SetSource(microphone);
    script = engine::FakeSpeechRecognizer::Install();
    // The wall clock follows the engine's, so durations measured by the tag match the frames.
    const auto base = std::chrono::system_clock::now();
    engine::Engine* e = engine.get();
    engine::Clock::Set([base, e] {
      return base + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::duration<double>(e->unscaledTime()));
    });
  }
  void TearDown() override {
    engine.reset();
    engine::SpeechRecognizer::ResetFactory();
    engine::Microphone::Reset();
    engine::Clock::Reset();
    player::SoundManager::Reset();
  }
  void LaunchMic(const MicOptions& o) {
    Launch(std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(MicDocument(o))));
    display = player::RecordingTimer::Create(nullptr);
    mic()->timer = display;
  }
  player::Mic* mic() { return dynamic_cast<player::Mic*>(Tag("mic")); }
  std::string Output() {
    auto* out = mic()->recognizeOutput.get();
    if (!out || !out->textObject) return "<none>";
    std::string t = out->textObject->text();
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
  bool Dead(const std::string& id) { return exp->State()->DeadTopics.contains(id); }
  bool Validated(const std::string& id) {
    auto it = exp->State()->TopicStatus.find(id);
    return it != exp->State()->TopicStatus.end() && it->second == player::TopicActivationStatus::Validated;
  }
  // Clicks the microphone tag and waits until its recognizer session has started.
  std::shared_ptr<engine::FakeSpeechSession> StartSpeaking() {
    Click("mic");
    EXPECT_TRUE(StepUntilReal([&] { return script->Last() && script->Last()->started(); }, 5));
    return script->Last();
  }
  // Frames of that many engine seconds, with a little real time between them for the pool work
  // (stopping and releasing a session); more where a check follows that work closely, so a
  // loaded machine's slow pool does not count as engine time.
  void Seconds(double s, std::chrono::microseconds between = std::chrono::microseconds(300)) {
    for (int i = static_cast<int>(s / kDt + 0.5); i > 0; --i) {
      Step(1);
      std::this_thread::sleep_for(between);
    }
  }

  std::shared_ptr<SilentMicrophone> microphone = std::make_shared<SilentMicrophone>();
  std::shared_ptr<engine::FakeSpeechScript> script;
  player::RecordingTimer* display = nullptr;
};

}  // namespace player_test
