#pragma once
// HTML colour texts: "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" (hex digits in either case; alpha
// FF when absent) or one of the names red, cyan, blue, darkblue, lightblue, purple, yellow, lime,
// fuchsia, white, silver, grey, black, orange, brown, maroon, green, olive, navy, teal, aqua,
// magenta (any case).
#include <string>
#include <string_view>

#include "engine/math/Color.h"

namespace engine::ColorUtility {

// True and the colour on success; on failure returns false and leaves color unchanged.
bool TryParseHtmlString(std::string_view text, Color& color);
// "RRGGBB" / "RRGGBBAA", upper case, without "#".
std::string ToHtmlStringRGB(const Color& color);
std::string ToHtmlStringRGBA(const Color& color);

}  // namespace engine::ColorUtility
