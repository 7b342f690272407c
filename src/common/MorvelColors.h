#pragma once
// The application's brand colours and the button colour blocks derived from a colour.
#include "engine/math/Color.h"
#include "engine/ui/Selectable.h"

namespace app {

struct MorvelColors {
  static constexpr engine::Color Red{0.99f, 0.165f, 0.26f, 1.0f};
  static constexpr engine::Color Grey{0.14f, 0.165f, 0.175f, 1.0f};
  // The application's accent ("#26D8C6").
  static constexpr engine::Color Green{38 / 255.0f, 216 / 255.0f, 198 / 255.0f, 1.0f};

  // c with two thirds opacity.
  static engine::Color GetButtonNormalColorFromColor(const engine::Color& c);
  // The default block with normal from GetButtonNormalColorFromColor and highlighted, pressed and
  // selected c.
  static engine::ColorBlock GetButtonColorBlockFromColor(const engine::Color& c);
};

}  // namespace app
