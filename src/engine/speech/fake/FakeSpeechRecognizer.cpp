/*
 * Plays a recognizer whose results come from test calls instead of audio. Each control call
 * becomes a job in the session's queue; Loop runs the jobs one by one on the session thread while
 * the caller waits. The script and the recognizer share the session, and the recognizer sets its
 * owner, starts its thread and joins it. m_ guards the queue and the state flags, while
 * handlerMutex_ is held around a handler, so detaching can wait for it.
 */
#include "engine/speech/fake/FakeSpeechRecognizer.h"

#include <future>

namespace engine {

// ---- session ----

bool FakeSpeechSession::RunOnSession(std::function<void()> job) {
  // Shared because std::function needs a copyable job, and a promise can only be moved.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  {
    std::lock_guard lock(m_);
    // Checked under the same lock as the push, so a job is not queued once quit_ is set and Loop
    // may have gone.
    if (!owner_ || !started_ || stopRequested_ || quit_) return false;
    jobs_.push_back([job = std::move(job), done] {
      job();
      done->set_value();
    });
  }
  cv_.notify_all();
  // Ends only when Loop has run the job, so the caller must be on another thread than the
  // session's.
  finished.wait();
  return true;
}

void FakeSpeechSession::Loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
      // Quits only with an empty queue: jobs accepted before quit_ still run, which releases the
      // callers waiting for them.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs without m_, so a handler can ask the session for started() or stopRequested().
    job();
  }
}

namespace {
// Runs a handler of the owner unless the handlers were detached.
template <class F>
void Call(std::mutex& handlerMutex, const bool& detached, F&& f) {
  // Held for the whole handler; DetachHandlers takes the same mutex and so returns after the
  // handler has.
  std::lock_guard lock(handlerMutex);
  if (!detached) f();
}
}  // namespace

bool FakeSpeechSession::Partial(const std::string& text) {
  return RunOnSession([this, text] {
    Call(handlerMutex_, detached_, [&] {
      if (owner_->Recognizing) owner_->Recognizing(SpeechRecognitionResult{ResultReason::RecognizingSpeech, text});
    });
  });
}

// Empty text plays an utterance that matched nothing: Final("") delivers NoMatch, Final("open the
// door") RecognizedSpeech.
bool FakeSpeechSession::Final(const std::string& text) {
  return RunOnSession([this, text] {
    Call(handlerMutex_, detached_, [&] {
      if (owner_->Recognized)
        owner_->Recognized(
            SpeechRecognitionResult{text.empty() ? ResultReason::NoMatch : ResultReason::RecognizedSpeech, text});
    });
  });
}

bool FakeSpeechSession::Cancel(const std::string& details) {
  return RunOnSession([this, details] {
    Call(handlerMutex_, detached_, [&] {
      if (owner_->Canceled) owner_->Canceled(SpeechRecognitionCanceledEventArgs{CancellationReason::Error, details});
    });
  });
}

std::optional<std::vector<uint8_t>> FakeSpeechSession::Pull(int bytes) {
  auto out = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(bytes));
  bool ran = RunOnSession([this, out] {
    // A missing stream counts as an ended one and gives an empty block, unlike the nullopt of a
    // refused job. If Read returns 1000 for Pull(3200), the block shrinks to 1000 bytes.
    int got = audio_ && audio_->stream() ? audio_->stream()->Read(out->data(), static_cast<int>(out->size())) : 0;
    out->resize(static_cast<size_t>(std::max(0, got)));
  });
  if (!ran) return std::nullopt;
  return *out;
}

bool FakeSpeechSession::started() const {
  std::lock_guard lock(m_);
  return started_;
}
bool FakeSpeechSession::stopRequested() const {
  std::lock_guard lock(m_);
  return stopRequested_;
}
bool FakeSpeechSession::disposed() const {
  std::lock_guard lock(m_);
  return disposed_;
}
bool FakeSpeechSession::detached() const {
  std::lock_guard lock(m_);
  return detached_;
}

// ---- script ----

std::shared_ptr<FakeSpeechSession> FakeSpeechScript::Last() const {
  std::lock_guard lock(m_);
  return sessions_.empty() ? nullptr : sessions_.back();
}

int FakeSpeechScript::Created() const {
  std::lock_guard lock(m_);
  return static_cast<int>(sessions_.size());
}

// ---- recognizer ----

FakeSpeechRecognizer::FakeSpeechRecognizer(const SpeechConfig& config, std::shared_ptr<AudioConfig> audio,
                                           std::shared_ptr<FakeSpeechSession> session)
    : session_(std::move(session)) {
  session_->config_ = config;
  session_->audio_ = std::move(audio);
  session_->owner_ = this;
}

FakeSpeechRecognizer::~FakeSpeechRecognizer() {
  // Comes first so that the SessionStopped job queued by the stop below finds the handlers
  // detached.
  DetachHandlers();
  StopContinuousRecognition();
  std::thread t;
  {
    std::lock_guard lock(session_->m_);
    session_->quit_ = true;
    // Moved out so the join happens without m_, which Loop needs in order to see quit_.
    t = std::move(session_->thread_);
  }
  session_->cv_.notify_all();
  if (t.joinable()) t.join();
  std::lock_guard lock(session_->m_);
  // Cleared after the join, because queued jobs use owner_ without checking it.
  session_->owner_ = nullptr;
  session_->disposed_ = true;
}

void FakeSpeechRecognizer::StartContinuousRecognition() {
  {
    std::lock_guard lock(session_->m_);
    // started_ is never reset, so a session runs once; starting again after a stop does nothing.
    if (session_->started_) return;
    session_->started_ = true;
    // The raw pointer holds because the recognizer keeps the session alive and joins this thread
    // in its destructor.
    session_->thread_ = std::thread([s = session_.get()] { s->Loop(); });
  }
  auto* s = session_.get();
  session_->RunOnSession([s] {
    Call(s->handlerMutex_, s->detached_, [&] {
      if (s->owner_->SessionStarted) s->owner_->SessionStarted();
    });
  });
}

void FakeSpeechRecognizer::StopContinuousRecognition() {
  auto* s = session_.get();
  // Must precede stopRequested_, which makes RunOnSession refuse jobs. For the same reason a later
  // stop delivers no second SessionStopped.
  bool wasRunning = s->RunOnSession([s] {
    Call(s->handlerMutex_, s->detached_, [&] {
      if (s->owner_->SessionStopped) s->owner_->SessionStopped();
    });
  });
  (void)wasRunning;
  {
    std::lock_guard lock(s->m_);
    s->stopRequested_ = true;
  }
  if (s->audio_ && s->audio_->stream()) s->audio_->stream()->Close();
}

void FakeSpeechRecognizer::DetachHandlers() {
  // Takes handlerMutex_ before m_, the same order as a handler that queries the session. Must not
  // be called from a handler, which already holds handlerMutex_.
  std::lock_guard handlers(session_->handlerMutex_);
  std::lock_guard lock(session_->m_);
  session_->detached_ = true;
}

std::shared_ptr<FakeSpeechScript> FakeSpeechRecognizer::Install(bool requiresNetwork) {
  auto script = std::make_shared<FakeSpeechScript>();
  // The factory holds the script, so sessions are still recorded if the test drops its own
  // pointer.
  SpeechRecognizer::SetFactory([script](const SpeechConfig& config, std::shared_ptr<AudioConfig> audio) {
    auto session = std::make_shared<FakeSpeechSession>();
    {
      std::lock_guard lock(script->m_);
      script->sessions_.push_back(session);
    }
    return std::make_unique<FakeSpeechRecognizer>(config, std::move(audio), std::move(session));
  }, requiresNetwork);
  return script;
}

}  // namespace engine
