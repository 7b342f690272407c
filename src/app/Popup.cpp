/*
 * Fills a pop-up's texts, labels and colours, then runs one button's callbacks as a coroutine that
 * ends by closing it. The setters write straight into the widgets, so a caller sets the texts
 * before Start, which reads them once to decide what to hide. Yes and No share Press and its busy
 * flag, so a run of one button also blocks the other. Press ends in Close, which makes
 * PopUpManager forget the object before its destruction is requested.
 */
#include "app/Popup.h"

#include <vector>

#include "app/MorvelWidgets.h"
#include "app/PopUpManager.h"
#include "common/MorvelColors.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace app {

namespace {

// No text is stored as an empty string, which is what Start looks for. An unset element is
// skipped.
void SetText(engine::Text* element, const std::optional<std::string>& text) {
  if (element) element->set_text(text.value_or(std::string()));
}

engine::SceneObject* ButtonObject(engine::Text* label) {
  return label ? label->sceneObject()->parentObject() : nullptr;
}

// The first object of that name below t (breadth first).
engine::Transform* FindDescendant(engine::Transform& t, const std::string& name) {
  // The queue grows while it is walked, so it is indexed: push_back may reallocate and would
  // invalidate iterators. The object t itself is not tested.
  std::vector<engine::Transform*> queue(t.children().begin(), t.children().end());
  for (size_t i = 0; i < queue.size(); ++i) {
    if (queue[i]->sceneObject()->name == name) return queue[i];
    for (engine::Transform* c : queue[i]->children()) queue.push_back(c);
  }
  return nullptr;
}

}  // namespace

void Popup::set_MainText(const std::optional<std::string>& text) { SetText(popupMainText.get(), text); }
void Popup::set_SecondaryText(const std::optional<std::string>& text) { SetText(popupSecondaryText.get(), text); }
namespace {
// A styled button redraws its label from its own texts: the caller's label becomes its custom
// text, and an empty one leaves no default label behind.
void SetLabel(engine::Text* label, const std::optional<std::string>& text) {
  SetText(label, text);
  engine::SceneObject* button = ButtonObject(label);
  MorvelButtonScript* script = button ? button->GetComponent<MorvelButtonScript>() : nullptr;
  if (!script) return;
  script->set_CustomButtonText(text.value_or(std::string()));
  if (!text || text->empty()) script->ButtonText.clear();
}
}  // namespace

void Popup::set_YesText(const std::optional<std::string>& text) { SetLabel(popupYesText.get(), text); }
void Popup::set_NoText(const std::optional<std::string>& text) { SetLabel(popupNoText.get(), text); }

namespace {
// The colour block tints the button's graphic, which is white so that the block's colours show.
void SetButtonColor(engine::Button* button, const engine::Color& color) {
  if (!button) return;
  if (engine::Graphic* graphic = button->targetGraphic.get()) graphic->set_color(engine::Color::white());
  const engine::ColorBlock block = MorvelColors::GetButtonColorBlockFromColor(color);
  button->set_colors(block);
  // The script keeps its own background colours, so they get the same block as the button and the
  // two do not differ.
  if (auto* script = button->sceneObject()->GetComponent<MorvelButtonScript>()) script->ButtonColors.BackgroundColors = block;
}
}  // namespace

void Popup::set_YesButtonColor(const engine::Color& color) { SetButtonColor(popupYesButton.get(), color); }

void Popup::set_NoButtonColor(const engine::Color& color) { SetButtonColor(popupNoButton.get(), color); }

void Popup::Start() {
  // Text given after this point does not bring a hidden object back, since the setters change only
  // the text.
  for (engine::Text* element : {popupMainText.get(), popupSecondaryText.get()})
    if (element && element->text().empty()) element->sceneObject()->SetActive(false);
  for (engine::Text* label : {popupYesText.get(), popupNoText.get()})
    if (label && label->text().empty())
      if (engine::SceneObject* button = ButtonObject(label)) button->SetActive(false);
}

engine::Task<void> Popup::Yes() { return Press(true); }
engine::Task<void> Popup::No() { return Press(false); }

engine::Task<void> Popup::Press(bool yes) {
  if (busy_) co_return;
  busy_ = true;
  // Held by the coroutine itself, so it can still tell after the callbacks whether this pop-up
  // exists. Members may be touched only after that check.
  const auto life = this->life();
  // The callbacks of this press, even if the caller replaces them meanwhile.
  const std::function<void()> action = yes ? _yesAction : _noAction;
  const std::function<engine::Task<void>()> task = yes ? _yesTask : _noTask;
  try {
    if (action) action();
    if (task) co_await task();
  } catch (...) {
    // A failed run frees the buttons for another press, unless the callback destroyed the pop-up
    // and busy_ with it.
    if (life->alive) busy_ = false;
    throw;
  }
  if (!life->alive) co_return;
  busy_ = false;
  Close();
}

void Popup::Close() {
  engine::SceneObject* self = sceneObject();
  // Forget ignores a pop-up that is not the current one, so one that the callback has just opened
  // stays registered.
  PopUpManager::Forget(self);
  // The callback may have had this object destroyed already; then no second request is made.
  if (!self->destroyRequested()) engine::Destroy(self);
}

void Popup::DisableButtons() {
  if (engine::Transform* buttons = FindDescendant(transform(), "Buttons"))
    for (engine::Transform* button : buttons->children()) button->sceneObject()->SetActive(false);
}

engine::Routine Popup::FitColliderToRect() {
  co_await engine::NextFrame();
  auto* collider = GetComponent<engine::BoxCollider>();
  auto* rect = dynamic_cast<engine::RectTransform*>(&transform());
  if (!collider || !rect) co_return;
  // Read only after the frame's wait, as the layout may still change the size before it. A
  // rectangle of 400 by 300 gives a collider of 400 by 300 by 10.
  const engine::Vector2 size = rect->size();
  collider->size = engine::Vector3(size.x, size.y, 10.0f);
}

void Popup::DisableNoButton() {
  if (engine::SceneObject* button = ButtonObject(popupNoText.get())) button->SetActive(false);
}

}  // namespace app
