/*
 * Draws text through a layout function supplied from outside. The setters call Changed(), and
 * EnsureLayout() asks for a new layout when version_ or the provider's generation differs from the
 * values recorded at the last build. CollectDraws repeats that check, then emits one DrawItem
 * whose private material copy carries the text colour and the atlas.
 */
#include "engine/render/TextMesh.h"

#include <mutex>

#include "engine/core/SceneObject.h"

namespace engine {

namespace {
std::mutex g_providerMutex;
TextMesh::LayoutProvider g_provider;
TextMesh::GenerationProvider g_generation;

// Returns copies taken under the lock, so the provider itself runs with the mutex released and may
// call SetLayoutProvider without deadlocking.
std::pair<TextMesh::LayoutProvider, TextMesh::GenerationProvider> Provider() {
  std::lock_guard lock(g_providerMutex);
  return {g_provider, g_generation};
}
}  // namespace

void TextMesh::SetLayoutProvider(LayoutProvider p, GenerationProvider generation) {
  std::lock_guard lock(g_providerMutex);
  g_provider = std::move(p);
  // Tests g_provider because p has been moved from by now. Clearing the layout provider drops the
  // generation function too.
  g_generation = g_provider ? std::move(generation) : nullptr;
}

TextMesh::TextMesh() { set_sharedMaterial(std::make_shared<Material>("UI/Default")); }

void TextMesh::set_text(const std::string& t) {
  // Assigning the same text again costs no new layout, while the other setters call Changed() even
  // for an equal value.
  if (t != text_) {
    text_ = t;
    Changed();
  }
}
void TextMesh::set_characterSize(float s) {
  characterSize_ = s;
  Changed();
}
void TextMesh::set_fontSize(int s) {
  fontSize_ = s;
  Changed();
}
void TextMesh::set_anchor(TextAnchor a) {
  anchor_ = a;
  Changed();
}
void TextMesh::set_alignment(TextAlignment a) {
  alignment_ = a;
  Changed();
}
void TextMesh::set_color(const Color& c) {
  color_ = c;
  Changed();
}
void TextMesh::set_font(const std::string& f) {
  font_ = f;
  Changed();
}

Bounds TextMesh::bounds() const {
  if (!layout_.mesh) return Bounds(transform().position(), Vector3::zero());
  return Bounds::Transform(layout_.mesh->bounds(), transform().localToWorldMatrix());
}

// Laid out in LateUpdate, so every label of the frame has its glyphs in the atlas before any is
// drawn; CollectDraws then makes again the layouts that a later label's growth made stale.
void TextMesh::LateUpdate() { EnsureLayout(); }

void TextMesh::EnsureLayout() {
  auto [provider, generation] = Provider();
  // Without a generation function this stays 0, and version_ alone decides.
  uint64_t gen = generation ? generation() : 0;
  // If building this label moves the generation from 3 to 4, 4 is recorded and the next check
  // passes; when another label moves it to 5, this one is laid out again.
  if (builtVersion_ != version_ || builtGeneration_ != gen) {
    layout_ = provider ? provider(*this) : TextMeshLayout{};
    builtVersion_ = version_;
    // Generation after the build: glyphs this layout added itself are in its UVs already.
    builtGeneration_ = generation ? generation() : 0;
  }
}

void TextMesh::CollectDraws(const DrawContext&, std::vector<DrawItem>& out) {
  EnsureLayout();
  if (!layout_.mesh || materials_.empty() || !materials_[0]) return;
  if (!drawMaterial_ || drawMaterial_->shader() != materials_[0]->shader())
    drawMaterial_ = std::make_shared<Material>(*materials_[0]);
  drawMaterial_->CopyPropertiesFromMaterial(*materials_[0]);
  // Starts from the source material's colour each time, so the tint does not build up from frame
  // to frame.
  drawMaterial_->set_color(materials_[0]->color() * color_);
  // A layout without an atlas leaves the texture copied from the source material in place.
  if (layout_.atlas) drawMaterial_->set_mainTexture(layout_.atlas);
  DrawItem d;
  d.mesh = layout_.mesh;
  d.material = drawMaterial_;
  d.localToWorld = transform().localToWorldMatrix();
  d.sortingOrder = sortingOrder;
  d.cull = CullMode::Off;
  d.worldBounds = bounds();
  out.push_back(std::move(d));
}

}  // namespace engine
