/*
 * Runs a recognition session on one thread: check language and audio format, load the model, then
 * read, resample and decode blocks until the stream ends or a stop is asked. Run drives it all and
 * reports through Emit, which serialises handlers against DetachHandlers. A failed check ends the
 * session with Canceled and then SessionStopped. The decoder and the resampler are locals of Run,
 * so no other thread touches them.
 */
#include "engine/speech/pocketsphinx/PocketSphinxRecognizer.h"

#include <pocketsphinx.h>

#include <cstring>
#include <vector>

#include "engine/core/Log.h"
#include "engine/speech/Resampler.h"

namespace engine {

namespace {
constexpr int kDecoderRate = 16000;

std::mutex& ModelMutex() {
  static std::mutex m;
  return m;
}
std::filesystem::path& ModelDir() {
  static std::filesystem::path d = MORVEL_SPEECH_MODEL_DIR;
  return d;
}

// Frees the decoder before its configuration on whichever path Run returns.
struct Decoder {
  cmd_ln_t* config = nullptr;
  ps_decoder_t* ps = nullptr;
  ~Decoder() {
    if (ps) ps_free(ps);
    if (config) cmd_ln_free_r(config);
  }
};
}  // namespace

std::filesystem::path PocketSphinxRecognizer::ModelDirectory() {
  std::lock_guard lock(ModelMutex());
  return ModelDir();
}

void PocketSphinxRecognizer::SetModelDirectory(std::filesystem::path dir) {
  std::lock_guard lock(ModelMutex());
  ModelDir() = std::move(dir);
}

PocketSphinxRecognizer::PocketSphinxRecognizer(SpeechConfig config, std::shared_ptr<AudioConfig> audio)
    : config_(std::move(config)), audio_(std::move(audio)) {}

PocketSphinxRecognizer::~PocketSphinxRecognizer() {
  // Detaching first keeps the closing results of the stop below from reaching handlers while the
  // owner is being destroyed.
  DetachHandlers();
  StopContinuousRecognition();
}

template <class F>
void PocketSphinxRecognizer::Emit(F&& call) {
  std::lock_guard lock(handlerMutex_);
  if (detached_) return;
  // A std::exception leaving the thread's function would terminate the process, so it is logged
  // and the session goes on.
  try {
    call();
  } catch (const std::exception& e) {
    Log::Error("Speech handler failed: {}", e.what());
  }
}

void PocketSphinxRecognizer::StartContinuousRecognition() {
  std::lock_guard lock(lifeMutex_);
  // Stays joinable after a session that ended by itself, so a new start takes effect only after a
  // stop has joined the old thread.
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void PocketSphinxRecognizer::StopContinuousRecognition() {
  std::lock_guard lock(lifeMutex_);
  // Set before Close, so a Run woken from a blocked Read finds it when it checks after the block.
  stop_ = true;
  if (audio_ && audio_->stream()) audio_->stream()->Close();
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // asked from a handler: the thread ends by itself
    return;
  }
  thread_.join();
}

void PocketSphinxRecognizer::DetachHandlers() {
  std::lock_guard lock(handlerMutex_);
  detached_ = true;
}

void PocketSphinxRecognizer::Run() {
  Emit([&] { if (SessionStarted) SessionStarted(); });
  auto stopped = [&] { Emit([&] { if (SessionStopped) SessionStopped(); }); };
  auto cancel = [&](std::string details) {
    Emit([&] {
      if (Canceled) Canceled(SpeechRecognitionCanceledEventArgs{CancellationReason::Error, details});
    });
    stopped();
  };
  if (!HasOfflineModel(config_.SpeechRecognitionLanguage)) return cancel(NoModelMessage(config_.SpeechRecognitionLanguage));
  if (!audio_ || !audio_->stream()) return cancel("no audio input");
  const AudioStreamFormat format = audio_->format();
  if (format.bitsPerSample != 16 || format.channels != 1 || format.samplesPerSecond <= 0)
    return cancel("the audio must be 16-bit mono PCM");

  Decoder d;
  {
    const std::filesystem::path dir = ModelDirectory();
    const std::string hmm = (dir / "en-us").string(), lm = (dir / "en-us.lm.bin").string(),
                      dict = (dir / "cmudict-en-us.dict").string();
    d.config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict", dict.c_str(),
                           "-logfn", "/dev/null", nullptr);
    // ps stays null if either step fails, so one check below covers both.
    if (d.config) d.ps = ps_init(d.config);
  }
  if (!d.ps) return cancel("cannot load the speech model from " + ModelDirectory().string());

  Resampler resampler(format.samplesPerSecond, kDecoderRate);
  // At 44100 Hz this is 4410 samples, 8820 bytes. The lower bound of 2 samples keeps the block
  // from being empty at tiny rates.
  const int blockBytes = std::max(2, format.samplesPerSecond / 10) * 2;  // 100 ms
  std::vector<uint8_t> bytes(static_cast<size_t>(blockBytes));
  std::vector<float> in;
  std::vector<int16_t> pcm;
  bool inUtterance = false;
  std::string lastPartial;
  // An utterance is kept open all the time, through silence too, since the decoder takes audio
  // only inside one.
  ps_start_utt(d.ps);

  auto decode = [&](const std::vector<float>& samples) {
    pcm.resize(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
      // Resampling can overshoot full scale, and a float beyond the int16_t range must not be
      // cast. 1.0 becomes 32767 and -1.0 becomes -32767.
      float s = std::max(-1.0f, std::min(1.0f, samples[i]));
      pcm[i] = static_cast<int16_t>(s * 32767.0f);
    }
    if (!pcm.empty()) ps_process_raw(d.ps, pcm.data(), pcm.size(), FALSE, FALSE);
  };
  auto finishUtterance = [&] {
    // Ending the utterance completes the hypothesis, so it comes before the read. The text is
    // copied because the decoder owns hyp and a new utterance starts below.
    ps_end_utt(d.ps);
    const char* hyp = ps_get_hyp(d.ps, nullptr);
    std::string text = hyp ? hyp : "";
    Emit([&] {
      if (Recognized)
        Recognized(SpeechRecognitionResult{text.empty() ? ResultReason::NoMatch : ResultReason::RecognizedSpeech, text});
    });
    inUtterance = false;
    lastPartial.clear();
    ps_start_utt(d.ps);
  };

  bool end = false;
  while (!end) {
    int got = audio_->stream()->Read(bytes.data(), blockBytes);
    if (got <= 0) break;
    // An odd last byte is dropped: 7 bytes give 3 samples.
    in.resize(static_cast<size_t>(got / 2));
    for (size_t i = 0; i < in.size(); ++i) {
      int16_t v;
      // Copied because the byte buffer holds no int16_t objects to read in place. The bytes are
      // taken in the host's order.
      std::memcpy(&v, bytes.data() + 2 * i, 2);
      in[i] = static_cast<float>(v) / 32768.0f;
    }
    decode(resampler.Process(in));
    const bool speaking = ps_get_in_speech(d.ps) != 0;
    if (speaking && !inUtterance) inUtterance = true;
    if (inUtterance && speaking) {
      const char* hyp = ps_get_hyp(d.ps, nullptr);
      std::string text = hyp ? hyp : "";
      // The hypothesis often stays the same from block to block; handlers hear of it only when it
      // changes.
      if (!text.empty() && text != lastPartial) {
        lastPartial = text;
        Emit([&] { if (Recognizing) Recognizing(SpeechRecognitionResult{ResultReason::RecognizingSpeech, text}); });
      }
    } else if (inUtterance && !speaking) {
      finishUtterance();
    }
    // Checked after decoding, so the block that was read when the stop came still counts.
    if (stop_) end = true;
  }
  // Adds the tail held by the resampler's filter before the last utterance is closed.
  decode(resampler.Process({}, true));
  if (inUtterance) {
    finishUtterance();
  }
  // Closes the utterance left open, either silence or the one finishUtterance has just started,
  // without reporting a result.
  ps_end_utt(d.ps);
  stopped();
}

}  // namespace engine
