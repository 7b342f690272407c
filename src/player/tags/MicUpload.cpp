/*
 * Saves the tag's recording as a WAV file in the experience's folder and uploads it with the ids
 * of the place it was made in. SendAudio writes the file first, then tells the playback about the
 * record and starts UploadAudio without waiting for it. One new record id ties the file name, the
 * playback and the form fields together.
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

namespace {

// Takes the fields and the path by value, because SendAudio returns while the upload may still be
// running. Nobody awaits this task, so failures have to be caught and reported here.
engine::Task<void> UploadAudio(identity::FormFields fields, std::filesystem::path file) {
  try {
    auto upload = identity::FileUploadHelper::ExecutePostRequest(
        identity::TokenSourceOf(identity::IdentityHelper::GetInUseIdentity()),
        identity::ServerUrls::GetUrl(identity::ApiUrl::UploadAudio), std::move(fields), file, "audio/wav", "audio",
        true);
    co_await upload;
  } catch (const std::exception& e) {
    // The recording stays in the experience's folder.
    std::string text = "Audio Upload error happened!\n" + fmt::format("Exception: {}, Message: {}", typeid(e).name(), e.what());
    try {
      // Throws only when e carries a nested exception, and just one level is added to the text. An
      // inner exception of another type is dropped, and the outer one is still reported.
      std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
      text += fmt::format("\nInner: {}, Message: {}", typeid(inner).name(), inner.what());
    } catch (...) {
    }
    telemetry::ErrorManager::Report(e, text);
  }
}

}  // namespace

void Mic::SendAudio() {
  // The id is dereferenced below without another check, so this test has to come first.
  if (!recordedSound || !Experience || !Experience->CurrentExperienceId) return;
  const std::string recordId = engine::NewUuid();
  std::filesystem::path file;
  try {
    file = std::filesystem::path(content::StorageHelper::GetExperienceDirectory(*Experience->CurrentExperienceId,
                                                                                Experience->language)) /
           (recordId + ".wav");
    // A first recording may come before its folder exists.
    std::filesystem::create_directories(file.parent_path());
    const std::vector<uint8_t> wav = EncodeWav(*recordedSound);
    content::AtomicFile::WriteAllBytes(file, wav);
  } catch (const std::exception& e) {
    telemetry::ErrorManager::Report(e, std::string("Audio Upload error happened!\n") +
                                           fmt::format("Exception: {}, Message: {}", typeid(e).name(), e.what()));
    // Without a file on disk there is nothing to upload, so the playback is not told about the
    // record either.
    return;
  }
  const auto& data = Experience->CurrentExperienceData();
  const bool keep = data && data->Experience ? data->Experience->KeepRecords : false;
  // Missing ids and language go out as empty fields rather than being left out. keepRecord is
  // "True" or "False" from the experience's setting, and lower-case "false" when no experience
  // data is loaded.
  identity::FormFields fields{
      {"experienceId", *Experience->CurrentExperienceId},
      {"launchId", Experience->CurrentLaunchId.value_or("")},
      {"sceneId", Experience->CurrentWorld.value_or("")},
      {"topicId", Topic->Id},
      {"recordId", recordId},
      {"language", Topic->RecognizeLang.value_or("")},
      {"keepRecord", data && data->Experience ? (keep ? "True" : "False") : "false"},
  };
  // Comes before the upload and does not depend on its outcome.
  Experience->Playback().StartPushingAudio(*Topic, recordId);
  auto t = UploadAudio(std::move(fields), file);
  (void)t;
}

}  // namespace player
