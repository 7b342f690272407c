#pragma once
// One pop-up: a title, a body and up to two buttons. Pressing yes (no) runs its action, then
// awaits its task, then closes this pop-up. While a button's run is under way further presses are
// ignored. A run whose action or task throws leaves the pop-up open; the failure goes to the
// unhandled-error report. At its first frame the pop-up hides an empty title or body and a button
// whose label is empty. Main thread only.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Task.h"
#include "engine/math/Color.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

namespace app {

class Popup : public engine::Component {
 public:
  // Set by the template.
  engine::Handle<engine::Text> popupMainText, popupSecondaryText;
  // The labels; each button's object is its label's parent.
  engine::Handle<engine::Text> popupYesText, popupNoText;
  engine::Handle<engine::Button> popupYesButton, popupNoButton;

  void set_MainText(const std::optional<std::string>& text);
  void set_SecondaryText(const std::optional<std::string>& text);
  void set_YesText(const std::optional<std::string>& text);
  void set_NoText(const std::optional<std::string>& text);
  void set_YesAction(std::function<void()> action) { _yesAction = std::move(action); }
  void set_NoAction(std::function<void()> action) { _noAction = std::move(action); }
  void set_YesTask(std::function<engine::Task<void>()> task) { _yesTask = std::move(task); }
  void set_NoTask(std::function<engine::Task<void>()> task) { _noTask = std::move(task); }
  void set_YesButtonColor(const engine::Color& color);
  void set_NoButtonColor(const engine::Color& color);

  engine::Task<void> Yes();
  engine::Task<void> No();
  // Closes this pop-up.
  void Close();
  // Hides every child of the child named "Buttons".
  void DisableButtons();
  void DisableNoButton();
  // A button's run is under way.
  bool IsBusy() const { return busy_; }

  void Start() override;
  // Waits one frame (for the layout), then sizes the box collider to the rectangle (depth 10).
  engine::Routine FitColliderToRect();

 private:
  engine::Task<void> Press(bool yes);

  std::function<void()> _yesAction, _noAction;
  std::function<engine::Task<void>()> _yesTask, _noTask;
  bool busy_ = false;
};

}  // namespace app
