/*
 * Shapes a string into lines and glyphs, then turns them into textured quads or a caret position.
 * Style gathers the font settings, ShapeAt shapes and caches, and both drawing and caret lookup
 * read the result of shaped(), so they agree on line breaks. The mesh key lists what the quads
 * depend on.
 */
#include "engine/ui/Text.h"

#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/GlyphAtlasTexture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

Text::Text() : font_(Font::Default()) { set_color(Color(0.196f, 0.196f, 0.196f, 1)); }

bool Text::SetFontFamily(const std::string& name) {
  auto f = Font::Find(name);
  // An unknown name leaves the present font in place.
  if (!f) return false;
  font_ = f;
  return true;
}

TextStyle Text::Style() const {
  TextStyle s;
  s.font = font_ ? font_ : Font::Default();
  s.size = static_cast<float>(fontSize > 0 ? fontSize : 1);
  s.lineSpacing = lineSpacing;
  s.direction = direction;
  return s;
}

const ShapedText& Text::ShapeAt(float width) const {
  TextStyle s = Style();
  // Unwrapped measuring (width 0) and wrapped layout have separate caches, so asking for the
  // preferred width does not evict the drawn layout. The returned reference changes when the same
  // cache is refilled.
  Cache& c = width > 0 ? layout_ : measure_;
  if (!c.valid || c.text != text_ || c.font != s.font.get() || c.size != s.size || c.spacing != s.lineSpacing ||
      c.width != width || c.direction != s.direction) {
    c.shaped = TextShaper::Shape(text_, s, width);
    c.text = text_;
    c.font = s.font.get();
    c.size = s.size;
    c.spacing = s.lineSpacing;
    c.width = width;
    c.direction = s.direction;
    c.valid = true;
  }
  return c.shaped;
}

const ShapedText& Text::shaped() {
  float width = 0;
  if (horizontalOverflow == HorizontalWrapMode::Wrap)
    if (RectTransform* rt = rectTransform()) width = std::max(rt->rect().width, 1e-3f);
  return ShapeAt(width);
}

float Text::preferredWidth() const { return ShapeAt(0).width; }

float Text::preferredHeight() const {
  float width = 0;
  if (horizontalOverflow == HorizontalWrapMode::Wrap)
    if (RectTransform* rt = const_cast<Text*>(this)->rectTransform()) width = std::max(rt->rect().width, 1e-3f);
  return ShapeAt(width).height;
}

float Text::pixelsPerUnit() const {
  Canvas* c = canvas();
  return c ? c->dynamicPixelsPerUnit : 2.0f;
}

std::shared_ptr<Texture2D> Text::mainTexture() const { return GlyphAtlasTexture::Shared(); }

void Text::WriteMeshKey(MeshKey& key) const {
  // A new property that affects the quads must be added to this key, or changing it will not alter
  // the key.
  Graphic::WriteMeshKey(key);
  key.Put(text_);
  key.Put(font_.get());
  key.Put(fontSize);
  key.Put(fontStyle);
  key.Put(lineSpacing);
  key.Put(alignment);
  key.Put(horizontalOverflow);
  key.Put(verticalOverflow);
  key.Put(direction);
  key.Put(supportRichText);
  // Glyph UVs move when the atlas grows or is cleared.
  const GlyphAtlas& atlas = GlyphAtlas::Shared();
  key.Put(atlas.serial());
  key.Put(atlas.generation());
}

void Text::OnPopulateMesh(VertexHelper& vh) {
  RectTransform* rt = rectTransform();
  if (!rt || text_.empty()) return;
  const ShapedText& s = shaped();
  int a = static_cast<int>(alignment);
  // Alignment counts in rows of three: 5 gives column 2 and row 1, so ax is 1 and ay is 0.5.
  float ax = static_cast<float>(a % 3) * 0.5f, ay = static_cast<float>(a / 3) * 0.5f;
  auto quads = TextShaper::BuildQuads(s, rt->rect(), ax, ay, verticalOverflow == VerticalWrapMode::Truncate,
                                      GlyphAtlas::Shared(), pixelsPerUnit());
  Color c = color();
  for (auto& q : quads) vh.AddQuad(q.min, q.max, q.uvMin, q.uvMax, c);
}

Vector2 Text::GetCaretPosition(size_t byteIndex) {
  RectTransform* rt = rectTransform();
  const ShapedText& s = shaped();
  Rect r = rt ? rt->rect() : Rect();
  int a = static_cast<int>(alignment);
  float ax = static_cast<float>(a % 3) * 0.5f, ay = static_cast<float>(a / 3) * 0.5f;
  // Spare height is shared out by ay: a text 40 high in a rectangle of 100 with ay 0.5 starts 30
  // below the top.
  float top = r.yMax() - (r.height - s.height) * ay;
  if (s.lines.empty()) return {r.xMin() + r.width * ax, top - s.ascent};
  for (size_t l = 0; l < s.lines.size(); ++l) {
    const ShapedLine& line = s.lines[l];
    bool last = l + 1 == s.lines.size();
    if (byteIndex > line.byteEnd || (byteIndex == line.byteEnd && !last && byteIndex != line.byteStart)) continue;
    float left = r.xMin() + (r.width - line.width) * ax;
    float y = top + line.baseline;
    // The glyph of that character, or the line's logical end.
    for (int g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g) {
      const ShapedGlyph& sg = s.glyphs[static_cast<size_t>(g)];
      // In right-to-left lines the leading edge of a glyph is its right side, hence the added
      // advance.
      if (sg.cluster == byteIndex) return {left + (line.rightToLeft ? sg.x + sg.advance : sg.x), y};
    }
    return {left + (line.rightToLeft ? 0.0f : line.width), y};
  }
  // Reached when the index lies past the text: the caret goes to the end of the last line.
  const ShapedLine& end = s.lines.back();
  return {r.xMin() + (r.width - end.width) * ax + (end.rightToLeft ? 0.0f : end.width), top + end.baseline};
}

}  // namespace engine
