/*
 * Draws small square icons from per-pixel tests: Draw asks a mark function about each pixel and
 * paints it in ink or background. The public functions keep their sprite in a function-local
 * static, so the first call draws it and later calls return the same object, and a change made to
 * it shows wherever it is used. The tests read with y growing upwards.
 */
#include "editor/panel/PanelSprites.h"

#include <functional>

#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"

namespace editor::PanelSprites {

namespace {

// The marks below are written in absolute pixel coordinates for this size, so another value would
// shift or crop them, not scale them.
constexpr int kSize = 32;

// A square of background colour with a mark drawn where mark(x, y) holds.
std::shared_ptr<engine::Sprite> Draw(const char* name, engine::Color background, engine::Color ink,
                                     const std::function<bool(int, int)>& mark) {
  auto texture = std::make_shared<engine::Texture2D>(kSize, kSize, false);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) texture->SetPixel(x, y, mark(x, y) ? ink : background);
  texture->Apply(false);
  texture->name = name;
  auto sprite = engine::Sprite::Create(texture, engine::Rect(0, 0, kSize, kSize), {0.5f, 0.5f});
  sprite->name = name;
  return sprite;
}

int Abs(int v) { return v < 0 ? -v : v; }

}  // namespace

// The slope is y < 18 - |x - 14|: it fills y 0 to 17 at x = 14 and 0 to 11 at x = 20. The sun is
// the 5 by 5 square around (24, 24).
std::shared_ptr<engine::Sprite> DefaultPicture() {
  // A mountain under a sun.
  static auto sprite = Draw("DefaultPictureThumbnail", {0.30f, 0.36f, 0.45f, 1}, {0.80f, 0.84f, 0.90f, 1},
                            [](int x, int y) { return y < 18 - Abs(x - 14) || (Abs(x - 24) < 3 && Abs(y - 24) < 3); });
  return sprite;
}

// The half-height shrinks by one every second column through integer division: at x = 11 it is 6
// (y 10 to 22), and at x = 22 it is 1, which leaves a blunt tip of 3 pixels.
std::shared_ptr<engine::Sprite> DefaultVideo() {
  // A play triangle.
  static auto sprite = Draw("DefaultVideoThumbnail", {0.33f, 0.27f, 0.45f, 1}, {0.88f, 0.84f, 0.95f, 1},
                            [](int x, int y) { return x >= 11 && x <= 22 && Abs(y - 16) <= (22 - x) / 2 + 1; });
  return sprite;
}

std::shared_ptr<engine::Sprite> DefaultObject3D() {
  // A cube's outline.
  static auto sprite = Draw("DefaultObject3DThumbnail", {0.25f, 0.40f, 0.33f, 1}, {0.85f, 0.93f, 0.87f, 1},
                            [](int x, int y) {
                              // Keeps the edges and the diagonal within the square from 9 to 23;
                              // without it the lines would run on to the picture's borders.
                              const bool inside = x >= 9 && x <= 23 && y >= 9 && y <= 23;
                              return inside && (x == 9 || x == 23 || y == 9 || y == 23 || x == y);
                            });
  return sprite;
}

// x + y = 31 is the mirror of x = y in a 32 pixel square: at x = 10 the strokes cover y 9 to 11
// and y 20 to 22.
std::shared_ptr<engine::Sprite> NoMedia() {
  // A crossed square.
  static auto sprite = Draw("NoMediaThumbnail", {0.22f, 0.22f, 0.25f, 1}, {0.65f, 0.65f, 0.70f, 1},
                            [](int x, int y) { return (x > 6 && x < 26) && (Abs(x - y) < 2 || Abs(x + y - 31) < 2); });
  return sprite;
}

// Each bar is 3 pixels thick (15 to 17) and 19 long (7 to 25).
std::shared_ptr<engine::Sprite> AddScene() {
  // A plus.
  static auto sprite = Draw("AddSceneImage", {0.16f, 0.36f, 0.56f, 1}, {0.95f, 0.96f, 0.97f, 1},
                            [](int x, int y) { return (Abs(x - 16) < 2 && Abs(y - 16) < 10) || (Abs(y - 16) < 2 && Abs(x - 16) < 10); });
  return sprite;
}

// The same horizontal bar as in the plus, so the two pictures match in size.
std::shared_ptr<engine::Sprite> RemoveMedia() {
  // A minus.
  static auto sprite = Draw("RemoveMediaImage", {0.50f, 0.20f, 0.22f, 1}, {0.95f, 0.96f, 0.97f, 1},
                            [](int x, int y) { return Abs(y - 16) < 2 && Abs(x - 16) < 10; });
  return sprite;
}

}  // namespace editor::PanelSprites
