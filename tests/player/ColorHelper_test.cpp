// Document colours, tag button colour blocks and picture material colour edits.
#include <gtest/gtest.h>

#include <optional>

#include "devices/ColorHelper.h"
#include "devices/MaterialHelper.h"
#include "engine/core/Log.h"

using player::ColorHelper;
using player::MaterialHelper;

namespace {

// Checks hex colour parsing, the button tints derived from one colour, and colour edits on picture
// materials. The first two tests walk tables of inputs and wanted results; the material test is a
// sequence, where each edit starts from what the last one left. Results go through one helper that
// compares the four channels separately within 0.001, so float rounding passes while a difference
// of one byte step, about 0.0039, fails.
void ExpectNear(const engine::Color& got, const engine::Color& want, const std::string& what) {
  EXPECT_NEAR(got.r, want.r, 1e-3f) << what;
  EXPECT_NEAR(got.g, want.g, 1e-3f) << what;
  EXPECT_NEAR(got.b, want.b, 1e-3f) << what;
  EXPECT_NEAR(got.a, want.a, 1e-3f) << what;
}

struct HexCase {
  std::optional<std::string> text;
  std::optional<engine::Color> fallback;
  engine::Color want;
  // Checked for equality, so an unexpected message fails a case just as a missing one does.
  // Unreadable digits such as "#GG0000" fall back silently, while a text without the # or with too
  // few digits is reported.
  bool reported;
};

}  // namespace

TEST(ColorHelperTest, HexToColorCases) {
  // Hex 80 is 128, and 128 / 255 is about 0.502; writing 0.5 here would miss by 0.002, more than
  // the tolerance.
  const engine::Color orange{1, 128 / 255.0f, 0, 1};
  const engine::Color blue{0, 0, 1, 1};
  const HexCase cases[] = {
      {"#FF8000", std::nullopt, orange, false},
      {"#ff8000", std::nullopt, orange, false},
      {"#FF800080", std::nullopt, {1, 128 / 255.0f, 0, 128 / 255.0f}, false},
      {"#FF8000A", std::nullopt, orange, false},     // seven digits: alpha ignored
      {"#FF800080FF", std::nullopt, orange, false},  // ten digits: opaque from the first six
      {"# F 8000", std::nullopt, {15 / 255.0f, 8 / 255.0f, 0, 1}, false},  // pairs " F", " 8", "00"
      {"FF8000", blue, blue, true},
      {"#FFF", blue, blue, true},
      {"#FFFFF", std::nullopt, engine::Color(0, 0, 0, 1), true},
      {"#GG0000", blue, blue, false},
      {"#+F0000", blue, blue, false},
      {"#FF8000GG", blue, blue, false},  // alpha pair that does not read
      {"", blue, blue, false},
      {std::nullopt, std::nullopt, engine::Color(0, 0, 0, 1), false},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case, in place before the parse, keeps one case's message from
    // counting for the next.
    engine::Log::Capture log;
    const std::string what = c.text.value_or("<null>");
    ExpectNear(ColorHelper::HexToColor(c.text, c.fallback), c.want, what);
    EXPECT_EQ(log.Contains("Could not parse hex color: " + c.text.value_or("")), c.reported) << what;
  }
}

TEST(ColorHelperTest, ColorBlockShiftsAwayFromTheGreyLevel) {
  struct Case {
    engine::Color in, highlighted, pressed;
  };
  // Highlight moves each colour channel by 0.04 and press by 0.25, all in the same direction, with
  // alpha kept. The direction does not follow the plain average: the last case averages 0.6 yet
  // gets lighter, since green weighs most in a grey level (0.299 * 0.9 + 0.114 * 0.9 is about
  // 0.37).
  const Case cases[] = {
      {{1, 1, 1, 1}, {0.96f, 0.96f, 0.96f, 1}, {0.75f, 0.75f, 0.75f, 1}},
      {{0, 0, 0, 0.5f}, {0.04f, 0.04f, 0.04f, 0.5f}, {0.25f, 0.25f, 0.25f, 0.5f}},
      {{0.5f, 0.5f, 0.5f, 1}, {0.54f, 0.54f, 0.54f, 1}, {0.75f, 0.75f, 0.75f, 1}},  // exactly 0.5: lighter
      {{1, 1, 0.1f, 1}, {0.96f, 0.96f, 0.06f, 1}, {0.75f, 0.75f, 0, 1}},            // clamped at 0
      {{0.9f, 0, 0.9f, 0.3f}, {0.94f, 0.04f, 0.94f, 0.3f}, {1, 0.25f, 1, 0.3f}},      // clamped at 1
  };
  for (const auto& c : cases) {
    auto block = ColorHelper::GetColorBlockFromColor(c.in);
    ExpectNear(block.normalColor, c.in, "normal");
    ExpectNear(block.selectedColor, c.in, "selected");
    ExpectNear(block.highlightedColor, c.highlighted, "highlighted");
    ExpectNear(block.pressedColor, c.pressed, "pressed");
    // The disabled tint is the same for every input, alpha included: an input alpha of 0.3 still
    // gives 1 here.
    ExpectNear(block.disabledColor, {0.9f, 0.9f, 0.9f, 1}, "disabled");
    EXPECT_FLOAT_EQ(block.colorMultiplier, 1);
    EXPECT_FLOAT_EQ(block.fadeDuration, 0.1f);
  }
  ExpectNear(ColorHelper::SetOpacity({0.2f, 0.4f, 0.6f, 1}, 0.3f), {0.2f, 0.4f, 0.6f, 0.3f}, "opacity");
}

TEST(MaterialHelperTest, PictureMaterialsAreDistinctOnOneShaderAndColourEditsKeepTheirChannel) {
  auto a = MaterialHelper::Picture2DMaterial();
  auto b = MaterialHelper::Picture2DMaterial();
  ASSERT_TRUE(a && b);
  // Sharing the shader is fine, but a shared material would let an edit on one picture recolour
  // another.
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->shader(), b->shader());
  EXPECT_NE(MaterialHelper::WhiteEmptyFrameMaterial()->shader(), a->shader());

  // Differs from the next write in all four channels, so a channel that the second call failed to
  // overwrite would show.
  MaterialHelper::SetColorRGBA(*a, {0.1f, 0.1f, 0.1f, 0.3f});
  MaterialHelper::SetColorRGBA(*a, {1, 0, 0, 0.8f});
  ExpectNear(MaterialHelper::GetColor(*a), {1, 0, 0, 0.8f}, "rgba");
  // The alpha passed here, 0.1, differs from the stored 0.8, so the check can tell which of the
  // two survived.
  MaterialHelper::SetColorRGB(*a, {0, 1, 0, 0.1f});
  ExpectNear(MaterialHelper::GetColor(*a), {0, 1, 0, 0.8f}, "rgb keeps alpha");
  MaterialHelper::SetOpacity(*a, 0.25f);
  ExpectNear(MaterialHelper::GetColor(*a), {0, 1, 0, 0.25f}, "opacity keeps hue");
}
