// Keep-the-screen-awake through SDL's screensaver switch (needs SDL's video, offscreen here).
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/platform/ScreenSleep.h"

namespace {

TEST(ScreenSleepTest, KeepAwakeTogglesSdlsScreensaver) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  engine::SdlScreenSleep sleep;
  sleep.SetKeepAwake(true);
  EXPECT_TRUE(sleep.keepAwake());
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  sleep.SetKeepAwake(false);
  EXPECT_FALSE(sleep.keepAwake());
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
