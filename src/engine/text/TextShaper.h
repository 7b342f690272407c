#pragma once
// Text to positioned glyphs: FriBidi resolves the direction of each character, HarfBuzz shapes
// runs of one direction and one font (Arabic letters take their joined forms), lines break at
// spaces (or anywhere in a word longer than the line), and each line is put in visual order, so
// right-to-left text reads correctly from left to right on screen.
//
// Layout space: units of the caller (UI units, metres / characterSize, ...), x to the right, y up,
// the top of the first line at y = 0; each line starts at x = 0 (alignment is BuildQuads's job).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"

namespace engine {

class Font;
class GlyphAtlas;

enum class TextDirection { Auto, LeftToRight, RightToLeft };

struct TextStyle {
  std::shared_ptr<Font> font;  // none: Font::Default()
  float size = 14;             // em height in layout units
  float lineSpacing = 1;
  // Auto: the paragraph's first strong character decides.
  TextDirection direction = TextDirection::Auto;
};

struct ShapedGlyph {
  const Font* font = nullptr;
  uint32_t glyph = 0;    // glyph index in font
  uint32_t cluster = 0;  // byte offset in the text of the character it comes from
  float x = 0;           // pen position (with the glyph's offset)
  float y = 0;           // baseline (with the glyph's offset)
  float advance = 0;
  int line = 0;
};

struct ShapedLine {
  float width = 0;     // without trailing spaces
  float baseline = 0;
  int firstGlyph = 0;
  int glyphCount = 0;
  uint32_t byteStart = 0, byteEnd = 0;  // logical range in the text
  bool rightToLeft = false;             // the paragraph's direction
};

struct ShapedText {
  std::vector<ShapedGlyph> glyphs;  // line by line, each in visual order (left to right)
  std::vector<ShapedLine> lines;
  float size = 0;
  float lineHeight = 0;
  float ascent = 0;
  float width = 0;   // widest line
  float height = 0;  // lines * lineHeight
};

struct GlyphQuad {
  Vector2 min, max;      // layout space
  Vector2 uvMin, uvMax;  // atlas texture coordinates, v up (row 0 at the bottom)
  int line = 0;
  uint32_t cluster = 0;
};

namespace TextShaper {

// maxWidth <= 0: no wrapping (one line per paragraph).
ShapedText Shape(const std::string& utf8, const TextStyle& style, float maxWidth = 0);

// Places shaped text in rect: alignX 0 left, 0.5 centre, 1 right; alignY 0 top, 0.5 middle,
// 1 bottom. With truncate, lines below the rect are dropped (the first one stays).
// pixelsPerUnit: raster pixels per layout unit (glyphs are rasterised at size * pixelsPerUnit,
// rounded, within 8..256 pixels). Empty glyphs (spaces) give no quad.
std::vector<GlyphQuad> BuildQuads(const ShapedText& text, const Rect& rect, float alignX, float alignY,
                                  bool truncate, GlyphAtlas& atlas, float pixelsPerUnit = 1);

// Code points of UTF-8 text (invalid bytes become U+FFFD), with their byte offsets.
std::vector<std::pair<uint32_t, uint32_t>> DecodeUtf8(const std::string& utf8);

}  // namespace TextShaper

}  // namespace engine
