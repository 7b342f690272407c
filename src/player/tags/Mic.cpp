/*
 * Runs a microphone tag from activation to release: it draws the controls, captures a clip,
 * optionally has it recognized, and hands the outcome to the tag's rules. StartRecording opens the
 * device and, for ListenRecognize, waits for the recognition; Stop feeds the last samples, trims
 * the clip and then closes the device. The transcript, the stop signal and the queued live actions
 * sit in shared_ and are touched under its lock, while the rest belongs to the main thread. Calls
 * that may destroy the tag are followed by a check of a handle to it before members are used
 * again.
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
using Mode = model::Topic::MicModeEnum;

Mic::Mic() : shared_(std::make_shared<Shared>()) {}
Mic::~Mic() = default;

std::optional<std::string> Mic::Result() const {
  std::lock_guard lock(shared_->m);
  return shared_->Result;
}

std::optional<std::string> Mic::liveResult() const {
  std::lock_guard lock(shared_->m);
  return shared_->liveResult;
}

bool Mic::HasStartedRecognition() const {
  std::lock_guard lock(shared_->m);
  return shared_->sourceDuration != nullptr;
}

// The tag's own display wins over the shell's. The result is null when neither exists or the
// shell's display is of another type, so callers test it.
RecordingTimer* Mic::Timer() const {
  if (auto* t = timer.get()) return t;
  if (auto* shell = app::Shell::Scene()) return dynamic_cast<RecordingTimer*>(shell->RecordingDisplay());
  return nullptr;
}

// ---- drawing ----

void Mic::Prepare() {
  TopicScript::Prepare();
  if (content) DrawContent(content.get());
}

void Mic::DrawContent(engine::SceneObject* contentObject) {
  // The shared controls: a press plays the Pop effect and comes back through ControllerTriggered.
  auto* controllers = engine::SceneObject::Create("Controllers", &contentObject->transform());
  controllers->transform().set_localPosition({0, 0, 0});
  auto* controller = controllers->AddComponent<TagControllerScript>();
  tagController = controllers;
  if (!Topic->IsControlsHidden) {
    // Both controls share one position because they replace each other. They stay inactive until
    // there is a recording to replay.
    const engine::Vector3 at = Topic->HasBubble ? engine::Vector3(0.35f, 0, 0) : engine::Vector3(0, 0, 0);
    auto* play = TopicDrawing::DrawController(*this, ControllerTypeEnum::Play, controllers);
    auto* stop = TopicDrawing::DrawController(*this, ControllerTypeEnum::Stop, controllers);
    for (auto* control : {play, stop}) {
      control->transform().set_localPosition(at);
      control->SetActive(false);
    }
    playObject = play;
    stopObject = stop;
    controller->playObject = play;
    controller->stopObject = stop;
  }
  if (Topic->MicMode != Mode::ListenRecognize) return;
  auto* output = CaptionScript::Create(contentObject, "Output");
  output->text = "";
  const model::CaptionStyle* style = Topic->Style ? (Topic->Style->Caption ? &*Topic->Style->Caption : nullptr) : nullptr;
  if (style && style->Font) {
    if (style->Font->FontSize > 0) output->size = style->Font->FontSize;
    // The family goes straight to the text element. output->font stays unset, so the caption's
    // Start keeps this choice.
    if (auto* t = output->textObject.get()) t->SetFontFamily(model::FontHelper::FamilyName(style->Font->FontFamily));
  }
  if (Topic->Color && !Topic->Color->empty()) output->textColor = ColorHelper::HexToColor(Topic->Color);
  if (Topic->SecondColor && !Topic->SecondColor->empty()) {
    output->hasBackground = true;
    output->backgroundColor = ColorHelper::HexToColor(Topic->SecondColor);
  }
  output->transform().set_localPosition({0, 0.5f, 0});
  recognizeOutput = output;
}

// ---- controls ----

void Mic::ControllerTriggered(ControllerTypeEnum type) {
  if (type == ControllerTypeEnum::Play) {
    if (!recordedSound) return;
    engine::Handle<Mic> self(this);
    const bool overlap = Experience && Experience->CurrentExperienceData() && Experience->CurrentExperienceData()->Experience
                             ? Experience->CurrentExperienceData()->Experience->CanSoundOverlap
                             : false;
    // The callback runs when playback ends, possibly after the tag is gone, hence the handle. It
    // goes through Stop so that the controls swap back as they do after a press.
    SoundManager::PlayTagSound(recordedSound, sceneObject(), [self] {
      if (auto* m = self.get()) m->ControllerTriggered(ControllerTypeEnum::Stop);
    }, *Topic, overlap);
    if (auto* p = playObject.get()) p->SetActive(false);
    if (auto* s = stopObject.get()) s->SetActive(true);
  } else if (type == ControllerTypeEnum::Stop) {
    if (recordedSound) SoundManager::StopSound(recordedSound);
    if (auto* s = stopObject.get()) s->SetActive(false);
    if (auto* p = playObject.get()) p->SetActive(true);
  }
}

// ---- activation ----

void Mic::TreatIsOpened() { Trigger(true); }

engine::Task<void> Mic::OnTagActivation() {
  try {
    auto start = StartRecording(true);
    co_await start;
  } catch (const engine::OperationCanceledException&) {
    // Caught before std::exception because the handler below reads Topic, a member of a tag that
    // may no longer exist.
    co_return;  // the tag went while starting: nothing of it may be touched
  } catch (const std::exception& e) {
    engine::Log::Error("Microphone tag {}: {}", Topic ? Topic->Id : "", e.what());
  }
}

void Mic::OnTagDeactivation() {
  engine::Handle<Mic> self(this);
  // Stopping comes first so that the validation below sees the recording ended.
  Stop();
  if (self) ValidateTag(true);
}

void Mic::ShowError(const std::string& text) {
  // Besides being reported by LastError, a non-empty value keeps DisplayResult from replacing the
  // message until the next StartRecording clears it.
  lastError_ = text;
  auto* out = recognizeOutput.get();
  // Only ListenRecognize tags draw an output label up front, so a RecordReplay tag gets its label
  // here on the first error.
  if (!out && content) {
    out = CaptionScript::Create(content.get(), "Output");
    out->transform().set_localPosition({0, 0.5f, 0});
    out->text = text;
    recognizeOutput = out;
  }
  if (!out) return;
  // Both the fields and the live elements are set: a label created just now applies its fields in
  // Start, while one already started no longer reads them.
  out->text = text;
  out->textColor = engine::Color(1, 0, 0, 1);
  out->hasBackground = false;
  out->ChangeText(text);
  if (auto* t = out->textObject.get()) t->set_color(out->textColor);
  if (auto* bg = out->textBackground.get()) bg->set_enabled(false);
}

engine::Task<void> Mic::StartRecording(bool showTimer) {
  // Ties the task to the tag, so that a wait is cancelled when the tag goes instead of resuming on
  // a destroyed object.
  co_await engine::OwnedBy(this);
  if (isRecording) co_return;
  lastError_.clear();
  {
    std::lock_guard lock(shared_->m);
    shared_->Result.clear();
  }
  // Replay of the previous clip must end before ActivateMicrophone drops that clip. This also
  // shows Play again, which is why both controls are hidden further down.
  if (recordedSound && !Topic->IsControlsHidden) ControllerTriggered(ControllerTypeEnum::Stop);
  if (showTimer)
    if (auto* t = Timer()) {
      // The duration is divided by 1000, so 30000 gives 30; a duration of 0 is passed on as -1.
      t->recordLength = Topic->RecordDuration != 0 ? Topic->RecordDuration / 1000 : -1;
      t->topic = this;
      t->sceneObject()->SetActive(true);
    }
  if (!Topic->IsControlsHidden) {
    if (auto* p = playObject.get()) p->SetActive(false);
    if (auto* s = stopObject.get()) s->SetActive(false);
  }
  engine::Handle<Mic> self(this);
  if (!ActivateMicrophone()) {
    // No capture device: the error shows and the tag ends its activation instead of waiting.
    if (auto* t = Timer(); t && t->topic.get() == this) t->sceneObject()->SetActive(false);
    ShowError(NoMicrophoneText);
    ValidateTag(true);
    // Validation can run rules that destroy the tag, so the handle is tested again before Trigger.
    if (self) Trigger(false);
    co_return;
  }
  // A RecordReplay tag is done here and keeps recording until Stop is called.
  if (Topic->MicMode != Mode::ListenRecognize) co_return;
  // A recognizer that needs no network counts as online whatever the host reports.
  const bool online = !engine::SpeechRecognizer::BackendRequiresNetwork() ||
                      (Experience && Experience->host() && Experience->host()->IsOnline());
  if (online && app::Config::DeviceSettings().HasAccessToMicrophone()) {
    // If recording 1 is stopped and recording 2 starts while 1 still waits, 1 resumes, finds 1 !=
    // 2 and leaves without touching the animator that now serves 2.
    const uint64_t recording = ++recordingGeneration_;
    auto recognition = StartRecognition();
    co_await recognition;
    if (recording != recordingGeneration_) co_return;  // a newer recording runs now
    if (auto* a = anim()) a->SetBool("isActivated", false);
  } else {
    ShowError(OfflineText);
    // The recording ends here rather than on the animator's deactivation, which a tag without
    // an animator never reaches.
    Stop();
    if (!self) co_return;
    ValidateTag(true);
    if (self) Trigger(false);
  }
}

bool Mic::ActivateMicrophone() {
  // The old clip goes even if the device fails to start, so a failed start leaves nothing to
  // replay and isRecording unchanged.
  recordedSound.reset();
  auto clip = engine::Microphone::Start(microphoneDevice, false, MicrophoneClipSeconds, app::Config::recordFrequency);
  if (!clip) return false;
  recordedSound = std::move(clip);
  dateStartRecord = engine::Clock::UtcNow();
  {
    std::lock_guard lock(shared_->m);
    // A second copy for code that works from the shared state, written under the lock because that
    // code may run on another thread.
    shared_->dateStartRecord = dateStartRecord;
  }
  isRecording = true;
  return true;
}

void Mic::DeactivateMicrophone() {
  engine::Microphone::End(microphoneDevice);
  isRecording = false;
}

void Mic::StopRecording() {
  std::shared_ptr<StopSignal> stop;
  {
    std::lock_guard lock(shared_->m);
    // The pointer is copied out so that the signal is given without holding the lock. It is null
    // when no recognition has set one.
    stop = shared_->stop;
  }
  if (stop) stop->Give(StopMethodRecognition::Clic);
  DeactivateMicrophone();
  if (auto* t = Timer()) {
    t->sceneObject()->SetActive(false);
    t->CancelInvoke();
  }
  if (!Topic->IsControlsHidden)
    if (auto* p = playObject.get()) p->SetActive(true);
}

// Depends on the device still capturing for its write position, so Stop calls this before
// StopRecording ends it.
void Mic::ResizeAudioToRealRecordDuration() {
  if (!recordedSound) return;
  // What the microphone actually wrote: the wall-clock time since the start would count frames
  // the device never delivered.
  int n = engine::Microphone::GetPosition(microphoneDevice);
  // The clip is allocated for MicrophoneClipSeconds, so it is cut to what was written: position
  // 64000 at a rate of 16000 leaves 4 seconds. Position 0 leaves an empty clip, not a null one.
  n = std::clamp(n, 0, recordedSound->samples());
  std::vector<float> samples(static_cast<size_t>(n));
  if (n > 0) recordedSound->GetData(samples.data(), samples.size(), 0);
  recordedSound = engine::AudioClip::FromSamples("TrimmedRecordedAudio", std::move(samples), 1, app::Config::recordFrequency);
}

void Mic::Stop() {
  if (!isRecording) return;
  engine::Handle<Mic> self(this);
  try {
    // Passes on the samples captured since the last frame, so the end of the speech reaches the
    // recognizer before the recording closes.
    if (customAudioFileStream && recognizing_) customAudioFileStream->UpdateBytes();
    ResizeAudioToRealRecordDuration();
    if (Topic->MicMode == Mode::ListenRecognize) StopRecognition();
  } catch (const std::exception& e) {
    if (Experience) Experience->TrackException(e);
  }
  if (!self) return;
  // The recording always ends, whatever failed above: a tag left recording could not start again.
  try {
    StopRecording();
  } catch (const std::exception& e) {
    if (Experience) Experience->TrackException(e);
    try {
      if (auto* t = Timer()) t->sceneObject()->SetActive(false);
    } catch (const std::exception& e2) {
      if (Experience) Experience->TrackException(e2);
    }
    // StopRecording may have thrown before it cleared the flag, and StartRecording ignores calls
    // while it is set.
    isRecording = false;
  }
}

void Mic::DisplayResult(float seconds) {
  auto* out = recognizeOutput.get();
  // The reason no recognition ran stays shown; an empty transcript would wipe it at once.
  if (!out || !lastError_.empty()) return;
  out->ChangeText(Result());
  StartCoroutine(ClearOutputAfter(seconds));
}

// Each display takes a new number, so an older wait cannot clear newer text. With 5 seconds each,
// a text shown at 0 and another at 3: the first wait ends at 5, finds its number outdated and
// leaves; the second clears at 8.
engine::Routine Mic::ClearOutputAfter(float seconds) {
  const uint64_t generation = ++outputGeneration_;
  co_await engine::WaitForSeconds(seconds);
  if (generation != outputGeneration_) co_return;
  if (auto* out = recognizeOutput.get()) out->ChangeText(std::string());
}

// ---- per frame and end ----

void Mic::ExecutePendingActions() {
  // Runs until the queue is empty, so an action queued meanwhile still runs in this frame.
  engine::Handle<Mic> self(this);
  for (;;) {
    std::shared_ptr<model::ActionRule> action;
    {
      std::lock_guard lock(shared_->m);
      if (shared_->liveActions.empty()) return;
      action = shared_->liveActions.front();
      shared_->liveActions.pop_front();
    }
    // Runs outside the lock: an action that reads Result would need the same lock, and the
    // recognizer's thread would wait for as long as the action lasts.
    if (action) action->StartAction(*this);
    if (!self) return;
  }
}

void Mic::Update() {
  engine::Handle<Mic> self(this);
  TopicScript::Update();
  // The base update may have destroyed the tag.
  if (!self) return;
  if (isRecording && customAudioFileStream) customAudioFileStream->UpdateBytes();
  ExecutePendingActions();
}

void Mic::OnDestroy() {
  // Released first so that no handler runs during the teardown below. The cancellations and the
  // signal then wake whatever still waits on this tag.
  ReleaseRecognizer();
  {
    std::lock_guard lock(shared_->m);
    if (shared_->sourceDuration) shared_->sourceDuration->Cancel();
    if (shared_->speechCancellationSource) shared_->speechCancellationSource->Cancel();
    if (shared_->stop) shared_->stop->Give(StopMethodRecognition::Clic);
  }
  // Closes only the device instead of calling Stop, which would also trim the clip and finish the
  // recognition for a tag that is going away.
  if (isRecording) DeactivateMicrophone();
  // The display may be shared, so it is hidden only while it still shows this tag.
  if (auto* t = Timer(); t && t->topic.get() == this) t->sceneObject()->SetActive(false);
  if (recordedSound) SoundManager::StopSound(recordedSound);
  recordedSound.reset();
}

}  // namespace player
