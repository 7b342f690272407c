#pragma once
// Shared page blocks: numbered instruction steps, and the layout mode of a page's content block.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Text;
class Transform;
}  // namespace engine

namespace app {

// One step; shows the number its block gives it.
class MorvelInstructionScript : public engine::Component {
 public:
  engine::Handle<engine::Text> InstructionNumber;
  void SetInstructionNumber(int number);
};

// A block of steps: each time it is enabled it numbers its steps 1, 2, 3... in hierarchy order,
// so adding or hiding a step on a template never leaves a wrong number.
class MorvelInstructionsScript : public engine::Component {
 public:
  void OnEnable() override;
  // A block of steps, one per table key, laid in a row (or a column) under parent, anchored at
  // its bottom centre, at y; each step a numbered badge and its text.
  static MorvelInstructionsScript* Create(engine::Transform* parent, const std::vector<std::string>& keys, float y,
                                          float stepWidth, bool column = false);
};

enum class DisplayType { Card = 0, FullPage = 1, AnchoredFullPage = 2, Centered = 3 };

// How a page's content block takes its place in the page's layout.
class PageContentScript : public engine::Component {
 public:
  DisplayType _displayType = DisplayType::Card;
  void Start() override;
  // Applies the display type to the block's layout element (and size fitter, when it has one).
  void UpdateLayout();
};

}  // namespace app
