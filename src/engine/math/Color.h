#pragma once
// Colours: Color is RGBA floats in 0..1 (values above 1 are allowed for HDR), Color32 is RGBA
// bytes. == on Color is approximate (like Vector4). Color32 -> Color is implicit (lossless);
// Color -> Color32 clamps, scales by 255 and rounds half to even.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "engine/math/Mathf.h"
#include "engine/math/Vector4.h"

namespace engine {

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  explicit constexpr Color(const Vector4& v) : r(v.x), g(v.y), b(v.z), a(v.w) {}
  explicit constexpr operator Vector4() const { return {r, g, b, a}; }

  static constexpr Color white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
  static constexpr Color black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
  static constexpr Color red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
  static constexpr Color green() { return {0.0f, 1.0f, 0.0f, 1.0f}; }
  static constexpr Color blue() { return {0.0f, 0.0f, 1.0f, 1.0f}; }
  static constexpr Color clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
  static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1.0f}; }
  static constexpr Color grey() { return gray(); }
  // A warmer yellow than (1, 1, 0): (1, 235/255, 4/255).
  static constexpr Color yellow() { return {1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f}; }
  static constexpr Color cyan() { return {0.0f, 1.0f, 1.0f, 1.0f}; }
  static constexpr Color magenta() { return {1.0f, 0.0f, 1.0f, 1.0f}; }

  // Throws std::out_of_range for an index outside 0..3.
  float operator[](int i) const;
  float& operator[](int i);

  // Luma 0.299 r + 0.587 g + 0.114 b.
  float grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
  float maxColorComponent() const { return Mathf::Max(Mathf::Max(r, g), b); }

  static Color LerpUnclamped(const Color& x, const Color& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
  }
  static Color Lerp(const Color& x, const Color& y, float t) {
    return LerpUnclamped(x, y, Mathf::Clamp01(t));
  }

  // Hue, saturation and value, each 0..1 (hue 0 = red, 1/3 = green, 2/3 = blue).
  static void RGBToHSV(const Color& rgb, float& h, float& s, float& v);
  // Opaque colour from hue (wrapped into 0..1), saturation and value; without hdr the result
  // is clamped to 0..1.
  static Color HSVToRGB(float h, float s, float v, bool hdr = true);

  // "RGBA(r, g, b, a)" with three decimals.
  std::string ToString() const;
};

constexpr Color operator+(const Color& x, const Color& y) {
  return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}
constexpr Color operator-(const Color& x, const Color& y) {
  return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
}
// Component-wise (tinting).
constexpr Color operator*(const Color& x, const Color& y) {
  return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
}
constexpr Color operator*(const Color& x, float d) { return {x.r * d, x.g * d, x.b * d, x.a * d}; }
constexpr Color operator*(float d, const Color& x) { return {x.r * d, x.g * d, x.b * d, x.a * d}; }
constexpr Color operator/(const Color& x, float d) { return {x.r / d, x.g / d, x.b / d, x.a / d}; }
inline bool operator==(const Color& x, const Color& y) { return Vector4(x) == Vector4(y); }
inline bool operator!=(const Color& x, const Color& y) { return !(x == y); }

std::ostream& operator<<(std::ostream& os, const Color& c);

struct Color32 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;

  constexpr Color32() = default;
  constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
  explicit Color32(const Color& c);
  constexpr operator Color() const {  // NOLINT: lossless
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }

  static Color32 Lerp(const Color32& x, const Color32& y, float t);
  static Color32 LerpUnclamped(const Color32& x, const Color32& y, float t);

  // "RGBA(r, g, b, a)".
  std::string ToString() const;
};

constexpr bool operator==(const Color32& x, const Color32& y) {
  return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}
constexpr bool operator!=(const Color32& x, const Color32& y) { return !(x == y); }

std::ostream& operator<<(std::ostream& os, const Color32& c);

}  // namespace engine
