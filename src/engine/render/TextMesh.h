#pragma once
// A 3D text label. It keeps the text's state; the glyphs come from a layout provider that the
// text module registers (SetLayoutProvider): given the TextMesh it returns a mesh of glyph quads
// in the object's local space, placed by anchor and alignment and scaled by characterSize, and
// the glyph atlas. The provider is asked again whenever text, size, anchor,
// alignment, font or colour change, and when the provider's atlas generation changes (the atlas
// grew or was cleared, so the glyphs' UVs moved). Without a provider nothing is drawn (headless
// tests assert on the state).
#include <functional>
#include <memory>
#include <string>

#include "engine/math/Color.h"
#include "engine/render/Renderer.h"

namespace engine {

enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight
};
enum class TextAlignment { Left, Center, Right };

struct TextMeshLayout {
  std::shared_ptr<Mesh> mesh;          // glyph quads, local space, vertex colours optional
  std::shared_ptr<Texture2D> atlas;    // white with coverage in alpha
};

class TextMesh : public Renderer {
 public:
  using LayoutProvider = std::function<TextMeshLayout(const TextMesh&)>;
  using GenerationProvider = std::function<uint64_t()>;
  // One provider for the whole program (the text module); nullptr removes it. generation, when
  // given, names the state of the atlas the layouts point into.
  static void SetLayoutProvider(LayoutProvider provider, GenerationProvider generation = nullptr);
  static void ResetLayoutProvider() { SetLayoutProvider(nullptr); }

  TextMesh();

  const std::string& text() const { return text_; }
  void set_text(const std::string& t);
  float characterSize() const { return characterSize_; }
  void set_characterSize(float s);
  int fontSize() const { return fontSize_; }  // 0: the font's default
  void set_fontSize(int s);
  TextAnchor anchor() const { return anchor_; }
  void set_anchor(TextAnchor a);
  TextAlignment alignment() const { return alignment_; }
  void set_alignment(TextAlignment a);
  Color color() const { return color_; }
  void set_color(const Color& c);
  const std::string& font() const { return font_; }  // font family name
  void set_font(const std::string& f);
  float lineSpacing = 1.0f;

  // Bumped by every change the layout depends on.
  uint64_t layoutVersion() const { return version_; }

  Bounds bounds() const override;
  void LateUpdate() override;
  void CollectDraws(const DrawContext& context, std::vector<DrawItem>& out) override;

 private:
  void EnsureLayout();
  void Changed() { ++version_; }
  std::string text_;
  float characterSize_ = 1.0f;
  int fontSize_ = 0;
  TextAnchor anchor_ = TextAnchor::UpperLeft;
  TextAlignment alignment_ = TextAlignment::Left;
  Color color_ = Color::white();
  std::string font_;
  uint64_t version_ = 1;
  uint64_t builtVersion_ = 0;
  uint64_t builtGeneration_ = 0;
  TextMeshLayout layout_;
  std::shared_ptr<Material> drawMaterial_;
};

}  // namespace engine
