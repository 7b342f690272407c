#pragma once
// The application-quit notification: `quitting` is raised once, on the main thread, when the
// player is about to end (the window closed, SIGTERM or SIGINT, or a request from the code), so
// sessions can be closed and stores written. Poll() is the main thread's check each frame.
#include <signal.h>

#include <atomic>

#include "engine/core/Event.h"

namespace engine {

class ApplicationQuit {
 public:
  virtual ~ApplicationQuit() = default;
  Event<>& quitting() { return quitting_; }
  // Asks for the end of the run (from any thread); the event follows at the next Poll().
  void RequestQuit() { requested_.store(true); }
  bool quitRequested() const { return requested_.load() || notified_; }
  // Raises `quitting` once when a quit was asked for; answers whether the run should end.
  bool Poll();

 protected:
  virtual bool PlatformAsked() { return false; }

 private:
  Event<> quitting_;
  std::atomic<bool> requested_{false};
  bool notified_ = false;
};

// SIGTERM and SIGINT (and the SDL window's close, which the window forwards with RequestQuit).
class LinuxApplicationQuit final : public ApplicationQuit {
 public:
  LinuxApplicationQuit();   // installs the signal handlers
  ~LinuxApplicationQuit() override;  // restores the previous ones

 protected:
  bool PlatformAsked() override;

 private:
  struct sigaction* previous_ = nullptr;
};

// The fake: RequestQuit does it all.
class FakeApplicationQuit final : public ApplicationQuit {};

}  // namespace engine
