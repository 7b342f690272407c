#pragma once
// A label: shaped with the text module (Arabic joined and right to left), aligned in the
// rectangle, wrapped at its width or overflowing it, truncated below it or overflowing it.
// Font sizes are in canvas units. Rich-text tags are not interpreted.
#include <memory>
#include <string>

#include "engine/render/TextMesh.h"
#include "engine/text/TextShaper.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"

namespace engine {

class Font;

enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

class Text : public Graphic, public ILayoutElement {
 public:
  Text();

  const std::string& text() const { return text_; }
  void set_text(const std::string& t) { text_ = t; }
  std::shared_ptr<Font> font() const { return font_; }
  void set_font(std::shared_ptr<Font> f) { font_ = std::move(f); }
  // By family or resource name ("OpenSansSemiBold"); an unknown name keeps the current font.
  bool SetFontFamily(const std::string& name);
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  float lineSpacing = 1;
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  // Auto: each paragraph takes the direction of its first strong character.
  TextDirection direction = TextDirection::Auto;
  bool supportRichText = false;

  // The shaped lines at the current rectangle width (cached).
  const ShapedText& shaped();
  // Local position (on the baseline) of the character starting at byteIndex, or of the end.
  Vector2 GetCaretPosition(size_t byteIndex);

  float minWidth() const override { return 0; }
  float minHeight() const override { return 0; }
  float preferredWidth() const override;
  float preferredHeight() const override;
  float flexibleWidth() const override { return -1; }
  float flexibleHeight() const override { return -1; }

  std::shared_ptr<Texture2D> mainTexture() const override;
  void OnPopulateMesh(VertexHelper& vh) override;
  void WriteMeshKey(MeshKey& key) const override;

 private:
  TextStyle Style() const;
  const ShapedText& ShapeAt(float width) const;
  float pixelsPerUnit() const;

  std::string text_;
  std::shared_ptr<Font> font_;
  struct Cache {
    std::string text;
    const Font* font = nullptr;
    float size = 0, spacing = 0, width = -1;
    TextDirection direction = TextDirection::Auto;
    ShapedText shaped;
    bool valid = false;
  };
  mutable Cache layout_, measure_;
};

}  // namespace engine
