#pragma once
// The items of the radial menu: a sector (a radially filled image) and a group of icon and label.
// A plain item clicks after a 0.5 s hold; a toggle turns on and off; the selected-tag item only
// shows the selected tag's name.
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/math/Color.h"

namespace engine {
class Image;
class Text;
class Transform;
}  // namespace engine

namespace editor {

class AbstractRadialItem : public engine::Component {
 public:
  engine::Handle<engine::Image> Sector;
  engine::Handle<engine::Transform> Item;
};

class RadialItemScript : public AbstractRadialItem {
 public:
  engine::Color NormalColor{0.16f, 0.18f, 0.22f, 0.92f};
  engine::Color HoverColor{0.25f, 0.42f, 0.78f, 1};
  engine::Color DisabledHoverColor{0.35f, 0.35f, 0.38f, 1};
  engine::Color EnabledIconAndTextColor = engine::Color::white();
  engine::Color DisabledIconAndTextColor{0.55f, 0.55f, 0.55f, 1};
  engine::Color ProgressBarColor{1, 1, 1, 0.9f};
  engine::Event<> OnClickEvent;
  engine::Handle<engine::Image> Icon;
  engine::Handle<engine::Text> Label;
  engine::Handle<engine::Image> ProgressBar;
  bool isEnabled = true;

  // Highlights; with triggerSelection, an enabled item starts its hold unless a pop-up is open.
  virtual void Activate(bool triggerSelection);
  virtual void SetActivatedColors();
  virtual void Deactivate();
  virtual void SetDeactivatedColors();
  virtual void Click();
  virtual void Disable();
  void Enable();
  void SetItemColor(const engine::Color& color);
  bool Holding() const { return !hold_.done(); }

 protected:
  void SetSectorColor(const engine::Color& color);
  engine::Routine DelayedSelection(float selectionTime);
  engine::RoutineHandle hold_;
};

class ToggleableRadialItemScript : public RadialItemScript {
 public:
  engine::Event<> OnUnclickEvent;
  engine::Color ToggledNormalColor{0.12f, 0.45f, 0.26f, 0.95f};
  engine::Color ToggledHoverColor{0.2f, 0.62f, 0.36f, 1};
  engine::Color ToggledProgressBarColor{1, 0.85f, 0.2f, 1};
  bool toggled = false;
  bool hovered = false;

  void Activate(bool triggerSelection) override;
  void SetActivatedColors() override;
  void Deactivate() override;
  void SetDeactivatedColors() override;
  void Click() override;
  void Disable() override;
  void ToggleOn();
  void ToggleOff();
  void UpdateColor();
};

// Shows the name of the editor's selected tag, or nothing.
class SelectedTagRadialItemScript : public AbstractRadialItem {
 public:
  engine::Handle<engine::Text> textMesh;
  void Update() override;
};

}  // namespace editor
