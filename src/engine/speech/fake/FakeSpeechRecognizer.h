#pragma once
// A scripted recognizer for tests. Install() makes every SpeechRecognizer::Create build one; the
// test then speaks through the session's control: each call runs the handler on the session's
// own thread (as a real backend does) and returns once it has run. A control outlives its
// recognizer: once the recognizer is gone (disposed by its owner) the calls do nothing and
// return false.
//
//   auto script = FakeSpeechRecognizer::Install();
//   ... the code under test starts a recognition ...
//   auto s = script->Last();
//   s->Partial("open the");  s->Final("open the door");
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/speech/SpeechRecognizer.h"

namespace engine {

class FakeSpeechSession {
 public:
  // Each runs the handler on the session thread; false when the recognizer is gone, was not
  // started or has stopped.
  bool Partial(const std::string& text);
  bool Final(const std::string& text);
  bool Cancel(const std::string& details);
  // Pulls one block of that many bytes through the stream on the session thread; none when the
  // session cannot run it.
  std::optional<std::vector<uint8_t>> Pull(int bytes);

  const SpeechConfig& config() const { return config_; }
  bool started() const;
  bool stopRequested() const;
  bool disposed() const;
  bool detached() const;

 private:
  friend class FakeSpeechRecognizer;
  bool RunOnSession(std::function<void()> job);
  void Loop();

  SpeechConfig config_;
  std::shared_ptr<AudioConfig> audio_;
  SpeechRecognizer* owner_ = nullptr;  // guarded by m_
  mutable std::mutex m_;
  std::mutex handlerMutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::thread thread_;
  bool started_ = false, stopRequested_ = false, disposed_ = false, detached_ = false, quit_ = false;
};

class FakeSpeechScript {
 public:
  // The session of the last recognizer made, or none.
  std::shared_ptr<FakeSpeechSession> Last() const;
  int Created() const;

 private:
  friend class FakeSpeechRecognizer;
  mutable std::mutex m_;
  std::vector<std::shared_ptr<FakeSpeechSession>> sessions_;
};

class FakeSpeechRecognizer final : public SpeechRecognizer {
 public:
  FakeSpeechRecognizer(const SpeechConfig& config, std::shared_ptr<AudioConfig> audio,
                       std::shared_ptr<FakeSpeechSession> session);
  ~FakeSpeechRecognizer() override;
  void StartContinuousRecognition() override;
  void StopContinuousRecognition() override;
  void DetachHandlers() override;

  // Sets the factory (SpeechRecognizer::ResetFactory undoes it); requiresNetwork makes it stand
  // for a network service.
  static std::shared_ptr<FakeSpeechScript> Install(bool requiresNetwork = false);

 private:
  std::shared_ptr<FakeSpeechSession> session_;
};

}  // namespace engine
