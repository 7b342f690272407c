#pragma once
// The panel of an information tag: a world-space canvas of baseSize units per scene unit with a
// background, a title and a text (shaped by the text module, so right-to-left scripts join and
// run the right way).
#include <map>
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
  engine::Handle<engine::Image> picture;  // formats 1 to 4

  // An "InfoFormat<format>" object under parent holding the panel, its title and its text, and
  // a picture above (1), left of (2), right of (3) or below (4) them.
  static CanvasTag* Create(engine::SceneObject* parent, int format);
  // "/n" in the text becomes a line break; style colours that do not parse are left alone. The
  // picture is the media's stored file (localPaths: media id to file) when it decodes; otherwise
  // the panel keeps its placeholder.
  void GenerateContent(const std::optional<std::string>& titleContent, const std::optional<std::string>& textContent,
                       const std::string& mediaId, const model::PanelStyle* style,
                       const std::map<std::string, std::string>* localPaths = nullptr);
  // width x height scene units, centred.
  void SetSizePos(float width, float height);
  void AddTransparency();
};

}  // namespace player
