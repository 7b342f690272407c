// The shared atlas texture: single-channel, and after its first upload only the rectangle of new
// glyphs is sent again (the whole texture after growth or clearing).
#include <gtest/gtest.h>

#include "engine/render/Texture2D.h"
#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/GlyphAtlasTexture.h"

namespace engine {
namespace {

TEST(GlyphAtlasTexture, SendsOnlyTheRectangleOfNewGlyphs) {
  GlyphAtlas::ResetShared(128, 64, 256);
  GlyphAtlas& atlas = GlyphAtlas::Shared();
  auto font = Font::Find("DejaVuSans");
  ASSERT_NE(font, nullptr);
  atlas.Get(*font, font->GlyphIndex('A'), 20);
  auto tex = GlyphAtlasTexture::Shared();
  EXPECT_EQ(tex->format(), TextureFormat::Alpha8);
  EXPECT_EQ(tex->dirtyRect(), (TextureRect{0, 0, 128, 64}));
  tex->UploadDone();  // as a backend would
  EXPECT_TRUE(tex->isReadable());  // kept: the staging of later partial updates

  AtlasGlyph b = atlas.Get(*font, font->GlyphIndex('B'), 20);
  GlyphAtlasTexture::Sync();
  // Atlas rows count from the top, texture rows from the bottom.
  EXPECT_EQ(tex->dirtyRect(), (TextureRect{b.x, 64 - b.y - b.height, b.width, b.height}));
  EXPECT_EQ(tex->storageVersion(), GlyphAtlasTexture::Shared()->storageVersion());
  int inked = 0;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      uint8_t a = atlas.At(b.x + x, b.y + y);
      EXPECT_EQ(tex->GetPixelData()[static_cast<size_t>(63 - (b.y + y)) * 128 + b.x + x], a);
      inked += a > 128;
    }
  EXPECT_GT(inked, 10);
  tex->UploadDone();

  // Growth: a new size, everything again.
  uint64_t storage = tex->storageVersion();
  for (uint32_t c = 'C'; c <= 'Z'; ++c) atlas.Get(*font, font->GlyphIndex(c), 30);
  ASSERT_GT(atlas.height(), 64);
  GlyphAtlasTexture::Sync();
  EXPECT_NE(tex->storageVersion(), storage);
  EXPECT_EQ(tex->dirtyRect(), (TextureRect{0, 0, atlas.width(), atlas.height()}));
  GlyphAtlas::ResetShared();
}

}  // namespace
}  // namespace engine
