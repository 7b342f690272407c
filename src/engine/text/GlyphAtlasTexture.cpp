/*
 * Mirrors the shared atlas into one texture and builds TextMesh geometry that samples it. Sync
 * compares the atlas serial, version and size with what the texture last received, copies the
 * dirty rows and then clears the atlas's dirty rectangle. The layout callback shapes the text,
 * builds quads (which may add glyphs to the atlas) and fetches the texture last, so the new glyphs
 * are in it. A second callback returns a stamp that tells when finished layouts are stale.
 */
#include "engine/text/GlyphAtlasTexture.h"

#include "engine/render/Mesh.h"
#include "engine/render/TextMesh.h"
#include "engine/render/Texture2D.h"
#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/TextShaper.h"

namespace engine {

namespace {
// What the texture holds now. Atlas serials start at 1, so atlas = 0 matches none and the first
// Sync copies.
struct State {
  std::shared_ptr<Texture2D> texture;
  uint64_t atlas = 0;
  uint64_t version = 0;
};
State& S() {
  static State s;
  return s;
}
}  // namespace

void GlyphAtlasTexture::Sync() {
  State& s = S();
  GlyphAtlas& atlas = GlyphAtlas::Shared();
  const int w = atlas.width(), h = atlas.height();
  bool fresh = false;
  if (!s.texture) {
    s.texture = std::make_shared<Texture2D>(w, h, TextureFormat::Alpha8, false);
    s.texture->name = "Glyph Atlas";
    s.texture->filterMode = FilterMode::Bilinear;
    s.texture->wrapMode = TextureWrapMode::Clamp;
    s.texture->MarkReadable();  // the CPU copy is the staging of the partial updates
    fresh = true;
  }
  // Version and size alone can be equal in a replaced atlas, since each new one starts counting at
  // 1; the serial tells them apart.
  bool sameAtlas = s.atlas == atlas.serial();
  if (!fresh && sameAtlas && s.version == atlas.version() && s.texture->width() == w && s.texture->height() == h)
    return;
  GlyphAtlas::Dirty d = atlas.dirty();
  if (s.texture->width() != w || s.texture->height() != h) s.texture->Reinitialize(w, h, TextureFormat::Alpha8);
  if (fresh || !sameAtlas || s.texture->dirtyRect() == TextureRect{0, 0, w, h}) d = {0, 0, w, h};
  // Only the changed rows go over. The atlas is stored top row first, textures bottom row first:
  // atlas row r is texture row h - 1 - r, copied one row at a time.
  const auto& cov = atlas.pixels();
  for (int r = d.y; r < d.y + d.height; ++r)
    s.texture->SetPixelData(d.x, h - 1 - r, d.width, 1, cov.data() + static_cast<size_t>(r) * w + d.x, d.width);
  s.texture->Apply(false);
  // Cleared after the copy, as the rectangle is the sole record of which pixels are still to go
  // over.
  atlas.ClearDirty();
  s.atlas = atlas.serial();
  s.version = atlas.version();
}

std::shared_ptr<Texture2D> GlyphAtlasTexture::Shared() {
  Sync();
  return S().texture;
}

void InstallTextMeshLayout() {
  TextMesh::SetLayoutProvider([](const TextMesh& tm) -> TextMeshLayout {
    TextMeshLayout out;
    if (tm.text().empty()) return out;
    std::shared_ptr<Font> font = tm.font().empty() ? nullptr : Font::Find(tm.font());
    TextStyle style;
    style.font = font ? font : Font::Default();
    int fontSize = tm.fontSize() > 0 ? tm.fontSize() : 13;
    // A character size of 1 makes an em of font size / 10 world units.
    style.size = static_cast<float>(fontSize) * tm.characterSize() * 0.1f;
    style.lineSpacing = tm.lineSpacing;
    // Leaves before the division by style.size below.
    if (style.size <= 0) return out;
    ShapedText shaped = TextShaper::Shape(tm.text(), style);
    // The anchor value is read as column (% 3) and row (/ 3, row 0 at the top). Value 4 gives ax =
    // ay = 0.5, which centres the block on the origin; value 0 puts its top-left corner there.
    int anchor = static_cast<int>(tm.anchor());
    float ax = static_cast<float>(anchor % 3) * 0.5f, ay = static_cast<float>(anchor / 3) * 0.5f;
    Rect block(-ax * shaped.width, -(1 - ay) * shaped.height, shaped.width, shaped.height);
    float align = tm.alignment() == TextAlignment::Left ? 0.0f : tm.alignment() == TextAlignment::Center ? 0.5f : 1.0f;
    // Makes the raster size twice the font size whatever the character size: 13 at character size
    // 1 gives size 1.3, ppu 20 and 26-pixel glyphs.
    float ppu = static_cast<float>(fontSize * 2) / style.size;
    auto quads = TextShaper::BuildQuads(shaped, block, align, 0, false, GlyphAtlas::Shared(), ppu);
    std::vector<Vector3> v;
    std::vector<Vector2> uv;
    std::vector<int> tri;
    for (auto& q : quads) {
      // Index of the quad's first corner; corners run bottom-left, top-left, top-right,
      // bottom-right, and the UVs follow the same order.
      int i = static_cast<int>(v.size());
      v.insert(v.end(), {Vector3(q.min.x, q.min.y, 0), Vector3(q.min.x, q.max.y, 0), Vector3(q.max.x, q.max.y, 0),
                         Vector3(q.max.x, q.min.y, 0)});
      uv.insert(uv.end(), {q.uvMin, Vector2(q.uvMin.x, q.uvMax.y), q.uvMax, Vector2(q.uvMax.x, q.uvMin.y)});
      tri.insert(tri.end(), {i, i + 1, i + 2, i + 2, i + 3, i});
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "TextMesh " + tm.text().substr(0, 16);
    mesh->set_vertices(std::move(v));
    mesh->set_uv(std::move(uv));
    mesh->set_triangles(std::move(tri));
    mesh->RecalculateBounds();
    out.mesh = mesh;
    out.atlas = GlyphAtlasTexture::Shared();
    return out;
  }, [] {
    // Growth or clearing moves glyphs: layouts made before are stale.
    GlyphAtlas& a = GlyphAtlas::Shared();
    // The serial in the high half keeps a replaced atlas with an equal generation from giving the
    // same stamp.
    return (a.serial() << 32) ^ a.generation();
  });
}

}  // namespace engine
