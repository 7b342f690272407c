/*
 * Turns UTF-8 text into positioned glyphs, then into textured quads. Shape decodes the text and
 * handles it paragraph by paragraph: it resolves bidi levels, picks a font per character, shapes
 * once to measure advances, breaks lines in logical order, then shapes each line's runs again in
 * visual order to emit glyphs. Index arrays are relative to the paragraph, and clusters are mapped
 * back to byte offsets at the end. BuildQuads aligns the lines in a rectangle and fetches glyphs
 * from the atlas, starting over if the atlas was cleared meanwhile.
 */
#include "engine/text/TextShaper.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"

namespace engine {

namespace {

bool IsSpace(uint32_t c) { return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0; }
// Leaves out the no-break space (0xA0): it hangs and is trimmed like other spaces but gives no
// place to break.
bool IsBreakingSpace(uint32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }
// Kana, CJK ideographs and Hangul syllables, where a line may break on either side without a
// space.
bool IsIdeograph(uint32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xAC00 && c <= 0xD7AF);
}
// Zero-width joiners and variation selectors act on their neighbours, so they must stay in the
// same font run.
bool IsJoinControl(uint32_t c) { return c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F); }

// A stretch of characters, indexed within the paragraph. The font is borrowed, not owned.
struct Run {
  int start = 0, length = 0;
  int level = 0;
  const Font* font = nullptr;
};

// Splits [s, e) into maximal runs of one level and one font.
std::vector<Run> Runs(int s, int e, const std::vector<FriBidiLevel>& levels, const std::vector<const Font*>& fonts) {
  std::vector<Run> runs;
  for (int i = s; i < e; ++i) {
    if (!runs.empty() && runs.back().level == levels[static_cast<size_t>(i)] && runs.back().font == fonts[static_cast<size_t>(i)]) {
      ++runs.back().length;
    } else {
      runs.push_back({i, 1, levels[static_cast<size_t>(i)], fonts[static_cast<size_t>(i)]});
    }
  }
  return runs;
}

// Shapes run (paragraph text as context); calls fn(cluster, glyph, xAdvance, xOffset, yOffset) in
// visual order, in font units.
template <typename Fn>
void ShapeRun(const std::vector<uint32_t>& para, const Run& run, Fn fn) {
  hb_buffer_t* buf = hb_buffer_create();
  // Passing the whole paragraph with an offset lets letters at a run's edge join with neighbours
  // outside it, and makes the reported clusters paragraph indices.
  hb_buffer_add_codepoints(buf, para.data(), static_cast<int>(para.size()), static_cast<unsigned>(run.start), run.length);
  hb_buffer_guess_segment_properties(buf);
  // Set after the guess, which also fills in a direction, so that the bidi level decides.
  hb_buffer_set_direction(buf, (run.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_shape(run.font->hbFont(), buf, nullptr, 0);
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  for (unsigned i = 0; i < n; ++i)
    fn(info[i].cluster, info[i].codepoint, pos[i].x_advance, pos[i].x_offset, pos[i].y_offset);
  hb_buffer_destroy(buf);
}

}  // namespace

std::vector<std::pair<uint32_t, uint32_t>> TextShaper::DecodeUtf8(const std::string& s) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    // Checks the bounds before reading, so a sequence cut off by the end of the string is not read
    // past it.
    auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0 && cont(1)) {
      cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      len = 2;
      // Overlong forms are refused: C0 80 would decode to 0 but gives one U+FFFD covering both
      // bytes.
      if (cp < 0x80) cp = 0xFFFD;
    } else if ((b & 0xF0) == 0xE0 && cont(1) && cont(2)) {
      cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      len = 3;
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    } else if ((b & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
      cp = ((b & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
      len = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    } else if (b >= 0xC2 && b <= 0xF4) {
      // A truncated sequence counts as one replacement character.
      size_t expected = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      while (len < expected && cont(len)) ++len;
    }
    out.emplace_back(cp, static_cast<uint32_t>(i));
    i += len;
  }
  return out;
}

// The glyphs returned hold raw Font pointers, so the fonts must outlive the result.
ShapedText TextShaper::Shape(const std::string& utf8, const TextStyle& style, float maxWidth) {
  ShapedText out;
  std::shared_ptr<Font> primary = style.font ? style.font : Font::Default();
  out.size = style.size;
  float pscale = style.size / static_cast<float>(primary->unitsPerEm());
  out.ascent = primary->ascender() * pscale;
  // The descender is negative, so subtracting it adds height. With 800, -200, gap 0 and 1000 units
  // per em, size 14 gives an ascent of 11.2 and a line height of 14.
  out.lineHeight = (primary->ascender() - primary->descender() + primary->lineGap()) * pscale * style.lineSpacing;

  auto chars = DecodeUtf8(utf8);
  if (chars.empty()) return out;
  size_t p = 0;
  int lineIndex = 0;
  // Lines must be added in order, after their glyphs: baseline and glyph line numbers both come
  // from lineIndex, which moves on here.
  auto addLine = [&](ShapedLine line) {
    line.baseline = -(out.ascent + static_cast<float>(lineIndex) * out.lineHeight);
    out.width = std::max(out.width, line.width);
    out.lines.push_back(line);
    ++lineIndex;
  };

  // The <= lets text ending in a newline produce a last empty line: "a\n" has two characters and
  // yields two lines.
  while (p <= chars.size()) {
    size_t e = p;
    while (e < chars.size() && chars[e].first != '\n') ++e;
    // Paragraph [p, e); a "\r" before the "\n" is dropped.
    size_t pe = e;
    if (pe > p && chars[pe - 1].first == '\r') --pe;
    int n = static_cast<int>(pe - p);
    uint32_t paraByteEnd = pe < chars.size() ? chars[pe].second : static_cast<uint32_t>(utf8.size());
    if (n == 0) {
      ShapedLine empty;
      empty.byteStart = p < chars.size() ? chars[p].second : static_cast<uint32_t>(utf8.size());
      empty.byteEnd = empty.byteStart;
      empty.firstGlyph = static_cast<int>(out.glyphs.size());
      addLine(empty);
    } else {
      std::vector<uint32_t> cps(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        uint32_t c = chars[p + static_cast<size_t>(i)].first;
        // A tab is shaped as a single space; there are no tab stops.
        cps[static_cast<size_t>(i)] = c == '\t' ? ' ' : c;
      }
      std::vector<FriBidiCharType> types(static_cast<size_t>(n));
      std::vector<FriBidiBracketType> brackets(static_cast<size_t>(n));
      std::vector<FriBidiLevel> levels(static_cast<size_t>(n));
      fribidi_get_bidi_types(cps.data(), n, types.data());
      fribidi_get_bracket_types(cps.data(), n, types.data(), brackets.data());
      FriBidiParType base = style.direction == TextDirection::RightToLeft  ? FRIBIDI_PAR_RTL
                            : style.direction == TextDirection::LeftToRight ? FRIBIDI_PAR_LTR
                                                                           : FRIBIDI_PAR_ON;
      // base is also an output: for Auto it comes back as the direction found, which paraRtl reads
      // below. On failure all characters are treated as left to right.
      if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()))
        std::fill(levels.begin(), levels.end(), 0);
      bool paraRtl = FRIBIDI_IS_RTL(base);

      // Font of each character: the primary font, else the first fallback that has it. Marks,
      // joiners and neutral characters stay with the font of the character before them.
      std::vector<const Font*> fonts(static_cast<size_t>(n), primary.get());
      for (int i = 0; i < n; ++i) {
        uint32_t c = cps[static_cast<size_t>(i)];
        FriBidiCharType t = types[static_cast<size_t>(i)];
        const Font* prev = i > 0 ? fonts[static_cast<size_t>(i - 1)] : nullptr;
        if (prev && (t == FRIBIDI_TYPE_NSM || IsJoinControl(c))) {
          fonts[static_cast<size_t>(i)] = prev;
          continue;
        }
        bool strong = FRIBIDI_IS_STRONG(t) && !FRIBIDI_IS_NUMBER(t);
        // Spaces, digits and punctuation do not return to the primary font while the previous one
        // has them, so a space between two Arabic words does not split the run.
        if (prev && !strong && prev->HasGlyph(c)) {
          fonts[static_cast<size_t>(i)] = prev;
          continue;
        }
        // A character that no font has stays with the primary font, which draws its missing-glyph
        // shape.
        if (primary->HasGlyph(c)) continue;
        for (auto& f : primary->fallbacks)
          if (f && f->HasGlyph(c)) {
            fonts[static_cast<size_t>(i)] = f.get();
            break;
          }
      }

      // Logical advance of each character, from shaping the whole paragraph.
      std::vector<float> adv(static_cast<size_t>(n), 0.0f);
      for (const Run& r : Runs(0, n, levels, fonts)) {
        float s = style.size / static_cast<float>(r.font->unitsPerEm());
        ShapeRun(cps, r, [&](uint32_t cluster, uint32_t, int xAdv, int, int) {
          // Glyphs of one cluster add up on its first character. If "fi" becomes one glyph, 'f'
          // carries the full advance and 'i' has 0.
          if (cluster < adv.size()) adv[cluster] += static_cast<float>(xAdv) * s;
        });
      }

      // Greedy line breaking in logical order.
      std::vector<std::pair<int, int>> ranges;
      if (maxWidth <= 0) {
        ranges.emplace_back(0, n);
      } else {
        int lineStart = 0, lastBreak = -1;
        float width = 0;
        for (int i = 0; i < n; ++i) {
          uint32_t c = cps[static_cast<size_t>(i)];
          if (i > lineStart) {
            uint32_t before = cps[static_cast<size_t>(i - 1)];
            // An opportunity at i means a break before i. A hyphen that starts the line does not
            // count, so "-5" there stays together.
            bool opportunity = (IsBreakingSpace(before) && !IsSpace(c)) ||
                               (before == '-' && !IsSpace(c) && i - 1 > lineStart) || IsIdeograph(c) ||
                               IsIdeograph(before);
            if (opportunity) lastBreak = i;
          }
          if (IsSpace(c)) {  // trailing spaces hang past the edge
            width += adv[static_cast<size_t>(i)];
            continue;
          }
          // With advances of 10 and maxWidth 45, "ab cd" overflows at 'd' (50): the line ends at
          // the break before 'c', and 'c' is measured again for the next line. i > lineStart keeps
          // at least one character per line, so a glyph wider than maxWidth still gets placed.
          if (width + adv[static_cast<size_t>(i)] > maxWidth + 1e-4f && i > lineStart) {
            int brk = lastBreak > lineStart ? lastBreak : i;
            ranges.emplace_back(lineStart, brk);
            lineStart = brk;
            lastBreak = -1;
            width = 0;
            for (int k = lineStart; k < i; ++k) width += adv[static_cast<size_t>(k)];
          }
          width += adv[static_cast<size_t>(i)];
        }
        ranges.emplace_back(lineStart, n);
      }

      for (auto [s, e2] : ranges) {
        ShapedLine line;
        line.rightToLeft = paraRtl;
        line.byteStart = chars[p + static_cast<size_t>(s)].second;
        line.byteEnd = e2 < n ? chars[p + static_cast<size_t>(e2)].second : paraByteEnd;
        line.firstGlyph = static_cast<int>(out.glyphs.size());
        // Trailing spaces are cut in logical order, before reordering could move them to the left
        // edge. The byte range keeps them; a line of spaces alone has width 0 and no glyphs.
        int visibleEnd = e2;
        while (visibleEnd > s && IsSpace(cps[static_cast<size_t>(visibleEnd - 1)])) --visibleEnd;
        std::vector<Run> runs = Runs(s, visibleEnd, levels, fonts);
        // Visual order of runs: from the highest level down to the lowest odd one, reverse every
        // sequence of runs at that level or above. Inside a run HarfBuzz already gives visual order.
        int maxLevel = 0, minOdd = 1000;
        for (auto& r : runs) {
          maxLevel = std::max(maxLevel, r.level);
          if (r.level & 1) minOdd = std::min(minOdd, r.level);
        }
        // Runs A, B, C at levels 0, 1, 2 (Latin, Arabic, a number in it): k = 2 reverses C alone,
        // k = 1 swaps B and C, giving A, C, B on screen.
        for (int k = maxLevel; k >= minOdd && k > 0; --k) {
          size_t i = 0;
          while (i < runs.size()) {
            if (runs[i].level < k) {
              ++i;
              continue;
            }
            size_t j = i;
            while (j < runs.size() && runs[j].level >= k) ++j;
            std::reverse(runs.begin() + static_cast<ptrdiff_t>(i), runs.begin() + static_cast<ptrdiff_t>(j));
            i = j;
          }
        }
        float pen = 0;
        float baseline = -(out.ascent + static_cast<float>(lineIndex) * out.lineHeight);
        for (const Run& r : runs) {
          float sc = style.size / static_cast<float>(r.font->unitsPerEm());
          ShapeRun(cps, r, [&](uint32_t cluster, uint32_t glyph, int xAdv, int xOff, int yOff) {
            ShapedGlyph g;
            g.font = r.font;
            g.glyph = glyph;
            g.cluster = chars[p + std::min<size_t>(cluster, static_cast<size_t>(n - 1))].second;
            // The offset shifts this glyph but not the pen, so a mark placed over a letter does
            // not move what follows.
            g.x = pen + static_cast<float>(xOff) * sc;
            g.y = baseline + static_cast<float>(yOff) * sc;
            g.advance = static_cast<float>(xAdv) * sc;
            g.line = lineIndex;
            out.glyphs.push_back(g);
            pen += g.advance;
          });
        }
        line.width = pen;
        line.glyphCount = static_cast<int>(out.glyphs.size()) - line.firstGlyph;
        addLine(line);
      }
    }
    if (e >= chars.size()) break;
    p = e + 1;
  }
  out.height = static_cast<float>(out.lines.size()) * out.lineHeight;
  return out;
}

std::vector<GlyphQuad> TextShaper::BuildQuads(const ShapedText& text, const Rect& rect, float alignX, float alignY,
                                              bool truncate, GlyphAtlas& atlas, float pixelsPerUnit) {
  int px = static_cast<int>(std::lround(text.size * std::max(pixelsPerUnit, 0.0f)));
  px = std::clamp(px, 8, 256);
  // Uses the clamped px, so the drawn size stays right outside the raster range: size 2 at one
  // pixel per unit is rasterised at 8 and scaled by 0.25.
  float scale = text.size / static_cast<float>(px);

  size_t lineCount = text.lines.size();
  if (truncate && text.lineHeight > 0) {
    // The small term absorbs rounding, so a rect exactly two lines high keeps both.
    size_t fit = static_cast<size_t>(std::floor(rect.height / text.lineHeight + 1e-3f));
    lineCount = std::min(lineCount, std::max<size_t>(fit, 1));
  }
  float blockHeight = static_cast<float>(lineCount) * text.lineHeight;
  float top = rect.yMax() - (rect.height - blockHeight) * alignY;

  // One retry: a clear in the first pass may be due to older glyphs filling the atlas. If the
  // second pass clears it again, the result is empty.
  for (int attempt = 0; attempt < 2; ++attempt) {
    uint64_t epoch = atlas.epoch();
    std::vector<std::pair<const ShapedGlyph*, AtlasGlyph>> placed;
    std::vector<float> lineOffset(text.lines.size(), 0);
    for (size_t l = 0; l < lineCount; ++l)
      lineOffset[l] = rect.xMin() + (rect.width - text.lines[l].width) * alignX;
    for (const ShapedGlyph& g : text.glyphs) {
      // Glyphs are stored line by line, so the first one past the limit ends the loop.
      if (static_cast<size_t>(g.line) >= lineCount) break;
      AtlasGlyph a = atlas.Get(*g.font, g.glyph, px);
      if (a.width > 0 && a.height > 0) placed.emplace_back(&g, a);
    }
    if (atlas.epoch() != epoch) continue;  // cleared while filling: fetch again
    std::vector<GlyphQuad> quads;
    quads.reserve(placed.size());
    // Read after the last Get, because growth changes the height that the v coordinates are
    // divided by.
    float W = static_cast<float>(atlas.width()), H = static_cast<float>(atlas.height());
    for (auto& [g, a] : placed) {
      GlyphQuad q;
      float x0 = lineOffset[static_cast<size_t>(g->line)] + g->x + static_cast<float>(a.left) * scale;
      // top counts up from the baseline to the bitmap's upper edge, so y1 is the quad's top and
      // the height is subtracted for its bottom.
      float y1 = top + g->y + static_cast<float>(a.top) * scale;
      q.min = {x0, y1 - static_cast<float>(a.height) * scale};
      q.max = {x0 + static_cast<float>(a.width) * scale, y1};
      // Atlas rows count down but v counts up: at height 1024, a glyph at y = 1 and 20 high spans
      // v from 1 - 21/1024 to 1 - 1/1024.
      q.uvMin = {static_cast<float>(a.x) / W, 1.0f - static_cast<float>(a.y + a.height) / H};
      q.uvMax = {static_cast<float>(a.x + a.width) / W, 1.0f - static_cast<float>(a.y) / H};
      q.line = g->line;
      q.cluster = g->cluster;
      quads.push_back(q);
    }
    return quads;
  }
  return {};
}

}  // namespace engine
