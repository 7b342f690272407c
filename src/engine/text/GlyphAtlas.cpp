/*
 * Packs glyph bitmaps left to right on shelves in one pixel buffer and remembers where each went.
 * Get looks in the map first; on a miss it rasterises, asks Place for a spot (which may grow the
 * buffer), copies the coverage in and marks the rectangle dirty. When Place refuses, Get clears
 * the whole atlas and tries once more, so a rectangle handed out earlier can go stale during a
 * later Get.
 */
#include "engine/text/GlyphAtlas.h"

#include <algorithm>
#include <atomic>

#include "engine/text/Font.h"

namespace engine {

namespace {
std::unique_ptr<GlyphAtlas>& SharedSlot() {
  static std::unique_ptr<GlyphAtlas> a;
  return a;
}
constexpr int kPad = 1;  // empty pixels around each glyph so bilinear sampling stays inside it
std::atomic<uint64_t> g_serial{1};
}  // namespace

GlyphAtlas::GlyphAtlas(int width, int height, int maxSize)
    : width_(std::max(16, width)), height_(std::max(16, height)), maxSize_(std::max(maxSize, height)), serial_(g_serial++) {
  pixels_.assign(static_cast<size_t>(width_) * height_, 0);
  MarkDirty(0, 0, width_, height_);
}

void GlyphAtlas::MarkDirty(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  if (dirty_.width <= 0) {
    dirty_ = {x, y, w, h};
    return;
  }
  // One bounding box is kept, so untouched pixels between two changes count as dirty too: {10, 10,
  // 5, 5} and {20, 12, 4, 8} become {10, 10, 14, 10}.
  int x0 = std::min(dirty_.x, x), y0 = std::min(dirty_.y, y);
  int x1 = std::max(dirty_.x + dirty_.width, x + w), y1 = std::max(dirty_.y + dirty_.height, y + h);
  dirty_ = {x0, y0, x1 - x0, y1 - y0};
}

GlyphAtlas& GlyphAtlas::Shared() {
  auto& a = SharedSlot();
  if (!a) a = std::make_unique<GlyphAtlas>();
  return *a;
}

void GlyphAtlas::ResetShared() { SharedSlot().reset(); }

void GlyphAtlas::ResetShared(int width, int height, int maxSize) {
  SharedSlot() = std::make_unique<GlyphAtlas>(width, height, maxSize);
}

bool GlyphAtlas::Place(int w, int h, int& x, int& y) {
  if (w + 2 * kPad > width_) return false;
  // At width 1024, glyphs 500 wide land at x = 1 and 502; a third would end past the edge (1003 +
  // 500 + 1) and opens a new shelf.
  if (shelfX_ + w + kPad > width_) {  // next shelf
    shelfY_ += shelfH_ + kPad;
    shelfX_ = kPad;
    shelfH_ = 0;
  }
  while (shelfY_ + h + kPad > height_) {
    if (height_ * 2 > maxSize_) return false;
    // The width stays fixed, so new rows are appended and placed glyphs keep their x and y; that
    // is why epoch_ stays as it is here.
    height_ *= 2;
    pixels_.resize(static_cast<size_t>(width_) * height_, 0);
    ++generation_;  // UVs of every placed glyph changed
    MarkDirty(0, 0, width_, height_);
  }
  x = shelfX_;
  y = shelfY_;
  shelfX_ += w + kPad;
  shelfH_ = std::max(shelfH_, h);
  return true;
}

void GlyphAtlas::Clear() {
  glyphs_.clear();
  std::fill(pixels_.begin(), pixels_.end(), 0);
  shelfX_ = shelfY_ = kPad;
  shelfH_ = 0;
  ++generation_;
  ++epoch_;
  ++version_;
  MarkDirty(0, 0, width_, height_);
}

AtlasGlyph GlyphAtlas::Get(const Font& font, uint32_t glyphIndex, int pixelSize) {
  auto key = std::make_tuple(font.id(), glyphIndex, pixelSize);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;
  GlyphBitmap bm = font.Rasterize(glyphIndex, pixelSize);
  AtlasGlyph g;
  g.left = bm.left;
  g.top = bm.top;
  g.pixelSize = pixelSize;
  if (bm.width > 0 && bm.height > 0) {
    int x = 0, y = 0;
    if (!Place(bm.width, bm.height, x, y)) {
      Clear();
      // The empty result is cached too, so asking for the same glyph again does not clear the
      // atlas once more.
      if (!Place(bm.width, bm.height, x, y)) return glyphs_.emplace(key, g).first->second;  // too big: drawn empty
    }
    for (int row = 0; row < bm.height; ++row)
      std::copy_n(bm.coverage.begin() + static_cast<ptrdiff_t>(row) * bm.width, bm.width,
                  pixels_.begin() + static_cast<ptrdiff_t>(y + row) * width_ + x);
    g.x = x;
    g.y = y;
    g.width = bm.width;
    g.height = bm.height;
    ++version_;
    MarkDirty(x, y, bm.width, bm.height);
  }
  return glyphs_.emplace(key, g).first->second;
}

}  // namespace engine
