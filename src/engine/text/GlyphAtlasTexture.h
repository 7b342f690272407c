#pragma once
// The shared glyph atlas as one single-channel (Alpha8) texture that every canvas and 3D text
// draws with: white, with the glyph coverage in alpha. Sync copies the rectangle of new glyph
// pixels into it, and the backend uploads only that rectangle (call after laying out text and
// before drawing).
#include <memory>

namespace engine {

class GlyphAtlas;
class Texture2D;

namespace GlyphAtlasTexture {

// The texture of GlyphAtlas::Shared(), synced.
std::shared_ptr<Texture2D> Shared();
// Copies the atlas into the texture when the atlas changed since the last call.
void Sync();

}  // namespace GlyphAtlasTexture

// Makes TextMesh components draw through the text module (TextMesh::SetLayoutProvider). The
// player calls it once at start; tests that draw 3D text call it too.
void InstallTextMeshLayout();

}  // namespace engine
