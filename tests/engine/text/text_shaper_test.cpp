/*
 * Checks the path text takes to the screen: a font is looked up by name, a string is decoded and
 * shaped into glyphs and lines, and the result is turned into quads whose images sit in an atlas.
 * The shaping tests lean on clusters, the byte offsets that tie a glyph back to its source
 * character, so reordering and ligatures can be checked without knowing glyph numbers. Glyphs are
 * listed in visual order, left to right, and y grows upwards. Expected widths and line heights
 * come from shaping itself, not from fixed numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Resources.h"
#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/TextShaper.h"

using namespace engine;

namespace {

// "marhaban" (hello) and "salam" (peace), in logical order.
const std::string kArabic = "\u0645\u0631\u062D\u0628\u0627";
// Four letters of two UTF-8 bytes, so they start at bytes 0, 2, 4 and 6; the cluster checks below
// count in these bytes, not in characters.
const std::string kSalam = "\u0633\u0644\u0627\u0645";

TextStyle Style(float size = 20, const std::string& font = "OpenSansRegular") {
  TextStyle s;
  s.font = Font::Find(font);
  s.size = size;
  return s;
}

std::vector<uint32_t> Clusters(const ShapedText& t) {
  std::vector<uint32_t> c;
  for (auto& g : t.glyphs) c.push_back(g.cluster);
  return c;
}

}  // namespace

TEST(Font, FindsShippedFontsWithFallbackForArabic) {
  auto open = Font::Find("OpenSansSemiBold");
  ASSERT_TRUE(open);
  EXPECT_EQ(open->familyName(), "Open Sans");
  EXPECT_TRUE(open->HasGlyph('A'));
  EXPECT_FALSE(open->HasGlyph(0x0645));
  ASSERT_FALSE(open->fallbacks.empty());
  EXPECT_TRUE(open->fallbacks[0]->HasGlyph(0x0645));
  EXPECT_EQ(Font::Find("OpenSansSemiBold"), open);  // cached
  EXPECT_FALSE(Font::Find("NoSuchFamily"));
  EXPECT_TRUE(Font::Find("dejavu"));
  // A path that holds no font throws, whereas an unknown name given to Find yields an empty
  // result.
  EXPECT_THROW(Font::FromFile("/etc/hostname"), FontException);

  // The font resources of tags: "Font/<family>".
  Font::RegisterResourceLoader();
  // Loading by tag must give the very object that Find returned, not a second copy of the font.
  EXPECT_EQ(Resources::Load<Font>("Font/OpenSansSemiBold"), open);
  EXPECT_FALSE(Resources::Load<Font>("Font/Raleway"));
  Resources::Reset();
}

TEST(TextShaper, ArabicIsJoinedAndRightToLeft) {
  TextStyle style = Style();
  ShapedText t = TextShaper::Shape(kArabic, style);
  ASSERT_EQ(t.lines.size(), 1u);
  EXPECT_TRUE(t.lines[0].rightToLeft);
  ASSERT_EQ(t.glyphs.size(), 5u);
  // Every glyph comes from the fallback font, which has Arabic.
  for (auto& g : t.glyphs) EXPECT_NE(g.font, style.font.get());

  // The nominal (isolated) glyphs in logical order.
  auto cps = TextShaper::DecodeUtf8(kArabic);
  const Font* arabicFont = t.glyphs[0].font;
  std::vector<uint32_t> logical, shaped;
  for (auto& [cp, byte] : cps) logical.push_back(arabicFont->GlyphIndex(cp));
  for (auto& g : t.glyphs) shaped.push_back(g.glyph);
  // Shaped glyphs are in visual order, so differing from the logical list could be mere reversal.
  // The comparison with the reversed list below rules that out.
  EXPECT_NE(shaped, logical);
  std::vector<uint32_t> reversed(logical.rbegin(), logical.rend());
  EXPECT_NE(shaped, reversed) << "joined forms replace the isolated ones";

  // Visual order: the first character (cluster 0) is drawn rightmost.
  std::vector<uint32_t> clusters = Clusters(t);
  // Sorted when read backwards means falling from left to right: the five two-byte letters give 8,
  // 6, 4, 2, 0.
  EXPECT_TRUE(std::is_sorted(clusters.rbegin(), clusters.rend()));
  for (size_t i = 1; i < t.glyphs.size(); ++i) EXPECT_GT(t.glyphs[i].x, t.glyphs[i - 1].x);
}

TEST(TextShaper, MixedDirectionsKeepEachRunInReadingOrder) {
  std::string text = "Hi " + kSalam + " ok";
  ShapedText t = TextShaper::Shape(text, Style());
  ASSERT_EQ(t.lines.size(), 1u);
  EXPECT_FALSE(t.lines[0].rightToLeft);
  std::vector<uint32_t> c = Clusters(t);
  // "Hi " first, then the Arabic word mirrored, then " 42".
  ASSERT_GE(c.size(), 9u);
  EXPECT_EQ(c[0], 0u);
  EXPECT_EQ(c[1], 1u);
  // "Hi " fills bytes 0 to 2 and the word's 8 bytes follow, so its range is 3 up to but not
  // including 11.
  uint32_t arabicStart = 3, arabicEnd = 3 + static_cast<uint32_t>(kSalam.size());
  std::vector<uint32_t> arabic;
  for (uint32_t x : c)
    if (x >= arabicStart && x < arabicEnd) arabic.push_back(x);
  // Four letters give three glyphs, leaving at least 9 in the line: 3 for "Hi ", 3 for the word, 3
  // for " ok". The last letter starts at byte 9, which is arabicEnd - 2.
  EXPECT_EQ(arabic.size(), 3u) << "lam and alef join into one ligature";
  EXPECT_EQ(arabic.front(), arabicEnd - 2);  // last letter leftmost
  EXPECT_EQ(arabic.back(), arabicStart);
  EXPECT_TRUE(std::is_sorted(arabic.rbegin(), arabic.rend()));
  EXPECT_EQ(c.back(), text.size() - 1);

  // The same text in a right-to-left paragraph starts with the number on the left.
  TextStyle rtl = Style();
  rtl.direction = TextDirection::RightToLeft;
  ShapedText r = TextShaper::Shape(text, rtl);
  EXPECT_TRUE(r.lines[0].rightToLeft);
  // The text has 14 bytes, so "o" is at 12. The runs swap sides, but "ok" and "Hi" still read left
  // to right inside themselves.
  EXPECT_EQ(r.glyphs.front().cluster, text.size() - 2);  // "o"
  EXPECT_EQ(r.glyphs.back().cluster, 1u);                // "i"

  // A number after Arabic letters belongs to the Arabic run: it is drawn left of the word,
  // its digits still left to right.
  std::string number = "Hi " + kSalam + " 42";
  std::vector<uint32_t> n = Clusters(TextShaper::Shape(number, Style()));
  ASSERT_GE(n.size(), 5u);
  EXPECT_EQ(n[3], number.size() - 2);  // "4"
  EXPECT_EQ(n[4], number.size() - 1);  // "2"
  EXPECT_EQ(n.back(), 3u);             // the word's first letter, rightmost
}

TEST(TextShaper, WrapsAtSpacesAndBreaksLongWords) {
  TextStyle style = Style(10);
  float word = TextShaper::Shape("aaaa", style).width;
  float twoWords = TextShaper::Shape("aaaa aaaa", style).width;
  // The extra 0.1 keeps rounding from pushing the second word onto a new line.
  ShapedText t = TextShaper::Shape("aaaa aaaa aaaa", style, twoWords + 0.1f);
  ASSERT_EQ(t.lines.size(), 2u);
  EXPECT_NEAR(t.lines[0].width, twoWords, 1e-3f);
  EXPECT_NEAR(t.lines[1].width, word, 1e-3f);
  // The break swallows the space at byte 9: it starts no line, and the width check above shows
  // that it adds nothing to the first.
  EXPECT_EQ(t.lines[1].byteStart, 10u);
  EXPECT_LT(t.lines[1].baseline, t.lines[0].baseline);
  EXPECT_NEAR(t.lines[0].baseline - t.lines[1].baseline, t.lineHeight, 1e-4f);

  ShapedText longWord = TextShaper::Shape("aaaaaaaaaa", style, word);
  // Room for four letters splits ten into 4, 4 and 2 at best, hence at least three lines.
  EXPECT_GE(longWord.lines.size(), 3u);
  for (auto& l : longWord.lines) EXPECT_LE(l.width, word + 1e-3f);

  ShapedText paragraphs = TextShaper::Shape("a\n\nb\n", style);
  // The lines are "a", an empty one, "b" and another empty one after the final newline. Text that
  // is empty altogether has no lines.
  EXPECT_EQ(paragraphs.lines.size(), 4u);
  EXPECT_FLOAT_EQ(paragraphs.height, 4 * paragraphs.lineHeight);
  EXPECT_TRUE(TextShaper::Shape("", style).lines.empty());
}

TEST(TextShaper, QuadsFollowAlignmentAndTruncation) {
  GlyphAtlas atlas(256, 256);
  TextStyle style = Style(20);
  ShapedText t = TextShaper::Shape("Ab\nCd\nEf", style);
  // Two and a half lines high, so three lines overflow the rectangle and truncation has to drop
  // the third.
  Rect rect(0, 0, 200, t.lineHeight * 2.5f);
  struct Case {
    float ax, ay;
    bool truncate;
    size_t lines;
  };
  for (Case c : {Case{0, 0, false, 3}, Case{0.5f, 0.5f, false, 3}, Case{1, 1, true, 2}}) {
    auto quads = TextShaper::BuildQuads(t, rect, c.ax, c.ay, c.truncate, atlas, 1);
    // Two letters a line, and newlines make no quads: 6 quads for three lines, 4 for two.
    ASSERT_EQ(quads.size(), c.lines * 2) << c.ax;
    float minX = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (auto& q : quads) {
      minX = std::min(minX, q.min.x);
      maxX = std::max(maxX, q.max.x);
      maxY = std::max(maxY, q.max.y);
      EXPECT_LT(q.uvMin.x, q.uvMax.x);
      EXPECT_LT(q.uvMin.y, q.uvMax.y);
    }
    float textWidth = t.width;
    float expectedLeft = (rect.width - textWidth) * c.ax;
    EXPECT_NEAR(minX, expectedLeft, 3.0f) << c.ax;
    EXPECT_LE(maxX, expectedLeft + textWidth + 3.0f);
    float block = static_cast<float>(c.lines) * t.lineHeight;
    // Spare height is shared out by ay and turns negative on overflow. Centred, three lines in 2.5
    // give -0.5 x 0.5, so the block starts a quarter line above the rectangle; truncated to two at
    // the bottom, it starts half a line below the top.
    float top = rect.yMax() - (rect.height - block) * c.ay;
    EXPECT_LE(maxY, top + 0.01f);
    EXPECT_GT(maxY, top - t.lineHeight * 0.6f);
  }
}

TEST(GlyphAtlas, RasterisesOnceAndGrowsThenClears) {
  GlyphAtlas atlas(64, 64, 128);
  auto font = Font::Find("DejaVuSans");
  uint32_t g = font->GlyphIndex('W');
  AtlasGlyph a = atlas.Get(*font, g, 24);
  EXPECT_GT(a.width, 10);
  EXPECT_GT(a.height, 10);
  int covered = 0;
  for (int y = a.y; y < a.y + a.height; ++y)
    for (int x = a.x; x < a.x + a.width; ++x) covered += atlas.At(x, y) > 128;
  EXPECT_GT(covered, 20);
  uint64_t v = atlas.version();
  atlas.Get(*font, g, 24);
  // A repeated request for the same glyph and size must leave the atlas untouched, so the version
  // stays put.
  EXPECT_EQ(atlas.version(), v);
  EXPECT_EQ(atlas.glyphCount(), 1u);
  EXPECT_EQ(atlas.Get(*font, font->GlyphIndex(' '), 24).width, 0);

  uint64_t gen = atlas.generation(), epoch = atlas.epoch();
  for (uint32_t c = 'A'; c <= 'Z'; ++c) atlas.Get(*font, font->GlyphIndex(c), 24);
  EXPECT_GT(atlas.generation(), gen);
  EXPECT_LE(atlas.height(), 128);
  EXPECT_GT(atlas.epoch(), epoch);  // 26 glyphs of 24 px do not fit in 64 x 128: cleared once
}

TEST(TextShaper, InvalidUtf8BecomesReplacementCharacters) {
  // The bytes decode as "a", a stray 0xFF, the pair C3 A9 (U+00E9) and E2 82, a three-byte
  // sequence cut short that becomes one replacement. The second member of a result is its byte
  // offset, 2 for U+00E9.
  auto cps = TextShaper::DecodeUtf8(std::string("a\xFF\xC3\xA9\xE2\x82", 6));
  ASSERT_EQ(cps.size(), 4u);
  EXPECT_EQ(cps[0].first, 'a');
  EXPECT_EQ(cps[1].first, 0xFFFDu);
  EXPECT_EQ(cps[2].first, 0xE9u);
  EXPECT_EQ(cps[2].second, 2u);
  EXPECT_EQ(cps[3].first, 0xFFFDu);
  EXPECT_NO_THROW(TextShaper::Shape(std::string("\xF0\x9F", 2), Style()));
}
