#pragma once
// What the radial menu's mode toggles do: each toggle's click enters its mode (turning the lit
// one off first), its unclick leaves every mode and releases what the pointers hold.
#include "editor/EditorState.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace editor {

class ToggleableRadialItemScript;

class TagMenuActions : public engine::Component {
 public:
  engine::Handle<ToggleableRadialItemScript> MoveModeItem, RotateModeItem, ResizeModeItem;
  engine::Handle<ToggleableRadialItemScript> currentToggledItem;

  void EnterMoveMode();
  void EnterRotateMode();
  void EnterResizeMode();
  void ResetMode();
  void ResetMenu();
  void SetEditorState(EditorState::InteractionMode mode);
  // Binds the toggles' click and unclick events to these actions.
  void Bind();

 private:
  void EnterMode(EditorState::InteractionMode mode, ToggleableRadialItemScript* item);
};

// The menu template built in code, under the resource path the magnet pointers instantiate.
namespace RadialMenuTemplate {
constexpr const char* Path = "Gui/Prefabs/Editor/RadialMenu/RadialMenu";
void Register();
}  // namespace RadialMenuTemplate

}  // namespace editor
