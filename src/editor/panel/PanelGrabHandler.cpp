/*
 * Moves the window by making its root a child of the controller for the length of the grab and
 * correcting it each frame. Grab stores the old parent and the held point, Update turns the window
 * about that point and applies the pad's push, and Ungrab gives the old parent back. The radial
 * menu is made inactive in Grab and active again in Ungrab.
 */
#include "editor/panel/PanelGrabHandler.h"

#include "common/Shell.h"
#include "devices/IGrabPointer.h"
#include "editor/EditExperienceScript.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Ray.h"

namespace editor {

bool PanelGrabHandler::CanBeGrabbed() const {
  EditExperienceScript* editor = EditExperienceScript::Current();
  if (!editor) return false;
  IRadialMenu* menu = editor->RadialMenu();
  // An editor without a radial menu has nothing that refuses the grab.
  return !(menu && menu->IsBeingUsed());
}

void PanelGrabHandler::Grab(engine::Transform* controller) {
  EditExperienceScript* editor = EditExperienceScript::Current();
  engine::Transform* root = PanelRoot.get();
  if (!editor || !controller || !root) return;
  GrabbableObjectHandler::Grab(controller);
  // Saved before SetParent; read afterwards it would be the controller, and Ungrab would leave the
  // window attached to it.
  originalParentBeforeMove = root->parent();
  root->SetParent(controller, true);
  // Where the controller's ray meets the handle, else the handle's centre.
  engine::Vector3 point = transform().position();
  if (auto* box = GetComponent<engine::BoxCollider>()) {
    engine::RaycastHit hit;
    if (box->Raycast(engine::Ray(controller->position(), controller->forward()), hit, 100.0f)) point = hit.point;
  }
  // Kept in the root's own space, so it stays the same spot of the window while the controller
  // carries it.
  grabbedLocalPoint = root->InverseTransformPoint(point);
  if (IRadialMenu* menu = editor->RadialMenu()) menu->MakeInactive();
}

void PanelGrabHandler::Ungrab(bool force) {
  EditExperienceScript* editor = EditExperienceScript::Current();
  if (!editor) return;
  GrabbableObjectHandler::Ungrab(force);
  if (engine::Transform* root = PanelRoot.get()) {
    root->SetParent(originalParentBeforeMove.get(), true);
    app::IShellScene* shell = app::Shell::Scene();
    if (engine::SceneObject* eye = shell ? shell->CenterCamera() : nullptr)
      engine::Log::Info("Editor: window placed {:.2f} m away", (root->position() - eye->transform().position()).magnitude());
  }
  originalParentBeforeMove = nullptr;
  if (IRadialMenu* menu = editor->RadialMenu()) menu->MakeActive();
}

void PanelGrabHandler::Update() {
  engine::Transform* root = PanelRoot.get();
  engine::Transform* controller = GrabbingController();
  if (!isGrabbed || !root || !controller) return;
  const engine::Vector3 euler = root->rotation().eulerAngles();
  // Pitch and yaw are kept and roll becomes 0: (10, 200, 15) turns into (10, 200, 0). As a child
  // of the controller the window would otherwise take on the roll of the hand.
  SetRotationAround(*root, grabbedLocalPoint, engine::Quaternion::Euler(euler.x, euler.y, 0));
  const player::IGrabPointer* pointer = controllerScript();
  const float y = pointer ? pointer->PadPosition().y : 0.0f;
  // The step goes along the controller's forward, not the window's: y = 0.5 moves it 0.075 m away
  // in this frame, and y = -0.5 brings it as much closer.
  if (y != 0) root->set_position(root->position() + controller->forward() * (PushSpeed * y));
}

}  // namespace editor
