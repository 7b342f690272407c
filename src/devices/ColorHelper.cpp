/*
 * Turns hex colour text into engine colours and derives a button's state colours from one base
 * colour. Parsing drops the leading "#", reads two digits per channel and divides by 255; text it
 * cannot read gives the fallback rather than an exception.
 */
#include "devices/ColorHelper.h"

#include <algorithm>
#include <cctype>

#include "telemetry/ErrorManager.h"

namespace player {

namespace {

// One pair of hex digits, white space allowed around the digits, no sign or prefix.
bool ReadPair(const std::string& body, size_t at, int& out) {
  // The offset must not pass the end of the body, or substr throws. HexToColor keeps to this by
  // requiring at least seven characters and reading alpha only from an eight-character body.
  std::string pair = body.substr(at, 2);
  size_t b = 0, e = pair.size();
  while (b < e && std::isspace(static_cast<unsigned char>(pair[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(pair[e - 1]))) --e;
  if (b == e) return false;
  int v = 0;
  for (size_t i = b; i < e; ++i) {
    char ch = pair[i];
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else return false;
    // "7F" gives 7 * 16 + 15 = 127; a pair trimmed to one digit, such as " 7", gives 7.
    v = v * 16 + d;
  }
  out = v;
  return true;
}

}  // namespace

engine::Color ColorHelper::HexToColor(const std::optional<std::string>& text,
                                      const std::optional<engine::Color>& defaultColor) {
  const engine::Color fallback = defaultColor.value_or(engine::Color(0, 0, 0, 1));
  if (!text || text->empty()) return fallback;
  if ((*text)[0] != '#' || text->size() <= 6) {
    telemetry::ErrorManager::Report("Could not parse hex color: " + *text);
    return fallback;
  }
  const std::string body = text->substr(1);
  int r = 0, g = 0, b = 0, a = 255;
  bool ok = ReadPair(body, 0, r) && ReadPair(body, 2, g) && ReadPair(body, 4, b);
  if (ok && body.size() == 8) ok = ReadPair(body, 6, a);
  if (!ok) return fallback;
  return engine::Color(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

engine::Color ColorHelper::SetOpacity(const engine::Color& c, float opacity) {
  return engine::Color(c.r, c.g, c.b, opacity);
}

engine::ColorBlock ColorHelper::GetColorBlockFromColor(const engine::Color& c) {
  const float grey = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
  auto shift = [&](float d) {
    auto ch = [d](float v) { return std::clamp(v + d, 0.0f, 1.0f); };
    return engine::Color(ch(c.r), ch(c.g), ch(c.b), c.a);
  };
  // For (0.2, 0.4, 0.6) the grey is about 0.36, so the colour counts as dark: highlighted becomes
  // (0.24, 0.44, 0.64) and pressed (0.45, 0.65, 0.85). Alpha is not shifted.
  const bool light = grey > 0.5f;
  engine::ColorBlock block;
  block.normalColor = c;
  block.highlightedColor = shift(light ? -0.04f : 0.04f);
  block.pressedColor = shift(light ? -0.25f : 0.25f);
  block.selectedColor = c;
  block.disabledColor = engine::Color(0.9f, 0.9f, 0.9f, 1);
  block.colorMultiplier = 1;
  block.fadeDuration = 0.1f;
  return block;
}

}  // namespace player
