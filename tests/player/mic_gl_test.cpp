// The microphone tag's states in one frame through the GL backend: idle, recording (with the
// recording display under the camera), its transcript shown, and no recognition while offline.
// The frame goes to build/test-output/player-mic-states.png.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/audio/Microphone.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/platform/SdlWindow.h"
#include "engine/speech/fake/FakeSpeechRecognizer.h"
#include "engine/ui/Text.h"
#include "player/MicFixture.h"
#include "support/OffscreenGl.h"
#include "support/TestEngine.h"

namespace {

// The pixel checks read back at this size, since SetUp opens the offscreen target with it and the
// camera projects points into it.
constexpr int kW = 800, kH = 450;
namespace fs = std::filesystem;
using player_test::SilentMicrophone;

class MicGl : public testing_support::TestEngine {
 protected:
  // The order matters: the base class sets up the engine that the offscreen GL is opened on, and
  // the recording display is created on the camera's object, so the camera must exist first.
  void SetUp() override {
    TestEngine::SetUp();
    auto gl = testing_support::OpenOffscreenGl(*engine, kW, kH);
    window = std::move(gl.window);
    renderer = std::move(gl.renderer);
    cam = testing_support::CreateMainCamera(60);
    cam->backgroundColor = engine::Color(0.15f, 0.2f, 0.3f, 1);
    engine::Microphone::SetSource(std::make_shared<SilentMicrophone>());
    display = player::RecordingTimer::Create(cam->sceneObject());
  }
  // The recognizer factory and the microphone source are set through static calls, so they are
  // reset here to keep the fakes out of later tests. The renderer goes before the window because
  // its GL resources belong to that window's context.
  void TearDown() override {
    engine::SpeechRecognizer::ResetFactory();
    engine::Microphone::Reset();
    renderer.reset();
    window.reset();
    TestEngine::TearDown();
  }
  // The topic is filled in completely and assigned before Prepare() runs. All tags made here share
  // the one recording display.
  player::Mic* AddMic(const std::string& id, double x, model::Topic::MicModeEnum mode) {
    auto t = std::make_shared<model::Topic>(model::Topic::TopicTypeEnum::Mic);
    t->Id = id;
    t->Position = model::Point3D{x, 0, -3};
    t->HasBubble = true;
    t->MicMode = mode;
    t->ShowOutputText = true;
    t->RecognizeLang = "en-US";
    t->Color = "#ffffff";
    t->SecondColor = "#204060";
    auto* obj = engine::SceneObject::Create(id);
    auto* mic = obj->AddComponent<player::Mic>();
    mic->Topic = std::move(t);
    mic->Prepare();
    mic->timer = display;
    return mic;
  }
  // Adding 0.5 rounds to the nearest whole number of steps instead of cutting off the last one.
  // The short sleep gives other threads some real time between frames.
  void Seconds(double s) {
    for (int i = static_cast<int>(s / kDt + 0.5); i > 0; --i) {
      Step(1);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  }
  // Gives an empty string while the tag has no output or no text object, so a comparison fails
  // instead of dereferencing null.
  std::string Shown(player::Mic* m) {
    auto* out = m->recognizeOutput.get();
    return out && out->textObject ? out->textObject->text() : "";
  }

  std::unique_ptr<engine::SdlWindow> window;
  std::unique_ptr<engine::GlRenderer> renderer;
  engine::Camera* cam = nullptr;
  player::RecordingTimer* display = nullptr;
};

// The states are staged one after another but must all still hold in the single frame captured at
// the end.
TEST_F(MicGl, IdleRecordingTranscriptAndOfflineStates) {
  using Mode = model::Topic::MicModeEnum;
  auto* idle = AddMic("idle", -2.1, Mode::RecordReplay);
  auto* heard = AddMic("heard", -0.7, Mode::ListenRecognize);
  auto* offline = AddMic("offline", 0.7, Mode::ListenRecognize);
  auto* recording = AddMic("recording", 2.1, Mode::ListenRecognize);
  Step(2);
  // The appear animation is not under test: full size.
  for (auto* m : {idle, heard, offline, recording}) m->transform().set_localScale({1, 1, 1});

  // A finished recognition shows its transcript for three seconds.
  auto script = engine::FakeSpeechRecognizer::Install();
  auto heardStart = heard->StartRecording(false);
  // Last() can be null until a recognizer has been created, so it is tested before started(). The
  // transcript is delivered only once recognition has started.
  ASSERT_TRUE(StepUntilReal([&] { return script->Last() && script->Last()->started(); }, 5));
  ASSERT_TRUE(script->Last()->Final("open the door"));
  Seconds(0.5);
  heard->Stop();
  // A recognizer that needs the network, while offline.
  script = engine::FakeSpeechRecognizer::Install(true);
  auto offlineStart = offline->StartRecording(false);
  Step(2);
  // Recording now, with its display counting.
  script = engine::FakeSpeechRecognizer::Install(false);
  auto recordingStart = recording->StartRecording(true);
  ASSERT_TRUE(StepUntilReal([&] { return script->Last() && script->Last()->started(); }, 5));
  // Long enough for the display to pass two seconds, yet short enough for the earlier transcript:
  // 0.5 + 2.1 = 2.6 s, plus a few frames, stays under its three seconds.
  Seconds(2.1);

  EXPECT_FALSE(idle->isRecording);
  EXPECT_FALSE(offline->isRecording) << "no recording left running without a recognition";
  EXPECT_TRUE(recording->isRecording);
  // The comparison is exact, so the padding spaces around the text count too.
  EXPECT_EQ(Shown(heard), " open the door  ");
  EXPECT_EQ(Shown(offline), " Offline ");
  EXPECT_EQ(display->Text(), "00:02");
  EXPECT_TRUE(heard->playObject->activeSelf()) << "a finished recording can be replayed";
  fs::create_directories(MORVEL_TEST_OUTPUT_DIR);
  ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / "player-mic-states.png"));

  // The offline caption is red; the recording display's marker is red too (or blinking off).
  auto at = [&](const engine::Vector3& p) {
    auto s = cam->WorldToScreenPoint(p);
    return renderer->ReadPixel(static_cast<int>(s.x), static_cast<int>(s.y));
  };
  auto bubble = at(idle->bubble->transform().position());
  // The background alone sums to about 166 (0.15 + 0.2 + 0.3 = 0.65, times 255), so a missing
  // bubble fails this check.
  EXPECT_GT(bubble.r + bubble.g + bubble.b, 300) << "the idle tag's bubble is drawn";
  recording->Stop();
  Step(2);
  EXPECT_FALSE(display->sceneObject()->activeSelf());
}

}  // namespace
