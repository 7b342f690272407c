/*
 * Runs one speech recognition of the microphone tag from start to release. StartRecognition resets
 * the shared state, creates the recognizer over the recorded audio, hooks up the handlers and
 * timers, then waits frame by frame until one StopSignal is given. The handlers collect partial
 * and final text under the shared lock, and a pause, the length limit or a cancellation gives the
 * signal. StopRecognition is the other half: it takes over unfinished text, shows the result,
 * calls off the timers and sends the audio.
 */
#include "player/tags/Mic.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <typeinfo>

#include "common/Config.h"
#include "common/ServerUrls.h"
#include "common/Shell.h"
#include "content/storage/AtomicFile.h"
#include "content/storage/StorageHelper.h"
#include "devices/ColorHelper.h"
#include "devices/DeviceSettings.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/Microphone.h"
#include "engine/core/Async.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/ThreadPool.h"
#include "engine/core/Uuid.h"
#include "engine/speech/SpeechRecognizer.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "identity/Identity.h"
#include "identity/IdentityHelper.h"
#include "identity/net/FileUploadHelper.h"
#include "model/FontHelper.h"
#include "model/Rule.h"
#include "player/ExperienceScript.h"
#include "player/SoundManager.h"
#include "player/tags/CaptionScript.h"
#include "player/tags/MicAudio.h"
#include "player/tags/MicShared.h"
#include "player/tags/RecordingTimer.h"
#include "player/tags/TagControllerScript.h"
#include "player/tags/TopicDrawing.h"
#include "telemetry/ErrorManager.h"


namespace player {

using mic_internal::StopSignal;

std::string SpeechServiceSettings::subscriptionKey;
std::string SpeechServiceSettings::region;
// StartRecognition reads both values when it builds its config, so a reset reaches only
// recognitions started afterwards.
void SpeechServiceSettings::Reset() {
  subscriptionKey.clear();
  region.clear();
}

namespace {

// Timers of a recognition: tasks on the main thread that only touch the shared state.
engine::Task<void> LengthTimer(std::shared_ptr<Mic::Shared> s, std::shared_ptr<StopSignal> stop, int ms) {
  // Replaces the source StartRecognition stored, so that StopRecognition cancels the one this
  // delay really listens to.
  auto source = std::make_shared<engine::CancellationTokenSource>();
  {
    std::lock_guard lock(s->m);
    s->sourceDuration = source;
  }
  try {
    auto wait = engine::Delay(ms, source->Token());
    co_await wait;
  } catch (const engine::OperationCanceledException&) {
    // A cancelled limit must not give the signal: the recording was ended some other way.
    co_return;
  }
  stop->Give(Mic::StopMethodRecognition::SmartStop);
}

// Covers the phrase that ended too early: Recognized then only sets isRecognitionStopped, and this
// timer gives the signal once the minimum is over. If speech resumed meanwhile, Recognizing has
// cleared the flag and nothing happens. The signal passed in belongs to one recognition, so a late
// timer cannot end a newer one.
engine::Task<void> MinimalDurationTimer(std::shared_ptr<Mic::Shared> s, std::shared_ptr<StopSignal> stop, int ms) {
  auto wait = engine::Delay(ms);
  co_await wait;
  bool stopped;
  {
    std::lock_guard lock(s->m);
    stopped = s->isRecognitionStopped;
  }
  if (stopped) stop->Give(Mic::StopMethodRecognition::SmartStop);
}

// The silence after a final phrase. Recognizing cancels the token as soon as new speech is heard,
// which ends the wait without a stop.
engine::Task<void> PauseTimer(std::shared_ptr<StopSignal> stop, engine::CancellationToken token, int ms) {
  try {
    auto wait = engine::Delay(ms, token);
    co_await wait;
  } catch (const engine::OperationCanceledException&) {
    co_return;
  }
  stop->Give(Mic::StopMethodRecognition::SmartStop);
}

}  // namespace

// ---- recognition ----

void Mic::AttachHandlers(engine::SpeechRecognizer& recognizer) {
  // The handlers hold their own references to the shared state and to this recognition's signal.
  // StartRecognition must therefore store the new signal before it calls this method.
  std::shared_ptr<Shared> s = shared_;
  std::shared_ptr<StopSignal> stop;
  {
    std::lock_guard lock(s->m);
    stop = s->stop;
  }
  // The handlers reach the tag for its rules; OnDestroy detaches them before the tag goes.
  Mic* self = this;
  std::shared_ptr<model::Topic> topic = Topic;
  recognizer.SessionStarted = [] { engine::Log::Info("Speech recognition started"); };
  recognizer.SessionStopped = [] { engine::Log::Info("Speech recognition stopped"); };
  recognizer.Recognizing = [s, self, topic](const engine::SpeechRecognitionResult& r) {
    if (r.Reason != engine::ResultReason::RecognizingSpeech) return;
    {
      std::lock_guard lock(s->m);
      s->isRecognitionStopped = false;
      // New speech calls off a pending pause. A cancelled source stays cancelled, so the next
      // pause needs a fresh one. If StopRecognition has already cancelled it, it is left alone,
      // and tokens taken from it later are cancelled from the start.
      if (s->speechCancellationSource && !s->speechCancellationSource->IsCancellationRequested()) {
        s->speechCancellationSource->Cancel();
        s->speechCancellationSource = std::make_shared<engine::CancellationTokenSource>();
      }
      // Each partial result replaces the one before it; only final phrases are added to Result.
      s->liveResult = r.Text;
    }
    if (!topic->Rules) return;
    // Rules are validated without the lock, which is taken only to queue their actions. The mutex
    // is not recursive, so a rule that reads locked state of the tag would otherwise deadlock.
    for (const auto& rule : *topic->Rules) {
      if (!rule || !rule->IsLive()) continue;
      model::ActionList actions = rule->Validate(self);
      std::lock_guard lock(s->m);
      for (auto& a : actions) s->liveActions.push_back(a);
    }
  };
  // Moves a final phrase into Result and decides how a smart stop goes on. With a minimum of 5000
  // ms and a pause of 2000 ms, a phrase ending at 3 s only sets the flag, and MinimalDurationTimer
  // stops at about 5 s. One ending at 7 s starts a pause that stops at about 9 s unless speech
  // resumes.
  recognizer.Recognized = [s, stop](const engine::SpeechRecognitionResult& r) {
    std::lock_guard lock(s->m);
    s->liveResult.clear();
    if (r.Text.empty()) return;
    s->Result += r.Text + " ";
    if (!s->hasSmartStop) return;
    const auto elapsed = engine::Clock::UtcNow() - s->dateStartRecord;
    if (elapsed > std::chrono::milliseconds(s->minimalDuration)) {
      engine::CancellationToken token = s->speechCancellationSource ? s->speechCancellationSource->Token()
                                                                    : engine::CancellationToken{};
      const int ms = static_cast<int>(s->pauseLength);
      // This handler runs off the main thread, while the timers belong on it. Token and length are
      // copied under the lock, so the posted task needs no shared state.
      engine::MainThread::Post([stop, token, ms] {
        auto t = PauseTimer(stop, token, ms);
        (void)t;
      });
    } else {
      s->isRecognitionStopped = true;
    }
  };
  recognizer.Canceled = [s, stop](const engine::SpeechRecognitionCanceledEventArgs& e) {
    engine::Log::Warning("Speech recognition cancelled: {}", e.ErrorDetails);
    {
      std::lock_guard lock(s->m);
      // The cancellation text replaces the phrases gathered so far; the signal then lets
      // StartRecognition clean up.
      s->Result = CancelledText;
    }
    stop->Give(StopMethodRecognition::SmartStop);
  };
}

void Mic::ReleaseRecognizer() {
  // Moving the member out leaves it null, which StartRecognition checks afterwards and which makes
  // a repeated call harmless.
  std::shared_ptr<engine::SpeechRecognizer> r = std::move(recognizer_);
  // Closed before the session is joined: a reader still waiting for samples would otherwise hold
  // up the join.
  if (customAudioFileStream) customAudioFileStream->Close();
  if (!r) return;
  r->DetachHandlers();
  // Stopping joins the session thread: off the main thread.
  engine::ThreadPool::SharedIo().Submit([r]() mutable { r.reset(); });
}

engine::Task<void> Mic::StartRecognition() {
  co_await engine::OwnedBy(this);
  customAudioFileStream = std::make_shared<CustomAudioFileStream>(recordedSound, microphoneDevice);
  engine::SpeechConfig config =
      engine::SpeechConfig::FromSubscription(SpeechServiceSettings::subscriptionKey, SpeechServiceSettings::region);
  config.SpeechRecognitionLanguage = Topic->RecognizeLang.value_or("");
  config.SpeechSynthesisLanguage = config.SpeechRecognitionLanguage;
  auto stop = std::make_shared<StopSignal>();
  {
    // All of this must be in place before the handlers are attached. Result and dateStartRecord
    // are not reset here.
    std::lock_guard lock(shared_->m);
    shared_->liveResult.clear();
    shared_->isRecognitionStopped = false;
    shared_->liveActions.clear();
    shared_->pauseLength = Topic->PauseMaxDuration;
    shared_->minimalDuration = Topic->MinimalDuration;
    shared_->hasSmartStop = Topic->HasSmartStop;
    shared_->speechCancellationSource = std::make_shared<engine::CancellationTokenSource>();
    shared_->sourceDuration = std::make_shared<engine::CancellationTokenSource>();
    shared_->stop = stop;
  }
  auto audio = MicConfigHelper::GetConfigFromFlux(customAudioFileStream);
  std::shared_ptr<engine::SpeechRecognizer> recognizer = engine::SpeechRecognizer::Create(config, audio);
  recognizer_ = recognizer;
  AttachHandlers(*recognizer);
  recognizing_ = true;
  // A duration of 0 means no limit, and no timer is started.
  if (Topic->RecordDuration > 0) {
    auto t = LengthTimer(shared_, stop, Topic->RecordDuration);
    (void)t;
  }
  if (Topic->MinimalDuration > 0) {
    auto t = MinimalDurationTimer(shared_, stop, Topic->MinimalDuration);
    (void)t;
  }
  recognizer->StartContinuousRecognition();
  // Handlers and timers only set an atomic; the check once per frame keeps the steps below on the
  // main thread.
  while (!stop->given.load()) {
    engine::NextFrame next;
    co_await next;
  }
  if (static_cast<StopMethodRecognition>(stop->method.load()) == StopMethodRecognition::SmartStop) {
    // The utterance in progress is finished and delivered before the recognizer goes.
    customAudioFileStream->UpdateBytes();
    // Stopping may block until the last phrase is delivered, so it runs on the pool while frames
    // go on. The recognizer is captured by value because the member may change during the wait.
    auto stopSession = [recognizer] { recognizer->StopContinuousRecognition(); };
    auto work = engine::RunOnIoPool(stopSession);
    co_await work;
  }
  // A recognition started meanwhile owns the recognizer and the flag now.
  if (recognizer_ == recognizer) ReleaseRecognizer();
  // Still set here means a newer recognition is running, whose flag must stay true.
  if (!recognizer_) recognizing_ = false;
}

void Mic::StopRecognition() {
  bool started;
  std::shared_ptr<engine::CancellationTokenSource> duration, speech;
  {
    std::lock_guard lock(shared_->m);
    // Keeps words that never became final: "hello " in Result and "how are" live give "hello how
    // are...".
    if ((Topic->PauseMaxDuration > 0 || !Topic->HasSmartStop) && !shared_->liveResult.empty())
      shared_->Result += shared_->liveResult + "...";
    // Only StartRecognition and its length timer set this source, so null means that no
    // recognition has run and there is nothing to cancel or send.
    started = shared_->sourceDuration != nullptr;
    duration = shared_->sourceDuration;
    speech = shared_->speechCancellationSource;
  }
  if (Topic->ShowOutputText) DisplayResult(3);
  if (!started) return;
  // Cancelling makes the timers return without giving the signal, so these calls alone do not end
  // StartRecognition's wait.
  if (duration) duration->Cancel();
  if (speech) speech->Cancel();
  if (Topic->AllowAnalysis) SendAudio();
}

}  // namespace player
