/*
 * Lays out rows or columns of instruction steps and sets how a content block behaves inside a
 * layout. Create builds the steps with blank badges, and the numbers come later from OnEnable,
 * which walks the finished hierarchy, so a number depends on where a step sits and not on its key.
 * PageContentScript is separate from the steps: it turns its display type into layout element
 * settings.
 */
#include "app/pages/Instructions.h"

#include <string>
#include <vector>

#include "app/LocalizedLabel.h"
#include "common/MorvelColors.h"
#include "common/Widgets.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Vector2.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace app {

void MorvelInstructionScript::SetInstructionNumber(int number) {
  if (engine::Text* text = InstructionNumber.get()) text->set_text(std::to_string(number));
}

void MorvelInstructionsScript::OnEnable() {
  int number = 0;
  // The counter rises before each call, so the first step found gets 1.
  for (MorvelInstructionScript* step : GetComponentsInChildren<MorvelInstructionScript>(true))
    step->SetInstructionNumber(++number);
}

MorvelInstructionsScript* MorvelInstructionsScript::Create(engine::Transform* parent, const std::vector<std::string>& keys,
                                                          float y, float stepWidth, bool column) {
  using namespace Widgets;
  constexpr float kStepHeight = 52;
  const float count = static_cast<float>(keys.size());
  // Three keys at a stepWidth of 200 give a row of 600 by 52 or a column of 200 by 156. With no
  // keys the block has no length and no steps.
  const engine::Vector2 size = column ? engine::Vector2(stepWidth, kStepHeight * count)
                                      : engine::Vector2(stepWidth * count, kStepHeight);
  engine::RectTransform* block =
      Rect(parent, column ? "InstructionsColumn" : "Instructions", {0.5f, 0}, {0, y}, size);
  for (size_t i = 0; i < keys.size(); ++i) {
    const float at = static_cast<float>(i) + 0.5f;
    // Half a step is added so that the position is a step's centre, measured from the block's
    // centre. The three 200-wide steps of a row fall at x = -200, 0 and 200; in a column they fall
    // at y = 52, 0 and -52, the first key on top.
    const engine::Vector2 position = column ? engine::Vector2(0, size.y / 2 - kStepHeight * at)
                                            : engine::Vector2(-size.x / 2 + stepWidth * at, 0);
    engine::RectTransform* stepRect =
        Rect(&block->transform(), "Instruction", {0.5f, 0.5f}, position, {stepWidth, kStepHeight});
    auto* step = stepRect->sceneObject()->AddComponent<MorvelInstructionScript>();
    engine::Image* badge =
        Panel(&stepRect->transform(), "Badge", MorvelColors::Green, {0, 0.5f}, {8, 0}, {36, 36});
    badge->raycastTarget = false;
    step->InstructionNumber = Label(&badge->transform(), "InstructionNumber", "", 20, engine::TextAnchor::MiddleCenter,
                                    Background, {0.5f, 0.5f}, {0, 0}, {36, 36}, true);
    // The 62 taken off the width is the 54 of the text's offset plus 8, the same margin the badge
    // has at the left.
    engine::Text* text = Fitted(Label(&stepRect->transform(), "Text", "", 18, engine::TextAnchor::MiddleLeft, TextColor,
                                      {0, 0.5f}, {54, 0}, {stepWidth - 62, 48}));
    text->sceneObject()->AddComponent<LocalizedLabel>()->SetKey(keys[i]);
  }
  // Added after the steps, because its OnEnable can number only the steps that already exist
  // beneath it.
  return block->sceneObject()->AddComponent<MorvelInstructionsScript>();
}

void PageContentScript::Start() { UpdateLayout(); }

void PageContentScript::UpdateLayout() {
  // An existing layout element is reused, so UpdateLayout can be called again after _displayType
  // changes.
  auto* layout = GetComponent<engine::LayoutElement>();
  if (!layout) layout = sceneObject()->AddComponent<engine::LayoutElement>();
  // These two types are placed outside the parent's layout. Card and FullPage stay in it, and of
  // those FullPage alone asks for a share of the spare space.
  const bool ignores = _displayType == DisplayType::AnchoredFullPage || _displayType == DisplayType::Centered;
  const float flexible = _displayType == DisplayType::FullPage ? 1.0f : 0.0f;
  layout->set_ignoreLayout(ignores);
  layout->set_flexibleWidth(flexible);
  layout->set_flexibleHeight(flexible);
  if (auto* fitter = GetComponent<engine::ContentSizeFitter>()) fitter->set_enabled(_displayType == DisplayType::Centered);
}

}  // namespace app
