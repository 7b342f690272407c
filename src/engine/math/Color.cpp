/*
 * Converts colours between float channels, bytes, hue-saturation-value and text. Float input is
 * brought into range before it is narrowed to a byte, as an out-of-range conversion would be
 * undefined. The two HSV functions mirror each other, both dividing the hue circle into six
 * sectors, and the stream operators reuse ToString.
 */
#include "engine/math/Color.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <stdexcept>

namespace engine {

namespace {

// NaN is replaced by 0 before clamping. An input of 0.5 scales to 127.5 and becomes 128.
uint8_t ToByte(float f) {
  return static_cast<uint8_t>(Mathf::Round(Mathf::Clamp01(std::isnan(f) ? 0.0f : f) * 255.0f));
}

// Byte interpolation, truncated toward zero like the engine's; out-of-range values saturate.
uint8_t LerpByte(uint8_t x, uint8_t y, float t) {
  // The byte difference is computed as int, so it may be negative: 200 to 100 at 0.25 gives 175.
  float v = x + (y - x) * t;
  // Written as a negated comparison so that NaN also returns 0 and never reaches the cast.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

}  // namespace

float Color::operator[](int i) const {
  switch (i) {
    case 0: return r;
    case 1: return g;
    case 2: return b;
    case 3: return a;
    default: throw std::out_of_range("Invalid Color index");
  }
}

float& Color::operator[](int i) {
  switch (i) {
    case 0: return r;
    case 1: return g;
    case 2: return b;
    case 3: return a;
    default: throw std::out_of_range("Invalid Color index");
  }
}

void Color::RGBToHSV(const Color& rgb, float& h, float& s, float& v) {
  float max = Mathf::Max(rgb.r, Mathf::Max(rgb.g, rgb.b));
  float min = Mathf::Min(rgb.r, Mathf::Min(rgb.g, rgb.b));
  float delta = max - min;
  v = max;
  // Black and greys have no hue, and returning here avoids dividing by zero below.
  if (max <= 0.0f || delta <= 0.0f) {
    h = 0.0f;
    s = 0.0f;
    return;
  }
  s = delta / max;
  float hue;
  // The largest channel picks the hue's centre (red 0, green 2, blue 4) and the other two shift it
  // by up to 1 either way. For (1, 0, 0.5) the result is -0.5, then -0.083 after the division, and
  // wraps to about 0.917.
  if (rgb.r == max)
    hue = (rgb.g - rgb.b) / delta;
  else if (rgb.g == max)
    hue = 2.0f + (rgb.b - rgb.r) / delta;
  else
    hue = 4.0f + (rgb.r - rgb.g) / delta;
  hue /= 6.0f;
  if (hue < 0.0f) hue += 1.0f;
  h = hue;
}

Color Color::HSVToRGB(float h, float s, float v, bool hdr) {
  Color c(v, v, v, 1.0f);
  if (s != 0.0f) {
    // Subtracting the floor wraps negative hues as well: -0.25 becomes 0.75. With h 0.25, s 1 and
    // v 1, h6 is 1.5, so sector 1 with f 0.5 gives (0.5, 1, 0).
    float h6 = (h - std::floor(h)) * 6.0f;
    int sector = static_cast<int>(std::floor(h6));
    float f = h6 - sector;
    float p = v * (1.0f - s);
    float q = v * (1.0f - s * f);
    float t = v * (1.0f - s * (1.0f - f));
    // A tiny negative hue can round up to exactly 1 when wrapped, making the sector 6; the modulo
    // sends it back to red.
    switch (sector % 6) {
      case 0: c = {v, t, p, 1.0f}; break;
      case 1: c = {q, v, p, 1.0f}; break;
      case 2: c = {p, v, t, 1.0f}; break;
      case 3: c = {p, q, v, 1.0f}; break;
      case 4: c = {t, p, v, 1.0f}; break;
      default: c = {v, p, q, 1.0f}; break;
    }
  }
  if (!hdr) {
    c.r = Mathf::Clamp01(c.r);
    c.g = Mathf::Clamp01(c.g);
    c.b = Mathf::Clamp01(c.b);
  }
  return c;
}

std::string Color::ToString() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "RGBA(%.3f, %.3f, %.3f, %.3f)", r, g, b, a);
  return buf;
}

std::ostream& operator<<(std::ostream& os, const Color& c) { return os << c.ToString(); }

Color32::Color32(const Color& c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}

Color32 Color32::LerpUnclamped(const Color32& x, const Color32& y, float t) {
  return {LerpByte(x.r, y.r, t), LerpByte(x.g, y.g, t), LerpByte(x.b, y.b, t),
          LerpByte(x.a, y.a, t)};
}

Color32 Color32::Lerp(const Color32& x, const Color32& y, float t) {
  // Clamping t keeps the result between the two colours; LerpUnclamped may go past them and
  // saturates at 0 or 255.
  return LerpUnclamped(x, y, Mathf::Clamp01(t));
}

std::string Color32::ToString() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "RGBA(%d, %d, %d, %d)", r, g, b, a);
  return buf;
}

std::ostream& operator<<(std::ostream& os, const Color32& c) { return os << c.ToString(); }

}  // namespace engine
