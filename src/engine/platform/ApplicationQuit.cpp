/*
 * Turns a signal or a request into a single quitting event, raised from Poll rather than from the
 * signal handler.
 */
#include "engine/platform/ApplicationQuit.h"

#include <signal.h>

namespace engine {

namespace {
// A handler may do little more than set such a flag.
volatile sig_atomic_t gSignalled = 0;
extern "C" void OnQuitSignal(int) { gSignalled = 1; }
}  // namespace

bool ApplicationQuit::Poll() {
  if (notified_) return true;
  if (PlatformAsked()) requested_.store(true);
  if (!requested_.load()) return false;
  // Set before Invoke, so a listener that calls Poll doesn't raise the event again.
  notified_ = true;
  quitting_.Invoke();
  return true;
}

LinuxApplicationQuit::LinuxApplicationQuit() {
  previous_ = new struct sigaction[2]{};
  struct sigaction sa{};
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  gSignalled = 0;
  sigaction(SIGTERM, &sa, &previous_[0]);
  sigaction(SIGINT, &sa, &previous_[1]);
}

LinuxApplicationQuit::~LinuxApplicationQuit() {
  sigaction(SIGTERM, &previous_[0], nullptr);
  sigaction(SIGINT, &previous_[1], nullptr);
  delete[] previous_;
}

bool LinuxApplicationQuit::PlatformAsked() { return gSignalled != 0; }

}  // namespace engine
