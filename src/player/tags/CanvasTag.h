#pragma once
// The panel of an information tag: a world-space canvas of baseSize units per scene unit with a
// background, a title and a text (shaped by the text module, so right-to-left scripts join and
// run the right way).
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Canvas;
class Image;
class RectTransform;
class SceneObject;
class Text;
}  // namespace engine

namespace model {
struct PanelStyle;
}

namespace player {

class CanvasTag : public engine::Component {
 public:
  static constexpr float baseSize = 400;
  static constexpr int TemplateTitleSize = 48;
  static constexpr int TemplateTextSize = 32;

  engine::Handle<engine::RectTransform> canvas;
  engine::Handle<engine::Text> title;
  engine::Handle<engine::Text> text;
  engine::Handle<engine::Image> background;

  // An "InfoFormat<format>" object under parent holding the panel, its title and its text.
  static CanvasTag* Create(engine::SceneObject* parent, int format);
  // "/n" in the text becomes a line break; style colours that do not parse are left alone.
  void GenerateContent(const std::optional<std::string>& titleContent, const std::optional<std::string>& textContent,
                       const model::PanelStyle* style);
  // width x height scene units, centred.
  void SetSizePos(float width, float height);
  void AddTransparency();
};

}  // namespace player
