// The launch step's cursor colour: the style's cursor colour, else its bubble icon's outer
// colour, else opaque black.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model/Experience.h"
#include "player/ExperienceScript.h"

namespace {

// Builds an experience for each case, asks the player for its cursor colour and compares the
// channels. The first case sets both sources to different colours, which proves their order; the
// others take the preferred source away, then both.
TEST(CursorColor, TheStylesCursorElseItsBubbleIconElseOpaqueBlack) {
  struct Case {
    std::optional<std::string> cursor, iconOuter;
    engine::Color expected;
  };
  const Case cases[] = {
      {"#ff0000", "#00ff00", engine::Color(1, 0, 0, 1)},
      {std::nullopt, "#00ff00", engine::Color(0, 1, 0, 1)},
      {"", "#0000ff", engine::Color(0, 0, 1, 1)},
      {std::nullopt, std::nullopt, engine::Color(0, 0, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor.value_or("(none)") + " / " + c.iconOuter.value_or("(none)"));
    model::Experience e;
    e.Style = model::ExperienceStyle{};
    // Without a value the whole sub-style stays unset, so those cases cover a missing cursor or
    // bubble style and not just a missing colour inside one.
    if (c.cursor) e.Style->Cursor = model::CursorStyle{c.cursor};
    if (c.iconOuter) {
      model::IconStyle icon;
      icon.IconOuterColor = c.iconOuter;
      e.Style->Bubble = model::BubbleStyle{icon};
    }
    const engine::Color got = player::ExperienceScript::CursorColor(e);
    EXPECT_NEAR(got.r, c.expected.r, 0.01f);
    EXPECT_NEAR(got.g, c.expected.g, 0.01f);
    EXPECT_NEAR(got.b, c.expected.b, 0.01f);
    EXPECT_NEAR(got.a, 1.0f, 0.01f);
  }
  // No style at all: black.
  const engine::Color none = player::ExperienceScript::CursorColor(model::Experience{});
  // One sum covers three channels: as none is negative, a total near 0 means each is near 0.
  EXPECT_NEAR(none.r + none.g + none.b, 0.0f, 0.01f);
}

}  // namespace
