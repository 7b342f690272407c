/*
 * Builds the radial menu's object tree in code and ties its three mode toggles to the editor's
 * interaction mode. A toggle's click runs an Enter method, which puts out the toggle lit before,
 * writes the shared mode and remembers the new toggle. Its unclick runs ResetMode, which undoes
 * all of that, so turning a toggle off is also the way out of a mode. Make has to fill the item
 * handles before it calls Bind, because Bind subscribes only to the toggles it finds at that
 * moment.
 */
#include "editor/radialmenu/TagMenuActions.h"

#include <type_traits>

#include "common/Config.h"
#include "common/Widgets.h"
#include "editor/radialmenu/RadialItems.h"
#include "editor/radialmenu/RadialMenuScript.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "player/ExperienceScript.h"

namespace editor {

using Mode = EditorState::InteractionMode;

// The mode is a static of EditorState, so it is shared by the whole editor and not kept per menu.
void TagMenuActions::SetEditorState(Mode mode) { EditorState::CurrentInteractionMode = mode; }

// With an empty item handle the mode is still entered, but no toggle is remembered as lit.
void TagMenuActions::EnterMode(Mode mode, ToggleableRadialItemScript* item) {
  engine::Handle<ToggleableRadialItemScript> entered(item);
  // The lit toggle goes off first; its unclick leaves the old mode and lets go of what is held.
  if (auto* lit = currentToggledItem.get(); lit && lit != item) lit->ToggleOff();
  // Must follow ToggleOff: the old toggle's unclick sets the mode to None and clears
  // currentToggledItem. In the reverse order, going from Move to Rotate would end in None with no
  // lit toggle.
  SetEditorState(mode);
  currentToggledItem = entered;
}

void TagMenuActions::EnterMoveMode() { EnterMode(Mode::InMoveMode, MoveModeItem.get()); }
void TagMenuActions::EnterRotateMode() { EnterMode(Mode::InRotateMode, RotateModeItem.get()); }
void TagMenuActions::EnterResizeMode() { EnterMode(Mode::InResizeMode, ResizeModeItem.get()); }

// Runs as the unclick handler, so it only clears state and does not call ToggleOff itself.
void TagMenuActions::ResetMode() {
  EditorState::CurrentInteractionMode = Mode::None;
  if (auto* experience = app::Config::experienceScript.get()) experience->UngrabAllObjects();
  currentToggledItem = nullptr;
}

// Leaves the mode through the lit toggle's unclick event. With nothing lit it does nothing, and
// the mode stays as it is.
void TagMenuActions::ResetMenu() {
  if (auto* lit = currentToggledItem.get()) lit->ToggleOff();
}

void TagMenuActions::Bind() {
  // The subscriptions hold a handle instead of this, and look it up at each event, since the items
  // are separate objects with their own lifetime.
  engine::Handle<TagMenuActions> self(this);
  auto bind = [&](ToggleableRadialItemScript* item, void (TagMenuActions::*enter)()) {
    if (!item) return;
    item->OnClickEvent.Subscribe([self, enter] {
      if (auto* s = self.get()) (s->*enter)();
    });
    item->OnUnclickEvent.Subscribe([self] {
      if (auto* s = self.get()) s->ResetMode();
    });
  };
  bind(MoveModeItem.get(), &TagMenuActions::EnterMoveMode);
  bind(RotateModeItem.get(), &TagMenuActions::EnterRotateMode);
  bind(ResizeModeItem.get(), &TagMenuActions::EnterResizeMode);
}

namespace RadialMenuTemplate {

namespace {

constexpr float kSize = 400;
// 400 canvas units make 0.16 m.
constexpr float kScale = 0.0004f;

// Gives every item the same full-size rect at the centre and sets no angle or sector fill, so
// items lie on top of each other until they are arranged.
template <class T>
T* MakeItem(engine::Transform* menu, const std::string& name, const std::string& label) {
  engine::RectTransform* root = app::Widgets::Rect(menu, name, {0.5f, 0.5f}, {0, 0}, {kSize, kSize});
  auto* item = root->sceneObject()->AddComponent<T>();
  auto* sector = app::Widgets::Panel(&root->transform(), "Sector", {0.16f, 0.18f, 0.22f, 0.92f}, {0.5f, 0.5f}, {0, 0},
                                     {kSize - 8, kSize - 8});
  sector->type = engine::Image::Type::Filled;
  sector->fillMethod = engine::Image::FillMethod::Radial360;
  sector->raycastTarget = false;
  item->Sector = sector;
  engine::RectTransform* group = app::Widgets::Rect(&root->transform(), "Item", {0.5f, 0.5f}, {0, 0}, {120, 70});
  item->Item = group;
  // The two kinds of item have different fields to fill; if constexpr compiles just the branch
  // that fits T.
  if constexpr (std::is_base_of_v<RadialItemScript, T>) {
    auto* bar = app::Widgets::Panel(&group->transform(), "ProgressBar", {1, 1, 1, 0.9f}, {0.5f, 0.5f}, {0, 0}, {70, 70});
    bar->type = engine::Image::Type::Filled;
    bar->fillMethod = engine::Image::FillMethod::Radial360;
    bar->set_fillAmount(0);
    bar->raycastTarget = false;
    item->ProgressBar = bar;
    item->Label = app::Widgets::Label(&group->transform(), "Label", label, 26, engine::TextAnchor::MiddleCenter,
                                      engine::Color::white(), {0.5f, 0.5f}, {0, 0}, {120, 40}, true);
    item->Label->raycastTarget = false;
  } else {
    auto* text = app::Widgets::Label(&group->transform(), "Label", label, 22, engine::TextAnchor::MiddleCenter,
                                     engine::Color::white(), {0.5f, 0.5f}, {0, 0}, {120, 40});
    text->raycastTarget = false;
    item->textMesh = text;
  }
  return item;
}

engine::SceneObject* Make(engine::Transform* parent) {
  engine::SceneObject* root = engine::SceneObject::Create("RadialMenu", parent);
  auto* rect = root->AddComponent<engine::RectTransform>();
  rect->set_sizeDelta({kSize, kSize});
  rect->set_localScale({kScale, kScale, kScale});
  root->AddComponent<engine::Canvas>();
  auto* group = root->AddComponent<engine::CanvasGroup>();
  // The menu does not stop UI raycasts from reaching what lies behind it.
  group->blocksRaycasts = false;
  // Items in ring order: move at the top, then counter-clockwise rotate, resize, the tag's name.
  auto* move = MakeItem<ToggleableRadialItemScript>(&root->transform(), "MoveMode", "Move");
  auto* rotate = MakeItem<ToggleableRadialItemScript>(&root->transform(), "RotateMode", "Rotate");
  auto* resize = MakeItem<ToggleableRadialItemScript>(&root->transform(), "ResizeMode", "Resize");
  // The label starts empty, and the item is not kept because no mode is bound to it.
  MakeItem<SelectedTagRadialItemScript>(&root->transform(), "SelectedTag", "");
  // The arrow turns about the centre towards the thumb.
  engine::RectTransform* arrow = app::Widgets::Rect(&root->transform(), "DirectionalArrow", {0.5f, 0.5f}, {0, 0}, {0, 0});
  // Shifted along x from the arrow's zero-size rect, so turning the arrow swings the bar round the
  // centre. With a centred pivot, 90 long at 55 runs from 10 to 100.
  auto* bar = app::Widgets::Panel(&arrow->transform(), "Bar", {1, 1, 1, 0.85f}, {0.5f, 0.5f}, {55, 0}, {90, 10});
  bar->raycastTarget = false;
  arrow->sceneObject()->SetActive(false);

  auto* actions = root->AddComponent<TagMenuActions>();
  actions->MoveModeItem = move;
  actions->RotateModeItem = rotate;
  actions->ResizeModeItem = resize;
  actions->Bind();
  auto* menu = root->AddComponent<RadialMenuScript>();
  menu->Group = group;
  menu->DirectionalArrow = arrow->sceneObject();
  // Comes last, when all four items are children of the root and the script's fields are set.
  menu->AdjustRadialItem();
  return root;
}

}  // namespace

void Register() { engine::Resources::RegisterTemplate(Path, Make); }

}  // namespace RadialMenuTemplate

}  // namespace editor
