/*
 * Lays the active items out round a ring and turns the pad position into a highlighted item. Each
 * Update reads the pad; GetCurrentSelection maps its angle to an item and ProcessSelection moves
 * the highlight, which starts or stops the item's own hold. Layout and selection must agree on
 * order and angles: item 0 is at the top and the others follow counterclockwise. Show, Hide,
 * MakeInactive and MakeActive decide whether input counts, and the two last also set the group's
 * alpha.
 */
#include "editor/radialmenu/RadialMenuScript.h"

#include <algorithm>
#include <cmath>

#include "devices/DesktopController.h"
#include "devices/DeviceSettings.h"
#include "devices/VRControllerScript.h"
#include "editor/radialmenu/RadialItems.h"
#include "editor/radialmenu/TagMenuActions.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"

namespace editor {

namespace {
constexpr float kPi = 3.14159265358979f;
// Frame times are summed in floats: a hold or fade of exactly its length counts as complete.
constexpr float kTimeSlack = 1e-4f;
}  // namespace

bool RadialMenuScript::IsBeingUsed() const {
  // The flag keeps its last value while Update does not run, so a menu hidden through a parent is
  // ruled out by the hierarchy check.
  return isBeingUsed_ && takesInput_ && sceneObject()->activeInHierarchy();
}

void RadialMenuScript::Awake() { AdjustRadialItem(); }

void RadialMenuScript::Initialize(devices::VRControllerScript* controller) {
  Controller = controller;
  // Covers a call that comes before Awake has laid out the items.
  if (radialItems.empty()) AdjustRadialItem();
}

void RadialMenuScript::AdjustRadialItem() {
  radialItems.clear();
  // Active items, whether or not the menu itself is shown now.
  for (auto* item : sceneObject()->GetComponentsInChildren<AbstractRadialItem>(true)) {
    // The walk stops below the menu's own object, so a hidden menu does not make all its items
    // look inactive. An item switched on or off later changes the ring only when this method runs
    // again.
    bool active = true;
    for (engine::Transform* t = &item->transform(); t && t != &transform(); t = t->parent())
      active = active && t->sceneObject()->activeSelf();
    if (active) radialItems.emplace_back(item);
  }
  const int n = static_cast<int>(radialItems.size());
  for (int i = 0; i < n; ++i) AdjustFillSize(*radialItems[i], n, i, IconRadius);
}

void RadialMenuScript::AdjustFillSize(AbstractRadialItem& item, int totalElements, int index, float iconRadius) {
  // AdjustRadialItem never gets here with zero, as its loop does not run for an empty ring.
  if (totalElements == 0) throw std::invalid_argument("Total number of elements in AdjustFillSize is 0.");
  if (auto* sector = item.Sector.get()) {
    sector->set_fillAmount(1.0f / static_cast<float>(totalElements));
    // With four items each sector fills 0.25; item 0 is turned to 90 * 0.5 + 180 = 225 degrees,
    // item 1 to 315.
    sector->transform().set_localEulerAngles(
        {0, 0, 360.0f / static_cast<float>(totalElements) * (static_cast<float>(index) + 0.5f) + 180.0f});
  }
  if (auto* group = item.Item.get()) {
    const engine::Vector2 p = CalculateIconPosition(totalElements, index, iconRadius);
    group->set_localPosition({p.x, p.y, 0});
  }
}

engine::Vector2 RadialMenuScript::CalculateIconPosition(int totalElements, int index, float iconRadius) {
  // The minus sign makes the order counterclockwise: with four items, index 1 gives -90 degrees
  // and so x = -IconRadius, y = 0, the left side.
  const float t = -2.0f * kPi * static_cast<float>(index) / static_cast<float>(totalElements);
  return {std::sin(t) * iconRadius, std::cos(t) * iconRadius};
}

AbstractRadialItem* RadialMenuScript::GetCurrentSelection(float x, float y) {
  const float a = std::atan2(y, x) * 57.29578f;
  if (auto* arrow = DirectionalArrow.get()) arrow->transform().set_localEulerAngles({0, 0, a});
  const int n = static_cast<int>(radialItems.size());
  // No items, no selection (and no division by zero).
  if (n == 0) return nullptr;
  const int w = 360 / n;
  // Shifts the angle so that item 0's sector, centred on 90 degrees, starts at 0; adding 360 keeps
  // the value positive for fmod. With four items w is 90: pad up gives 90 - 45 + 360 = 405, so 45
  // and index 0; pad left gives 135 and index 1. With seven items w is 51, and 358 / 51 would give
  // index 7, hence the limit below.
  currentAngle = std::fmod(a - static_cast<float>(90 - w / 2) + 360.0f, 360.0f);
  // A width rounded down leaves a last stretch past the last sector: it counts as the last one.
  const int index = std::min(static_cast<int>(currentAngle / static_cast<float>(w)), n - 1);
  return radialItems[static_cast<size_t>(index)].get();
}

void RadialMenuScript::DeactivateHighlighted() {
  if (auto* previous = previousSelection.get()) previous->Deactivate();
  previousSelection = nullptr;
}

void RadialMenuScript::ProcessSelection(AbstractRadialItem* item) {
  if (auto* selectable = dynamic_cast<RadialItemScript*>(item)) {
    // Staying on an item does not activate it again, so one stay gives at most one click and a
    // toggle does not flip every half second.
    if (previousSelection.get() == selectable) return;
    engine::Handle<RadialItemScript> former = previousSelection;
    selectable->Activate(!preventSelection);
    if (auto* f = former.get()) f->Deactivate();
    previousSelection = selectable;
    return;
  }
  // An item that cannot be clicked, such as the selected-tag one, or a destroyed one only clears
  // the highlight.
  DeactivateHighlighted();
}

void RadialMenuScript::Update() {
  // On a desktop the mouse is the controller and the ray leaves the eye: the ring sits below the
  // cursor's line, far enough to be read; on a controller it lies just above it.
  transform().set_localPosition(devices::DesktopControllerStandIn::Active() ? engine::Vector3(0, -0.09f, 0.32f)
                                                                            : engine::Vector3(0, 0.03f, 0.06f));
  if (!takesInput_) return;
  auto* controller = Controller.get();
  const engine::Vector2 p =
      controller ? devices::DeviceSettings::Current().Controls().GetTouchpadPosition(controller->type, true)
                 : engine::Vector2(0, 0);
  position = p;
  // Exactly (0, 0) means an untouched pad; a missing controller reads the same and so drops any
  // hold.
  if (p.x == 0 && p.y == 0) {
    if (auto* arrow = DirectionalArrow.get()) arrow->SetActive(false);
    DeactivateHighlighted();
    isBeingUsed_ = false;
  } else {
    isBeingUsed_ = true;
    if (auto* arrow = DirectionalArrow.get()) arrow->SetActive(true);
    ProcessSelection(GetCurrentSelection(p.x, p.y));
  }
  // Cleared only after a frame that took input. A thumb already resting on a sector at Show
  // highlights it without a hold, and must leave that sector and return to start one.
  preventSelection = false;
}

void RadialMenuScript::Show() {
  sceneObject()->SetActive(true);
  preventSelection = true;
}

void RadialMenuScript::Hide() {
  sceneObject()->SetActive(false);
  DeactivateHighlighted();
  isBeingUsed_ = false;
}

void RadialMenuScript::ResetMenu() {
  if (auto* actions = GetComponent<TagMenuActions>()) actions->ResetMenu();
}

void RadialMenuScript::MakeInactive() {
  // A flag, not a disabled object: the fade is a routine of this object and must run.
  takesInput_ = false;
  DeactivateHighlighted();
  isBeingUsed_ = false;
  if (!fade_.done()) StopCoroutine(fade_);
  fade_ = {};
  // A menu that is not active in the hierarchy gets the faded alpha at once instead of a routine.
  if (sceneObject()->activeInHierarchy()) fade_ = StartCoroutine(FadeTo(FadedAlpha, FadeTime));
  else if (auto* group = Group.get()) group->set_alpha(FadedAlpha);
}

void RadialMenuScript::MakeActive() {
  takesInput_ = true;
  if (!fade_.done()) StopCoroutine(fade_);
  fade_ = {};
  if (auto* group = Group.get()) group->set_alpha(1);
}

float RadialMenuScript::Alpha() const {
  auto* group = Group.get();
  return group ? group->alpha() : 1.0f;
}

engine::Routine RadialMenuScript::FadeTo(float end, float totalTime) {
  // Starts from the present alpha, so a fade begun midway does not jump. From 1 to 0.3 over 0.5 s,
  // the alpha at 0.25 s is 0.65.
  const float start = Alpha();
  float t = 0;
  while (t + kTimeSlack < totalTime) {
    if (auto* group = Group.get()) group->set_alpha(start + (end - start) * t / totalTime);
    co_await engine::NextFrame();
    t += engine::Time::deltaTime();
  }
  // Sets the exact end value, which the loop stops short of; a zero totalTime comes straight here
  // without dividing.
  if (auto* group = Group.get()) group->set_alpha(end);
}

}  // namespace editor
