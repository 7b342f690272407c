#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // Headless unless a test opts into a window; no sound card on CI machines.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
