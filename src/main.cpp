// morvel-player: opens the window and runs the frame loop until it is closed.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstdio>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* window = SDL_CreateWindow("morvel-player", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  if (!window) {
    std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  if (!gl) engine::Log::Warning("No OpenGL context: {}", SDL_GetError());

  int code = 0;
  {
    engine::Engine eng;
    bool running = true;
    eng.AddPollHook([&] {
      SDL_Event ev;
      while (SDL_PollEvent(&ev)) {
        if (ev.type == SDL_QUIT) running = false;
        if (ev.type == SDL_WINDOWEVENT) {
          if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) eng.SetFocus(true);
          if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) eng.SetFocus(false);
          if (ev.window.event == SDL_WINDOWEVENT_CLOSE) running = false;
        }
      }
    });
    eng.AddRenderHook([&] {
      if (!gl) return;
      int w = 0, h = 0;
      SDL_GL_GetDrawableSize(window, &w, &h);
      glViewport(0, 0, w, h);
      glClearColor(0.f, 0.f, 0.f, 1.f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      SDL_GL_SwapWindow(window);
    });
    // MORVEL_FRAMES=N ends the loop after N frames (smoke runs).
    long frames = -1;
    if (const char* f = SDL_getenv("MORVEL_FRAMES")) frames = std::strtol(f, nullptr, 10);
    eng.Run([&] { return running && (frames < 0 || frames-- > 0); });
  }
  if (gl) SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return code;
}
