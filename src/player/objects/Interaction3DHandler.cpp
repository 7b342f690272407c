/*
 * Ties a 3D model to its tag and gives it its home pose, colours, pointer events and per-frame
 * hold. The GrabDevice helpers split the work in two: when objects follow the camera, clicks go to
 * GrabHandler and Update keeps a held object before the view; otherwise Update reads the
 * controller's input and moves or turns the object. Awake and SetInitialPosition record the pose
 * that a release returns to. InitializeRenderers records the original colours, from which hover
 * and selection tints are worked out.
 */
#include "player/objects/Interaction3DHandler.h"

#include <algorithm>
#include <cmath>

#include "common/Config.h"
#include "common/PlayerSettings.h"
#include "devices/DesktopController.h"
#include "devices/DeviceSettings.h"
#include "devices/GazeHelper.h"
#include "devices/GazeStatusHandler.h"
#include "devices/IGrabPointer.h"
#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/model3d/SkinnedMesh.h"
#include "engine/physics/MeshCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "player/ExperienceScript.h"
#include "player/objects/GesturesTracker.h"
#include "player/objects/GrabHandler.h"
#include "player/objects/InteractionGoGoHandler.h"
#include "player/objects/InteractionMagnetHandler.h"
#include "player/objects/Object3D.h"
#include "player/tags/TopicScript.h"

namespace player {

using engine::Quaternion;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

namespace GrabDevice {
// The mouse standing in for a controller on a flat desktop holds objects as a headset's does.
bool IsHeadset() { return app::Config::DeviceSettings().IsVR() || devices::DesktopControllerStandIn::Active(); }
bool Has6Dof() { return app::Config::DeviceSettings().Supports6Dof() || devices::DesktopControllerStandIn::Active(); }
// No gaze status counts as gaze off.
bool IsGazeOn() {
  auto* status = devices::GazeHelper::Status();
  return status && status->IsGazeEnabled();
}
// False only with a headset, or the mouse standing in for one, while gaze is off. The pointer
// events and the two halves of Update rely on this split, so just one way of holding is at work at
// a time.
bool FollowsCamera() { return !IsHeadset() || IsGazeOn(); }
Vector3 CameraPosition() {
  auto* cam = engine::Camera::main();
  // Without a main camera the view is taken to be at the origin, looking along z.
  return cam ? cam->transform().position() : Vector3(0, 0, 0);
}
Vector3 CameraForward() {
  auto* cam = engine::Camera::main();
  return cam ? cam->transform().forward().normalized() : Vector3(0, 0, 1);
}
}  // namespace GrabDevice

Interaction3DHandler* Interaction3DHandler::AddInteractionScript(engine::SceneObject* object, bool handMode) {
  if (handMode) return object->AddComponent<InteractionGoGoHandler>();
  return object->AddComponent<InteractionMagnetHandler>();
}

Interaction3DHandler* Interaction3DHandler::MakeDroppable(TopicScript& topic, engine::SceneObject& bubble) {
  auto settings = app::Config::settings();
  // Missing settings count as hand mode off, which gives the magnet handler.
  auto* handler = AddInteractionScript(&bubble, settings && settings->HandMode);
  handler->RelatedTopic = &topic;
  // The bubble's present place becomes its home, so it must be in position before this call.
  handler->SetInitialPosition();
  return handler;
}

const model::Topic* Interaction3DHandler::topic() const {
  auto* t = RelatedTopic.get();
  return t && t->Topic ? t->Topic.get() : nullptr;
}

bool Interaction3DHandler::IsInteractive() const {
  auto* t = topic();
  // An unset type and None both mean the object cannot be held, so Grab and Ungrab ignore it.
  return t && t->InteractionType && *t->InteractionType != model::Topic::Interaction3DObjectEnum::None;
}
bool Interaction3DHandler::IsGrabType() const {
  auto* t = topic();
  return t && t->InteractionType == model::Topic::Interaction3DObjectEnum::Grab;
}
bool Interaction3DHandler::IsMoveType() const {
  auto* t = topic();
  return t && t->InteractionType == model::Topic::Interaction3DObjectEnum::Move;
}

Quaternion Interaction3DHandler::Delta() const {
  auto* c = GrabbingController();
  if (!c) return Quaternion::identity();
  // The holder's turn since the grab, in world space: 30 degrees about y at the grab and 50 now
  // give 20 about y. It goes on the left of the rotation it is applied to.
  return c->rotation() * Quaternion::Inverse(GrabbingControllerOriginalOrientation);
}

// The parent, or the object itself at the top of the tree, so never null. Grab falls back on it
// when GetTransformToMove answers none.
Transform* Interaction3DHandler::Holder() const {
  auto* p = transform().parent();
  return p ? p : &transform();
}

Transform* Interaction3DHandler::GetTransformToMove() const { return Holder(); }

void Interaction3DHandler::Awake() {
  Transform* carrier = Holder();
  // Grab switches this animator off and Ungrab switches it on again, so that it does not animate
  // the carrier during a hold.
  if (auto* a = carrier->sceneObject()->GetComponent<engine::Animator>()) rotator = a;
  OriginalRotation = carrier->rotation();
  OriginalParent = carrier;
  InitializeRenderers(sceneObject());
}

void Interaction3DHandler::SetInitialPosition() {
  Transform* carrier = Holder();
  OriginalPosition = carrier->position();
  // Until a grab or glide measures a real distance, this is the distance from the world origin:
  // (3, 0, 4) gives 5.
  distanceToCenter = carrier->position().magnitude();
  OriginalRotation = carrier->rotation();
}

void Interaction3DHandler::InitializeRenderers(engine::SceneObject* root) {
  // renderers_ and originalColors_ share their index, so they are cleared and filled together.
  renderers_.clear();
  originalColors_.clear();
  for (auto* r : root->GetComponentsInChildren<engine::MeshRenderer>(true)) {
    auto* o = r->sceneObject();
    auto* collider = o->GetComponent<engine::MeshCollider>();
    // Each rendered part gets a collider of its own shape, so that pointers can hit it. A skinned
    // mesh goes before a mesh filter as the source, and a part with neither keeps the collider's
    // mesh as it was.
    if (!collider) collider = o->AddComponent<engine::MeshCollider>();
    if (auto* skinned = o->GetComponent<engine::SkinnedMesh>(); skinned && skinned->sharedMesh)
      collider->set_sharedMesh(std::const_pointer_cast<engine::Mesh>(skinned->sharedMesh));
    else if (auto* filter = o->GetComponent<engine::MeshFilter>(); filter && filter->sharedMesh())
      collider->set_sharedMesh(filter->sharedMesh());
    renderers_.push_back(r);
    auto m = r->sharedMaterial();
    // A renderer without a material still gets an entry, to keep the two lists in step.
    originalColors_.push_back(m ? m->color() : engine::Color::white());
  }
}

// Works from the stored colours, not the present ones, so repeated tints do not add up. Selecting
// a grey of 0.5 gives red 0.2 + 0.6 x 0.5 = 0.5 and green and blue 0.3. An empty alpha keeps the
// original one.
void Interaction3DHandler::SetColor(const Vector3& percentage, const Vector3& offset, std::optional<float> alpha,
                                    float alphaOffset) {
  for (size_t i = 0; i < renderers_.size(); ++i) {
    auto* r = renderers_[i].get();
    // A renderer destroyed since then is skipped, but its index still counts.
    if (!r) continue;
    auto m = r->material();
    if (!m) continue;
    const engine::Color& c = originalColors_[i];
    m->set_color(engine::Color(offset.x + percentage.x * c.r, offset.y + percentage.y * c.g,
                               offset.z + percentage.z * c.b, alpha.value_or(c.a) + alphaOffset));
  }
}

void Interaction3DHandler::ResetColor() { SetColor({1, 1, 1}, {0, 0, 0}, std::nullopt, 0); }
void Interaction3DHandler::SetColorSelected() { SetColor({0.6f, 0.6f, 0.6f}, {0.2f, 0, 0}, 1.0f, 0); }
void Interaction3DHandler::SetColorUnSelected() { ResetColor(); }
void Interaction3DHandler::Hover() {
  // A held object keeps its own colours when a pointer passes over it.
  if (!isGrabbed) SetColor({0.8f, 0.8f, 0.8f}, {0, 0, 0}, std::nullopt, 0);
}
void Interaction3DHandler::Unhover() { ResetColor(); }

void Interaction3DHandler::UnselectAllObjects() {
  for (auto& o : currentlySelected)
    if (auto* obj = o.get())
      if (auto* h = obj->GetComponentInParent<Interaction3DHandler>(true)) h->SetColorUnSelected();
  currentlySelected.clear();
}

void Interaction3DHandler::AddSelectedObject(engine::SceneObject* object,
                                             std::vector<engine::Handle<engine::SceneObject>>& previous) {
  auto* h = object ? object->GetComponentInParent<Interaction3DHandler>() : nullptr;
  // The object itself and objects already in a hand cannot be selected as targets.
  if (!h || h == this || h->GrabbingController()) return;
  // One entry per handler, however many of its colliders the query finds.
  engine::SceneObject* key = h->sceneObject();
  h->SetColorSelected();
  // An entry found again leaves previous, so what remains there was not reached this time. A
  // second collider of the same handler no longer finds it there, and the check against
  // currentlySelected then prevents a double entry.
  auto it = std::find_if(previous.begin(), previous.end(), [&](const auto& p) { return p.get() == key; });
  if (it != previous.end()) {
    previous.erase(it);
    return;
  }
  if (std::none_of(currentlySelected.begin(), currentlySelected.end(), [&](const auto& p) { return p.get() == key; }))
    currentlySelected.push_back(key);
}

// --- Pointer events ---

void Interaction3DHandler::MouseEnter() {
  // With a controller in use the mouse events are ignored here and in the three methods below.
  if (!GrabDevice::FollowsCamera()) return;
  if (!isGrabbed && !isAnimating) Hover();
}
void Interaction3DHandler::MouseLeave() {
  if (!GrabDevice::FollowsCamera()) return;
  if (!isGrabbed && !isAnimating) Unhover();
}
void Interaction3DHandler::MouseClick() {
  if (!GrabDevice::FollowsCamera()) return;
  if (auto* grab = GrabHandler::Instance()) grab->ClickDown();
}
void Interaction3DHandler::MouseUp() {
  if (!GrabDevice::FollowsCamera()) return;
  if (auto* grab = GrabHandler::Instance()) grab->ClickUp(sceneObject());
}
void Interaction3DHandler::OnClick3D(bool clickUp) {
  engine::Handle<TopicScript> topic = RelatedTopic;
  // The clicked tag hears of the click first. A 3D tag may replace its model copy then (its
  // default animation starts): the click goes on to the new copy, never to the old one.
  if (auto* t = topic.get()) t->OnClick();
  engine::Handle<Interaction3DHandler> target(this);
  if (auto* o3d = dynamic_cast<Object3D*>(topic.get()))
    if (auto* now = o3d->GrabHandlerOfCopy(); now && now != this) target = now;
  // The handle is asked anew for each half of the click, as the press may destroy the target. With
  // clickUp false only the press is passed on.
  if (auto* h = target.get()) h->MouseClick();
  if (auto* h = target.get(); h && clickUp) h->MouseUp();
}

void Interaction3DHandler::Update() {
  if (Transform* carrier = GetTransformToMove(); carrier && isGrabbed && GrabDevice::FollowsCamera() && !isAnimating) {
    const Vector3 cam = GrabDevice::CameraPosition();
    // Faces the carrier away from the camera: with the camera at the origin and the carrier at (0,
    // 0, 2), it looks at (0, 0, 4).
    carrier->LookAt(carrier->position() * 2.0f - cam);
    // Uses the distance measured at the end of the glide, so the object stays that far along the
    // line of sight however the view turns.
    carrier->set_position(cam + GrabDevice::CameraForward() * distanceToCenter - belowSight);
  }
  // isMoving is set at once by a Move-type grab, isGrabbed by the end of a Grab-type glide.
  if (GrabDevice::IsHeadset() && (isGrabbed || isMoving) && !isAnimating && !GrabDevice::IsGazeOn()) {
    // The tag's interaction may have gone during the hold, so it is checked each frame.
    if (!IsInteractive()) return;
    CheckOVRInputs();
    if (isMoving)
      Move();
    else
      Rotate();
  }
}

}  // namespace player
