#pragma once
// The score panel of a score tag: up to three counters of the running experience (stars won,
// worlds discovered, tags activated), each "value/total", refreshed when it is prepared, when it
// starts and at each activation of the tag. The totals are refreshed with the values: a panel of
// the first world is prepared while the later worlds are still being created and counted.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "model/Topic.h"
#include "player/tags/TagControllerScript.h"

namespace engine {
class Image;
class RectTransform;
class SceneObject;
class Text;
}  // namespace engine

namespace model {
class PanelTagStyle;
}

namespace player {

class ExperienceScript;
class TopicScript;

class ScoreTagContent : public engine::Component {
 public:
  engine::Handle<engine::Text> score;
  // "n" becomes the total and "m" the value 0; every text of the slot takes the colour and font.
  void Init(int total, const engine::Color& textColor, const std::string& fontFamily);
  // Every run of digits before a "/" becomes the value.
  void UpdateValue(int value);
  // Every run of digits after a "/" becomes the total.
  void UpdateTotal(int total);
};

class ScoreTag : public engine::Component {
 public:
  int ScoreAmount = 1;
  engine::Handle<engine::RectTransform> canvas;
  engine::Handle<engine::Text> title;
  engine::Handle<engine::Image> background;
  engine::Handle<ScoreTagContent> WonStar, DiscoveredScene1, DiscoveredScene2, ActivatedTag;
  engine::Handle<TopicScript> topic;
  ExperienceScript* Experience = nullptr;

  void Prepare(const model::Topic::SpecialAttributes& attributes, const model::PanelTagStyle& style);
  void UpdateValues();
  void AddTransparency();
  // The panel's size in world units.
  engine::Vector2 SetSizePos(int fontSize, float width, float height);
  void Start() override { UpdateValues(); }
  // Refreshes the values when its tag activates.
  void Update() override;

  // The panel's objects on root (the drawing's "Score<n>" holder), laid out for n counters.
  static ScoreTag* Build(engine::SceneObject* root, int counters);
  static constexpr float TemplateWidth = 400, TemplateHeight = 100;

 private:
  TagActivationWatch watch_;
};

}  // namespace player
