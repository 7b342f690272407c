/*
 * Checks colour arithmetic, byte and HSV conversion, HTML colour text and rectangle geometry
 * against values worked out by hand. Most tests are tables of inputs and expected results, with
 * the input put into the failure message. Float colours are the common form: they convert to
 * Color32 for exact byte comparison, and back again with a small tolerance. The rectangle tests
 * stand apart and use none of the colour code.
 */
#include "engine/math/Color.h"

#include <gtest/gtest.h>

#include "engine/math/ColorUtility.h"
#include "engine/math/Rect.h"

namespace engine {
namespace {

// Compares channel by channel, so a failure names the one that differs.
void ExpectColorNear(const Color& a, const Color& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.r, b.r, tol);
  EXPECT_NEAR(a.g, b.g, tol);
  EXPECT_NEAR(a.b, b.b, tol);
  EXPECT_NEAR(a.a, b.a, tol);
}

TEST(Color, ConstantsAndArithmetic) {
  EXPECT_EQ(Color::clear(), Color(0, 0, 0, 0));
  EXPECT_EQ(Color::gray(), Color(0.5f, 0.5f, 0.5f, 1));
  // The yellow constant is a slightly warm one, not the pure 255, 255, 0 that the HTML name
  // "yellow" gives further down.
  EXPECT_EQ(Color32(Color::yellow()), Color32(255, 235, 4, 255));
  EXPECT_EQ(Color::magenta(), Color(1, 0, 1));
  // Scaling by a number also scales alpha, which defaults to 1 and so becomes 0.5.
  EXPECT_EQ(Color(1, 0.5f, 0) * 0.5f, Color(0.5f, 0.25f, 0, 0.5f));
  EXPECT_EQ(Color(1, 0.5f, 0, 1) * Color(0.5f, 0.5f, 1, 0.5f), Color(0.5f, 0.25f, 0, 0.5f));
  EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 0.25f), Color(0.25f, 0.25f, 0.25f, 1));
  // The factor is clamped to the range 0 to 1, so 3 gives the end colour and not an overbright
  // one.
  EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 3), Color::white());
  EXPECT_NEAR(Color::red().grayscale(), 0.299f, 1e-6f);
  EXPECT_NEAR(Color(0.2f, 0.4f, 0.6f).grayscale(), 0.299f * 0.2f + 0.587f * 0.4f + 0.114f * 0.6f,
              1e-6f);
  // Equality is tolerant: the blue channels differ by 0.000004 and still count as equal.
  EXPECT_TRUE(Color(0.1f, 0.2f, 0.3f, 0.4f) == Color(0.1f, 0.2f, 0.300004f, 0.4f));
}

TEST(Color, BytesRoundHalfToEvenAndClamp) {
  struct Case {
    Color in;
    Color32 out;
  };
  const Case cases[] = {
      {{0.5f, 0.502f, 1.0f, 0.0f}, {128, 128, 255, 0}},  // 127.5 -> 128 (even)
      {{1.5f, -0.2f, 0.25f, 1.0f}, {255, 0, 64, 255}},   // clamped; 63.75 -> 64
      {{0.75f, 0.125f, 0.0f, 1.0f}, {191, 32, 0, 255}},  // 191.25 -> 191, 31.875 -> 32
  };
  for (const auto& c : cases) EXPECT_EQ(Color32(c.in), c.out) << c.in;
  ExpectColorNear(Color32(255, 128, 0, 51), Color(1, 128 / 255.0f, 0, 0.2f));
  // Byte interpolation truncates where conversion from float rounds: halfway from 0 to 255 is
  // 127.5 and gives 127, not 128.
  EXPECT_EQ(Color32::Lerp(Color32(0, 100, 200, 255), Color32(255, 0, 100, 255), 0.5f),
            Color32(127, 50, 150, 255));
}

// Hue is a fraction of a full turn, so orange at 30 degrees is 1/12. Saturation is (max - min) /
// max: for 0.5, 0.25, 0.25 that is 0.5. Grey has no hue and reports 0.
TEST(Color, HsvConversions) {
  struct Case {
    Color rgb;
    float h, s, v;
  };
  const Case cases[] = {
      {Color::red(), 0, 1, 1},
      {Color::green(), 1.0f / 3, 1, 1},
      {Color::blue(), 2.0f / 3, 1, 1},
      {Color::magenta(), 5.0f / 6, 1, 1},
      {Color(0.5f, 0.5f, 0.5f), 0, 0, 0.5f},
      {Color(0.5f, 0.25f, 0.25f), 0, 0.5f, 0.5f},
      {Color(1, 0.5f, 0), 1.0f / 12, 1, 1},
  };
  for (const auto& c : cases) {
    float h, s, v;
    Color::RGBToHSV(c.rgb, h, s, v);
    EXPECT_NEAR(h, c.h, 1e-5f) << c.rgb;
    EXPECT_NEAR(s, c.s, 1e-5f) << c.rgb;
    EXPECT_NEAR(v, c.v, 1e-5f) << c.rgb;
    ExpectColorNear(Color::HSVToRGB(c.h, c.s, c.v), Color(c.rgb.r, c.rgb.g, c.rgb.b, 1));
  }
  ExpectColorNear(Color::HSVToRGB(1.0f, 1, 1), Color::red());  // hue wraps
  // The last argument allows values above 1. With value 2 and saturation 0.5 the channels are 2,
  // 1, 1; without it each is cut to 1 and the result is white.
  ExpectColorNear(Color::HSVToRGB(0, 0.5f, 2, true), Color(2, 1, 1, 1));
  ExpectColorNear(Color::HSVToRGB(0, 0.5f, 2, false), Color(1, 1, 1, 1));
}

TEST(ColorUtility, ParsesHtmlColours) {
  struct Case {
    const char* text;
    bool ok;
    Color32 expected;
  };
  // Three and four digit forms double each digit, so "#F80" is FF 88 00, or 255, 136, 0. Lengths
  // other than 3, 4, 6 or 8 digits fail, as does a missing "#". Names ignore case, and "grey" is
  // known while "gray" is not.
  const Case cases[] = {
      {"#FF8000", true, {255, 128, 0, 255}},
      {"#ff800080", true, {255, 128, 0, 128}},
      {"#F80", true, {255, 136, 0, 255}},
      {"#f808", true, {255, 136, 0, 136}},
      {"red", true, {255, 0, 0, 255}},
      {"Yellow", true, {255, 255, 0, 255}},
      {"darkblue", true, {0, 0, 160, 255}},
      {"grey", true, {128, 128, 128, 255}},
      {"#12345", false, {}},
      {"#1234567", false, {}},
      {"#GG0000", false, {}},
      {"FF0000", false, {}},
      {"#", false, {}},
      {"", false, {}},
      {"gray", false, {}},
  };
  for (const auto& c : cases) {
    // An unusual starting colour, so that any write during a failed parse shows up.
    Color out(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(ColorUtility::TryParseHtmlString(c.text, out), c.ok) << c.text;
    if (c.ok)
      EXPECT_EQ(Color32(out), c.expected) << c.text;
    else
      EXPECT_EQ(out, Color(0.1f, 0.2f, 0.3f, 0.4f)) << c.text << " must leave the colour alone";
  }
  // 0.5 becomes byte 128, or 80 in hex, by the same rounding as the Color32 conversion.
  EXPECT_EQ(ColorUtility::ToHtmlStringRGB(Color(1, 0.5f, 0)), "FF8000");
  EXPECT_EQ(ColorUtility::ToHtmlStringRGBA(Color(0, 1, 0.2f, 0.5f)), "00FF3380");
}

TEST(Rect, EdgesCentreAndContainment) {
  Rect r(10, 20, 30, 40);
  EXPECT_EQ(r.xMax(), 40.0f);
  EXPECT_EQ(r.yMax(), 60.0f);
  EXPECT_EQ(r.center(), Vector2(25, 40));
  EXPECT_TRUE(r.Contains(Vector2(10, 20)));   // minimum edges inside
  EXPECT_FALSE(r.Contains(Vector2(40, 30)));  // maximum edges outside
  // The z of a Vector3 is ignored, so 100 does not matter.
  EXPECT_TRUE(r.Contains(Vector3(39.9f, 59.9f, 100)));
  // Moving the left edge from 10 to 0 keeps the right edge at 40, so the width grows from 30 to
  // 40.
  r.set_xMin(0);  // keeps xMax
  EXPECT_EQ(r.width, 40.0f);
  EXPECT_EQ(r.xMax(), 40.0f);
  // Here the lower edge stays at 20 and the height becomes 30 - 20.
  r.set_yMax(30);
  EXPECT_EQ(r.height, 10.0f);
  // Moving the centre keeps the size of 40 by 10, which puts the corner at -20, -5.
  r.set_center(Vector2(0, 0));
  EXPECT_EQ(r, Rect(-20, -5, 40, 10));
  EXPECT_EQ(Rect::MinMaxRect(1, 2, 4, 6), Rect(1, 2, 3, 4));
  // Negative sizes make this cover 5 to 10 on both axes. A point inside counts only when the
  // second argument allows inverted rectangles.
  Rect inverted(10, 10, -5, -5);
  EXPECT_FALSE(inverted.Contains(Vector2(7, 7)));
  EXPECT_TRUE(inverted.Contains(Vector2(7, 7), true));
  EXPECT_TRUE(Rect(0, 0, 2, 2).Overlaps(Rect(1, 1, 2, 2)));
  EXPECT_FALSE(Rect(0, 0, 2, 2).Overlaps(Rect(2, 0, 2, 2)));  // touching only
}

}  // namespace
}  // namespace engine
