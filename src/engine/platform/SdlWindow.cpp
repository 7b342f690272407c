/*
 * Creates and owns an SDL window and its OpenGL context, and passes event handling to the pump
 * member. The constructor goes from subsystem to window to context, and the destructor undoes
 * these in reverse.
 */
#include "engine/platform/SdlWindow.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "engine/render/Screen.h"

namespace engine {

SdlWindow::SdlWindow(const SdlWindowOptions& o) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw GlException(std::string("SDL video start failed: ") + SDL_GetError());
  // SDL reads these attributes when it creates the window and context, so they must be set first.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  // No high-DPI drawable: mouse coordinates and drawable pixels stay the same units.
  Uint32 flags = SDL_WINDOW_OPENGL;
  flags |= o.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
  window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
  if (!window_) {
    // Copy the message before cleaning up, since later SDL calls can overwrite it. The destructor
    // does not run when a constructor throws, so each failure branch releases what was made so
    // far.
    std::string err = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw GlException("SDL window creation failed: " + err);
  }
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    std::string err = SDL_GetError();
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw GlException("OpenGL 3.3 core context creation failed: " + err);
  }
  SDL_GL_MakeCurrent(window_, context_);
  pump_.set_window(window_);
  // The swap interval applies to the current context, so this must follow SDL_GL_MakeCurrent.
  SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
  vsync_ = o.vsync;
  int w = 0, h = 0;
  drawableSize(w, h);
  Screen::SetSize(w, h);
}

SdlWindow::~SdlWindow() {
  // The pump member is destroyed after this body, so unhook it before the window it points to goes
  // away.
  Detach();
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlWindow::MakeCurrent() { SDL_GL_MakeCurrent(window_, context_); }

void SdlWindow::drawableSize(int& w, int& h) const {
  SDL_GL_GetDrawableSize(window_, &w, &h);
  if (w <= 0 || h <= 0) SDL_GetWindowSize(window_, &w, &h);
}

void SdlWindow::SetVsync(bool on) {
  // vsync_ holds the setting last asked for, not what the driver granted.
  if (vsync_ == on) return;
  vsync_ = on;
  SDL_GL_SetSwapInterval(on ? 1 : 0);
}

void SdlWindow::Swap() { SDL_GL_SwapWindow(window_); }

std::string SdlWindow::glVersion() const {
  // glGetString returns null when no context is current, and a std::string must not be built from
  // null.
  auto* s = glGetString(GL_VERSION);
  return s ? reinterpret_cast<const char*>(s) : "";
}

std::string SdlWindow::glRenderer() const {
  auto* s = glGetString(GL_RENDERER);
  return s ? reinterpret_cast<const char*>(s) : "";
}

}  // namespace engine
