#pragma once
// Colours of the experience document ("#RRGGBB" or "#RRGGBBAA") and the colour blocks of tag
// buttons. Stateless.
#include <optional>
#include <string>

#include "engine/math/Color.h"
#include "engine/ui/Selectable.h"

namespace player {

struct ColorHelper {
  // The parsed colour, or defaultColor (opaque black when absent). A text without "#" or shorter
  // than "#" plus six digits is reported; one whose digits do not read falls back silently.
  // Alpha is read only from an eight-digit body; other lengths use the first six, opaque.
  static engine::Color HexToColor(const std::optional<std::string>& text,
                                  const std::optional<engine::Color>& defaultColor = std::nullopt);
  static engine::Color SetOpacity(const engine::Color& c, float opacity);
  // Light colours (Rec. 601 grey above 0.5) darken when highlighted and pressed, others lighten.
  static engine::ColorBlock GetColorBlockFromColor(const engine::Color& c);
};

}  // namespace player
