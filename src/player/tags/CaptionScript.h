#pragma once
// A text label (tag captions, text tags, timers, output texts) on a small world-space canvas,
// with an optional coloured background. The drawing fills the fields before Start.
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "model/Topic.h"

namespace engine {
class Image;
class SceneObject;
class Text;
}  // namespace engine

namespace player {

class CaptionScript : public engine::Component {
 public:
  static constexpr int TemplateFontSize = 40;

  engine::Handle<engine::Image> textBackground;
  engine::Handle<engine::Text> textObject;
  engine::Color backgroundColor{0, 0, 0, 0.6f};
  engine::Color textColor = engine::Color::white();
  std::optional<std::string> text;
  int size = 5;  // the style's font size; 5 keeps the template size
  std::optional<std::string> font;  // the style's font family; the template's when absent
  bool hasBackground = false;
  model::Topic::TextAlignEnum textAlignment = model::Topic::TextAlignEnum::Center;

  // The label's elements under parent, centred at localPosition.
  static CaptionScript* Create(engine::SceneObject* parent, const std::string& name);
  void Start() override;
  // Shown with one space on each side; nothing for no text.
  void ChangeText(const std::optional<std::string>& newText);
};

}  // namespace player
