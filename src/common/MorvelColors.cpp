/*
 * Derives button colours from one colour: its alpha is replaced for the normal state and kept for
 * the other three, while the remaining block members stay at their defaults.
 */
#include "common/MorvelColors.h"

namespace app {

engine::Color MorvelColors::GetButtonNormalColorFromColor(const engine::Color& c) {
  return engine::Color(c.r, c.g, c.b, 0.6666667f);
}

engine::ColorBlock MorvelColors::GetButtonColorBlockFromColor(const engine::Color& c) {
  engine::ColorBlock block = engine::ColorBlock::defaultColorBlock();
  block.normalColor = GetButtonNormalColorFromColor(c);
  block.highlightedColor = c;
  block.pressedColor = c;
  block.selectedColor = c;
  return block;
}

}  // namespace app
