#pragma once
// The editor's ring of sectors on the main controller. The thumb on the touchpad or thumbstick
// points at a sector; holding one sector for 0.5 s clicks it. Its toggles choose how a grab of a
// tag acts (move, rotate, resize) and one item shows the selected tag's name. While a tag is
// held the menu is faded and takes no input; while the thumb is on the pad no tag is grabbed.
//
// States: hidden (object inactive) -> shown (Show; its first frame never starts a hold) ->
// in use (the pad touched) -> inactive (MakeInactive: faded, no input; the fade runs on) ->
// shown again (MakeActive). Main thread only.
#include <memory>
#include <vector>

#include "devices/VRMagnetScript.h"
#include "editor/EditorParts.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/math/Vector2.h"

namespace engine {
class CanvasGroup;
}
namespace devices {
class VRControllerScript;
}

namespace editor {

class AbstractRadialItem;
class RadialItemScript;

class RadialMenuScript : public engine::Component, public IRadialMenu, public devices::IControllerMenu {
 public:
  static constexpr float SelectionTime = 0.5f;
  static constexpr float FadedAlpha = 0.3f;
  static constexpr float FadeTime = 0.5f;

  float IconRadius = 130;
  engine::Vector2 position{0, 0};
  std::vector<engine::Handle<AbstractRadialItem>> radialItems;
  float currentAngle = 0;
  engine::Handle<RadialItemScript> previousSelection;
  bool preventSelection = false;
  engine::Handle<devices::VRControllerScript> Controller;
  engine::Handle<engine::SceneObject> DirectionalArrow;
  engine::Handle<engine::CanvasGroup> Group;

  // True while the pad is touched and the menu takes input; false for a menu not shown.
  bool IsBeingUsed() const;
  bool TakesInput() const { return takesInput_; }

  // Binds the menu to the controller whose pad drives it.
  void Initialize(devices::VRControllerScript* controller) override;
  void Show() override;
  void Hide() override;
  void ResetMenu() override;
  // Faded, no input, nothing highlighted; MakeActive undoes it at once.
  void MakeInactive();
  void MakeActive();

  // The items and their sectors laid out round the ring (n = the active items).
  void AdjustRadialItem();
  static void AdjustFillSize(AbstractRadialItem& item, int totalElements, int index, float iconRadius);
  static engine::Vector2 CalculateIconPosition(int totalElements, int index, float iconRadius);
  // The item the pad position points at; none without items.
  AbstractRadialItem* GetCurrentSelection(float x, float y);
  void ProcessSelection(AbstractRadialItem* item);
  float Alpha() const;

  void Awake() override;
  void Update() override;

 private:
  engine::Routine FadeTo(float end, float totalTime);
  void DeactivateHighlighted();
  engine::RoutineHandle fade_;
  bool takesInput_ = true;
  bool isBeingUsed_ = false;
};

}  // namespace editor
