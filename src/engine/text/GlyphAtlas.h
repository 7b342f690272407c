#pragma once
// Rasterised glyphs packed into one CPU image (8-bit coverage, top row first), shelf by shelf.
// A glyph is rasterised once per (font, glyph, pixel size). When the image is full it doubles in
// height up to maxSize, and past that it is cleared: generation() then changes and every user must
// look its glyphs up again (their pixel rectangles and UVs are gone). version() changes with any
// new pixels, for uploads. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace engine {

class Font;

struct AtlasGlyph {
  int x = 0, y = 0;          // pixel rectangle in the atlas (top-left origin)
  int width = 0, height = 0;
  int left = 0, top = 0;     // bearing of the bitmap from the pen position, pixels
  int pixelSize = 0;
};

class GlyphAtlas {
 public:
  explicit GlyphAtlas(int width = 1024, int height = 1024, int maxSize = 4096);

  // The process-wide atlas the UI and 3D text share.
  static GlyphAtlas& Shared();
  static void ResetShared();
  // A fresh shared atlas of that size (tests that make it grow or clear).
  static void ResetShared(int width, int height, int maxSize);

  // Rasterises on first use. An empty glyph (a space) has width and height 0.
  AtlasGlyph Get(const Font& font, uint32_t glyphIndex, int pixelSize);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  uint8_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  uint64_t version() const { return version_; }
  // Changes when UVs of placed glyphs change (growth or clearing).
  uint64_t generation() const { return generation_; }
  // Changes only when the atlas was cleared (pixel rectangles fetched before are gone).
  uint64_t epoch() const { return epoch_; }
  size_t glyphCount() const { return glyphs_.size(); }
  // Unique per atlas object of the run.
  uint64_t serial() const { return serial_; }
  // Pixel rectangle (top-left origin) changed since the last ClearDirty; the whole atlas after
  // growth or clearing. x, y, width, height; width 0 when nothing changed.
  struct Dirty {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Dirty dirty() const { return dirty_; }
  void ClearDirty() { dirty_ = {}; }

 private:
  bool Place(int w, int h, int& x, int& y);
  void Clear();
  void MarkDirty(int x, int y, int w, int h);

  int width_, height_, maxSize_;
  std::vector<uint8_t> pixels_;
  std::map<std::tuple<uint32_t, uint32_t, int>, AtlasGlyph> glyphs_;
  int shelfX_ = 1, shelfY_ = 1, shelfH_ = 0;
  uint64_t version_ = 1;
  uint64_t generation_ = 1;
  uint64_t epoch_ = 1;
  uint64_t serial_;
  Dirty dirty_;
};

}  // namespace engine
