/*
 * Turns HTML colour text into a Color and back. Parsing takes one of two paths by the first
 * character: without "#" the whole text is looked up in a fixed name table, with it the hex digits
 * are decoded, and color is written only once the text has proved valid. Formatting goes through
 * Color32, so it prints 8-bit channels.
 */
#include "engine/math/ColorUtility.h"

#include <cstdio>

namespace engine::ColorUtility {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct NamedColor {
  const char* name;
  Color32 value;
};

// Some names share a value (cyan and aqua, fuchsia and magenta), so a colour can't be mapped back
// to a single name.
constexpr NamedColor kNames[] = {
    {"red", {255, 0, 0, 255}},           {"cyan", {0, 255, 255, 255}},
    {"blue", {0, 0, 255, 255}},          {"darkblue", {0, 0, 160, 255}},
    {"lightblue", {173, 216, 230, 255}}, {"purple", {128, 0, 128, 255}},
    {"yellow", {255, 255, 0, 255}},      {"lime", {0, 255, 0, 255}},
    {"fuchsia", {255, 0, 255, 255}},     {"white", {255, 255, 255, 255}},
    {"silver", {192, 192, 192, 255}},    {"grey", {128, 128, 128, 255}},
    {"black", {0, 0, 0, 255}},           {"orange", {255, 165, 0, 255}},
    {"brown", {165, 42, 42, 255}},       {"maroon", {128, 0, 0, 255}},
    {"green", {0, 128, 0, 255}},         {"olive", {128, 128, 0, 255}},
    {"navy", {0, 0, 128, 255}},          {"teal", {0, 128, 128, 255}},
    {"aqua", {0, 255, 255, 255}},        {"magenta", {255, 0, 255, 255}},
};

// Folds A-Z only, independent of the locale; other bytes must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool TryParseHtmlString(std::string_view text, Color& color) {
  if (text.empty()) return false;
  if (text[0] != '#') {
    for (const auto& n : kNames)
      if (EqualsIgnoreCase(text, n.name)) {
        color = n.value;
        return true;
      }
    return false;
  }
  std::string_view digits = text.substr(1);
  int v[8] = {};
  // Stops at eight digits to stay inside v; a longer text still fails in the switch, which tests
  // the full length.
  for (size_t i = 0; i < digits.size() && i < 8; ++i)
    if ((v[i] = HexDigit(digits[i])) < 0) return false;
  uint8_t c[4] = {0, 0, 0, 255};
  switch (digits.size()) {
    case 3:
    case 4:
      // A short digit stands for itself doubled: A is 10, and 10 * 17 = 170 = 0xAA.
      for (size_t i = 0; i < digits.size(); ++i) c[i] = static_cast<uint8_t>(v[i] * 17);
      break;
    case 6:
    case 8:
      for (size_t i = 0; i < digits.size() / 2; ++i)
        c[i] = static_cast<uint8_t>(v[2 * i] * 16 + v[2 * i + 1]);
      break;
    default: return false;
  }
  color = Color32(c[0], c[1], c[2], c[3]);
  return true;
}

std::string ToHtmlStringRGB(const Color& color) {
  Color32 c(color);
  char buf[8];
  // Six digits and the terminator take 7 bytes, so buf holds them.
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", c.r, c.g, c.b);
  return buf;
}

std::string ToHtmlStringRGBA(const Color& color) {
  Color32 c(color);
  char buf[10];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
  return buf;
}

}  // namespace engine::ColorUtility
