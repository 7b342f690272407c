#pragma once
// The offline recognizer: pocketsphinx with the en-US acoustic model, language model and
// dictionary of Debian's pocketsphinx-en-us. The session thread pulls blocks of 100 ms from the
// stream, converts them to 16 kHz, decodes them, and cuts utterances where the decoder's voice
// activity detection says speech ended. See SpeechRecognizer.h for the contract.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/speech/SpeechRecognizer.h"

namespace engine {

class PocketSphinxRecognizer final : public SpeechRecognizer {
 public:
  PocketSphinxRecognizer(SpeechConfig config, std::shared_ptr<AudioConfig> audio);
  ~PocketSphinxRecognizer() override;

  void StartContinuousRecognition() override;
  void StopContinuousRecognition() override;
  void DetachHandlers() override;

  // The model folder (MORVEL_SPEECH_MODEL_DIR unless set; tests point it elsewhere).
  static std::filesystem::path ModelDirectory();
  static void SetModelDirectory(std::filesystem::path dir);

 private:
  void Run();
  template <class F>
  void Emit(F&& call);

  SpeechConfig config_;
  std::shared_ptr<AudioConfig> audio_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex handlerMutex_;  // held while a handler runs; DetachHandlers takes it
  bool detached_ = false;
  std::mutex lifeMutex_;     // start, stop and destruction
};

}  // namespace engine
