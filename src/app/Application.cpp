/*
 * Keeps the quit request as a flag beside an optional handler; Quit sets the flag before calling
 * the handler, which therefore already sees quitRequested return true.
 */
#include "app/Application.h"

#include "engine/core/Log.h"

namespace app {

namespace {
bool g_quit = false;
std::function<void()>& Handler() {
  static std::function<void()> handler;
  return handler;
}
}  // namespace

void Application::Quit() {
  engine::Log::Info("Quit requested");
  g_quit = true;
  if (Handler()) Handler()();
}

bool Application::quitRequested() { return g_quit; }

void Application::SetQuitHandler(std::function<void()> handler) { Handler() = std::move(handler); }

void Application::Reset() {
  g_quit = false;
  Handler() = nullptr;
}

}  // namespace app
