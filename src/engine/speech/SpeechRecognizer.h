#pragma once
// Continuous speech recognition from a pulled 16-bit PCM stream.
//
// Contract (every backend keeps it):
//   1. Handlers are set before StartContinuousRecognition and run on the recognizer's own thread,
//      one at a time, in this order per session: SessionStarted, then any number of Recognizing
//      (partial text of the utterance in progress) and Recognized (an utterance's final text),
//      then SessionStopped. Canceled (with the reason) may come instead of further results; it is
//      followed by SessionStopped.
//   2. The recognizer pulls audio by calling the stream's Read from that thread; Read returning 0
//      ends the stream (the utterance in progress is finished, then the session stops).
//   3. StopContinuousRecognition asks the session to end, finishes the utterance in progress
//      (its final result is delivered), closes the stream so a blocked Read returns, and waits for
//      the thread. It may block shortly: call it from a pool thread.
//   4. DetachHandlers waits for a handler in progress to return; afterwards no handler runs again.
//      The destructor detaches, stops and joins; it never runs a handler.
//   5. A language without a model cancels the session with CancellationReason::Error and the
//      details "no model for this language: <code>".
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

struct AudioStreamFormat {
  int samplesPerSecond = 16000;
  int bitsPerSample = 16;
  int channels = 1;
};

// Hands audio to a recognizer (bytes of little-endian signed 16-bit PCM).
class PullAudioInputStreamCallback {
 public:
  virtual ~PullAudioInputStreamCallback() = default;
  // Fills up to size bytes; returns how many were written, 0 at the end of the stream. May block
  // until audio is there.
  virtual int Read(uint8_t* buffer, int size) = 0;
  // Ends the stream: a Read in progress returns soon, later ones return what is left, then 0.
  virtual void Close() = 0;
};

class AudioConfig {
 public:
  static std::shared_ptr<AudioConfig> FromStreamInput(std::shared_ptr<PullAudioInputStreamCallback> stream,
                                                      AudioStreamFormat format);
  const std::shared_ptr<PullAudioInputStreamCallback>& stream() const { return stream_; }
  const AudioStreamFormat& format() const { return format_; }

 private:
  std::shared_ptr<PullAudioInputStreamCallback> stream_;
  AudioStreamFormat format_;
};

// The offline recognizer needs neither key nor region; they are kept so a cloud backend could
// take their place.
struct SpeechConfig {
  std::string subscriptionKey;
  std::string region;
  std::string SpeechRecognitionLanguage = "en-US";
  std::string SpeechSynthesisLanguage = "en-US";
  static SpeechConfig FromSubscription(std::string key, std::string region);
};

enum class ResultReason { RecognizingSpeech = 2, RecognizedSpeech = 3, NoMatch = 0, Canceled = 1 };
enum class CancellationReason { Error = 1, EndOfStream = 2 };

struct SpeechRecognitionResult {
  ResultReason Reason = ResultReason::NoMatch;
  std::string Text;
};

struct SpeechRecognitionCanceledEventArgs {
  CancellationReason Reason = CancellationReason::Error;
  std::string ErrorDetails;
};

class SpeechRecognizer {
 public:
  using Factory = std::function<std::unique_ptr<SpeechRecognizer>(const SpeechConfig&, std::shared_ptr<AudioConfig>)>;

  virtual ~SpeechRecognizer() = default;

  std::function<void()> SessionStarted;
  std::function<void()> SessionStopped;
  std::function<void(const SpeechRecognitionResult&)> Recognizing;
  std::function<void(const SpeechRecognitionResult&)> Recognized;
  std::function<void(const SpeechRecognitionCanceledEventArgs&)> Canceled;

  // Starts the session; returns at once (the session runs on its own thread).
  virtual void StartContinuousRecognition() = 0;
  virtual void StopContinuousRecognition() = 0;
  virtual void DetachHandlers() = 0;

  // The backend in use: pocketsphinx unless a test set another.
  static std::unique_ptr<SpeechRecognizer> Create(const SpeechConfig& config, std::shared_ptr<AudioConfig> audio);
  // requiresNetwork: whether that backend is a network service (the offline one is not).
  static void SetFactory(Factory factory, bool requiresNetwork = false);
  static void ResetFactory();
  static bool BackendRequiresNetwork();
};

// Whether the offline model serves that recognition language ("en-US", any case, "en_US", "en").
bool HasOfflineModel(const std::string& language);
std::string NoModelMessage(const std::string& language);

}  // namespace engine
