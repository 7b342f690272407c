#pragma once
// The microphone tag. RecordReplay: activating the tag records the microphone, deactivating it
// ends the recording, which Play and Stop controls replay. ListenRecognize: the recording also
// streams to the speech recognizer; partial texts run the tag's live rules at once, final texts
// build Result, which the other speech rules test when the tag is validated.
//
// States: idle -> recording (isRecording) [-> recognising until the stop signal] -> idle.
//   StartRecording   idle -> recording; ignored while recording.
//   Stop             recording -> idle (trims the clip, ends the recognition, uploads); ignored
//                    when idle, so a stop before a start or a second stop changes nothing.
//   StartRecognition waits for the stop signal: SmartStop (length timer, pause timer,
//                    minimal-duration timer, cancellation) stops the recognizer and deactivates
//                    the tag; Clic (the learner's second trigger, through Stop) drops it at once.
//   OnDestroy        the recognizer is detached and released; no handler runs afterwards.
//
// Threads: the recognizer's handlers run on its thread and touch only the shared transcript
// state (one lock) and the tag's rules (the once-only hand-out is atomic in the rule); actions of
// live rules reach the main thread through liveActions, emptied each frame. Timers run as tasks
// on the main thread; the stop signal is one-shot and may be given from any thread.
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/core/Cancellation.h"
#include "engine/core/Clock.h"
#include "engine/core/Component.h"
#include "engine/core/Task.h"
#include "model/ActionRule.h"
#include "player/tags/TagControllerScript.h"
#include "player/tags/TopicScript.h"

namespace engine {
class AudioClip;
class SceneObject;
class SpeechRecognizer;
}  // namespace engine

namespace player {

class CaptionScript;
class CustomAudioFileStream;
class RecordingTimer;
class Mic;

// The speech service's subscription key and region. The offline recognizer needs neither; a
// cloud backend would read them here.
struct SpeechServiceSettings {
  static std::string subscriptionKey;
  static std::string region;
  static void Reset();
};

// Play and Stop replay the recording; their controls are the shared playback controls, which
// hand a press to the tag (ControllerTriggered).
class Mic : public TopicScript, public ITagControlTarget {
 public:
  enum class StopMethodRecognition { SmartStop = 0, Clic = 1 };
  using ControllerTypeEnum = TagControllerScript::ControllerTypeEnum;
  static constexpr int MicrophoneClipSeconds = 1000;
  static constexpr const char* CancelledText = "Topic cancelled. Please re-try.";
  static constexpr const char* OfflineText = "Offline";
  static constexpr const char* NoMicrophoneText = "No microphone";

  Mic();
  ~Mic() override;

  // --- ITopicScript (any thread) ---
  std::optional<std::string> Result() const override;
  std::optional<std::string> liveResult() const override;

  // --- State (main thread) ---
  bool isRecording = false;
  engine::Clock::TimePoint dateStartRecord{};
  std::shared_ptr<engine::AudioClip> recordedSound;
  std::shared_ptr<CustomAudioFileStream> customAudioFileStream;
  engine::Handle<CaptionScript> recognizeOutput;
  engine::Handle<engine::SceneObject> playObject, stopObject;
  // The display of the recording time; MainScript.Timer when not set.
  engine::Handle<RecordingTimer> timer;
  // The capture device ("" the default one).
  std::string microphoneDevice;
  // Whether a recognition was ever started on this tag (the length timer's source exists).
  bool HasStartedRecognition() const;
  bool IsRecognizing() const { return recognizing_; }
  // The error shown when the last start failed ("" when none).
  std::string LastError() const { return lastError_; }

  // --- TopicScript ---
  void Prepare() override;
  void TreatIsOpened() override;
  engine::Task<void> OnTagActivation() override;
  void OnTagDeactivation() override;
  void Stop() override;
  void Update() override;
  void OnDestroy() override;

  void DrawContent(engine::SceneObject* contentObject);
  void ControllerTriggered(ControllerTypeEnum type) override;
  engine::Task<void> StartRecording(bool showTimer);
  engine::Task<void> StartRecognition();
  void StopRecognition();
  void StopRecording();
  void ResizeAudioToRealRecordDuration();
  void SendAudio();
  bool ActivateMicrophone();
  void DeactivateMicrophone();
  void ExecutePendingActions();
  void DisplayResult(float seconds);

  // The state the recognizer's handlers and the timers share with the tag.
  struct Shared;

 private:
  RecordingTimer* Timer() const;
  void ShowError(const std::string& text);
  void AttachHandlers(engine::SpeechRecognizer& recognizer);
  void ReleaseRecognizer();
  engine::Routine ClearOutputAfter(float seconds);

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<engine::SpeechRecognizer> recognizer_;
  bool recognizing_ = false;
  std::string lastError_;
  uint64_t outputGeneration_ = 0;
  // A new number per recording: the end of an earlier recognition (its recognizer stops on the
  // pool) must not end a recording started meanwhile.
  uint64_t recordingGeneration_ = 0;
};

}  // namespace player
