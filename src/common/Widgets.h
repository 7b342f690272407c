#pragma once
// Small builders of interface objects for the templates made in code: rectangles, panels,
// labels and buttons on the GUI canvas (sizes in canvas units).
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/render/TextMesh.h"

namespace engine {
class Button;
class Image;
class RectTransform;
class SceneObject;
class Text;
class Transform;
}  // namespace engine

namespace app::Widgets {

// The page palette.
inline constexpr engine::Color Background{0.106f, 0.118f, 0.153f, 1.0f};
inline constexpr engine::Color Surface{0.161f, 0.176f, 0.224f, 1.0f};
inline constexpr engine::Color TextColor{0.95f, 0.96f, 0.97f, 1.0f};
inline constexpr engine::Color MutedText{0.70f, 0.73f, 0.78f, 1.0f};

// A child with a rectangle: anchored at anchor (0..1 of the parent), its pivot there too,
// offset by position, of the given size.
engine::RectTransform* Rect(engine::Transform* parent, const std::string& name, engine::Vector2 anchor,
                            engine::Vector2 position, engine::Vector2 size);
// A child covering its parent.
engine::RectTransform* Stretched(engine::Transform* parent, const std::string& name);
engine::Image* Panel(engine::Transform* parent, const std::string& name, const engine::Color& color,
                     engine::Vector2 anchor, engine::Vector2 position, engine::Vector2 size);
engine::Text* Label(engine::Transform* parent, const std::string& name, const std::string& text, int fontSize,
                    engine::TextAnchor alignment, const engine::Color& color, engine::Vector2 anchor,
                    engine::Vector2 position, engine::Vector2 size, bool bold = false);
// A button with a centred label child named "Text".
engine::Button* TextButton(engine::Transform* parent, const std::string& name, const std::string& label,
                           const engine::Color& color, engine::Vector2 anchor, engine::Vector2 position,
                           engine::Vector2 size);
// The label of a button made by TextButton.
engine::Text* ButtonLabel(engine::Button* button);

// Keeps a wrapped text inside its rectangle: when its lines would run below the box it steps the
// font size down (to minSize at most), so a long message or translation is never cut off.
class FitText : public engine::Component {
 public:
  int maxSize = 0;  // 0: the text's size when fitting starts
  int minSize = 12;
  void LateUpdate() override;
  // Fits now (the rectangle must be laid out).
  void Fit();

 private:
  engine::Handle<engine::Text> text_;
  std::string fitted_;
  float width_ = -1, height_ = -1;
};
// Adds FitText to text and returns text.
engine::Text* Fitted(engine::Text* text, int minSize = 12);

// A button made by TextButton greys its label while it is not interactable, so a button that
// cannot act does not look as if it could.
class DisabledLook : public engine::Component {
 public:
  static constexpr float DisabledAlpha = 0.4f;
  engine::Handle<engine::Button> button;
  engine::Handle<engine::Text> label;
  void LateUpdate() override;
};

}  // namespace app::Widgets
