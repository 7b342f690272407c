#pragma once
// Quitting the application: the window's owner installs what quitting does (closing the window
// ends the main loop). Main thread only.
#include <functional>

namespace app {

struct Application {
  static void Quit();
  static bool quitRequested();
  static void SetQuitHandler(std::function<void()> handler);
  // Forgets the request and the handler (tests).
  static void Reset();
};

}  // namespace app
