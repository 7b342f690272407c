#include "player/objects/Interaction3DHandler.h"

#include <algorithm>
#include <cmath>

#include "common/Config.h"
#include "common/PlayerSettings.h"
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
bool IsHeadset() { return app::Config::DeviceSettings().IsVR(); }
bool Has6Dof() { return app::Config::DeviceSettings().Supports6Dof(); }
bool IsGazeOn() {
  auto* status = devices::GazeHelper::Status();
  return status && status->IsGazeEnabled();
}
bool FollowsCamera() { return !IsHeadset() || IsGazeOn(); }
Vector3 CameraPosition() {
  auto* cam = engine::Camera::main();
  return cam ? cam->transform().position() : Vector3(0, 0, 0);
}
Vector3 CameraForward() {
  auto* cam = engine::Camera::main();
  return cam ? cam->transform().forward().normalized() : Vector3(0, 0, 1);
}
}  // namespace GrabDevice

namespace {
const Vector3 Lowered(0, 0.3f, 0);
}

Interaction3DHandler* Interaction3DHandler::AddInteractionScript(engine::SceneObject* object, bool handMode) {
  if (handMode) return object->AddComponent<InteractionGoGoHandler>();
  return object->AddComponent<InteractionMagnetHandler>();
}

Interaction3DHandler* Interaction3DHandler::MakeDroppable(TopicScript& topic, engine::SceneObject& bubble) {
  auto settings = app::Config::settings();
  auto* handler = AddInteractionScript(&bubble, settings && settings->HandMode);
  handler->RelatedTopic = &topic;
  handler->SetInitialPosition();
  return handler;
}

const model::Topic* Interaction3DHandler::topic() const {
  auto* t = RelatedTopic.get();
  return t && t->Topic ? t->Topic.get() : nullptr;
}

bool Interaction3DHandler::IsInteractive() const {
  auto* t = topic();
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
  return c->rotation() * Quaternion::Inverse(GrabbingControllerOriginalOrientation);
}

Transform* Interaction3DHandler::GetTransformToMove() const {
  auto* p = transform().parent();
  return p ? p : &transform();
}

void Interaction3DHandler::Awake() {
  Transform* carrier = GetTransformToMove();
  if (auto* a = carrier->sceneObject()->GetComponent<engine::Animator>()) rotator = a;
  OriginalRotation = carrier->rotation();
  OriginalParent = carrier;
  InitializeRenderers(sceneObject());
}

void Interaction3DHandler::SetInitialPosition() {
  Transform* carrier = GetTransformToMove();
  OriginalPosition = carrier->position();
  distanceToCenter = carrier->position().magnitude();
  OriginalRotation = carrier->rotation();
}

void Interaction3DHandler::InitializeRenderers(engine::SceneObject* root) {
  renderers_.clear();
  originalColors_.clear();
  for (auto* r : root->GetComponentsInChildren<engine::MeshRenderer>(true)) {
    auto* o = r->sceneObject();
    auto* collider = o->GetComponent<engine::MeshCollider>();
    if (!collider) collider = o->AddComponent<engine::MeshCollider>();
    if (auto* skinned = o->GetComponent<engine::SkinnedMesh>(); skinned && skinned->sharedMesh)
      collider->set_sharedMesh(std::const_pointer_cast<engine::Mesh>(skinned->sharedMesh));
    else if (auto* filter = o->GetComponent<engine::MeshFilter>(); filter && filter->sharedMesh())
      collider->set_sharedMesh(filter->sharedMesh());
    renderers_.push_back(r);
    auto m = r->sharedMaterial();
    originalColors_.push_back(m ? m->color() : engine::Color::white());
  }
}

void Interaction3DHandler::SetColor(const Vector3& percentage, const Vector3& offset, std::optional<float> alpha,
                                    float alphaOffset) {
  for (size_t i = 0; i < renderers_.size(); ++i) {
    auto* r = renderers_[i].get();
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
  if (!h || h == this || h->GrabbingController()) return;
  // One entry per handler, however many of its colliders the query finds.
  engine::SceneObject* key = h->sceneObject();
  h->SetColorSelected();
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
  if (auto* h = target.get()) h->MouseClick();
  if (auto* h = target.get(); h && clickUp) h->MouseUp();
}

// --- Grab and release ---

void Interaction3DHandler::GetOriginalHookPoint() {
  auto* t = topic();
  if (!t || !t->HookPoint) return;
  const Vector3 s = t->Scale ? Vector3(static_cast<float>(t->Scale->X), static_cast<float>(t->Scale->Y),
                                       static_cast<float>(t->Scale->Z))
                             : Vector3(1, 1, 1);
  const Vector3 v(s.x * static_cast<float>(t->HookPoint->X), s.y * static_cast<float>(t->HookPoint->Y),
                  s.z * static_cast<float>(t->HookPoint->Z));
  OriginalHookPoint = Vector3(-v.x, -v.y, v.z);
}

void Interaction3DHandler::GetRotationToForward() {
  auto* t = topic();
  if (t && t->DirectionToForward)
    DirectionToAlignWithForward = Vector3(static_cast<float>(t->DirectionToForward->X),
                                          static_cast<float>(t->DirectionToForward->Y),
                                          static_cast<float>(t->DirectionToForward->Z));
  if (DirectionToAlignWithForward == Vector3(0, 0, 0)) return;
  const Vector3 d = DirectionToAlignWithForward;
  DirectionToAlignWithForward = OriginalRotation * Vector3(d.x, d.y, -d.z);
  if (auto* c = GrabbingController()) rotationToForward = Quaternion::FromToRotation(DirectionToAlignWithForward, c->forward());
}

void Interaction3DHandler::Grab(Transform* controller) {
  if (!controller || !IsInteractive() || isAnimating) return;
  Transform* carrier = GetTransformToMove();
  if (!GrabbingController()) {
    switchingHand = false;
    OriginalPosition = carrier->position();
    OriginalRotation = carrier->rotation();
  } else if (!AllowSwitchingHand()) {
    return;
  }
  GrabbableObjectHandler::Grab(controller);
  isGrabbed = false;
  GrabbingControllerOriginalOrientation = controller->rotation();
  GetOriginalHookPoint();
  GetRotationToForward();
  distanceToCenter = Vector3::Distance(controller->position(), carrier->position());
  Unhover();
  StopAllCoroutines();
  if (auto* r = rotator.get()) r->set_enabled(false);
  OriginalForward = Quaternion::LookRotation(carrier->position() * 2.0f - controller->position());
  if (!GrabDevice::Has6Dof()) {
    lastPositionTouchPad = controllerScript() ? controllerScript()->PadPosition() : Vector2(0, 0);
    lastPositionRotationX = lastPositionTouchPad.y;
    lastPositionRotationY = lastPositionTouchPad.x;
    rotationX = rotationY = rotationZ = 0;
  }
  GetSizeObject();
  if (IsGrabType()) {
    isMoving = false;
    currentlySelected.clear();
    GoToGrabPosition();
    if (GrabDevice::Has6Dof())
      if (auto* p = controllerScript()) p->SetGrabControllerVisibility();
  } else if (IsMoveType()) {
    isGrabbed = false;
    isMoving = true;
    originalParentBeforeMove = carrier->parent();
    carrier->SetParent(controller, true);
  }
  if (auto* tracker = sceneObject()->GetComponentInParent<GesturesTracker>(true)) {
    if (auto* o3d = dynamic_cast<Object3D*>(RelatedTopic.get())) o3d->HideLine();
    tracker->BeginTracking(controller);
  }
}

bool Interaction3DHandler::CheckUngrabDelayed() {
  auto* pointer = controllerScript();
  if (!pointer || !pointer->IsGoGoHand()) return false;
  // An open hand lets go after 15 frames in a row, whether or not a target is selected.
  bool delayed = true;
  if (pointer->numberFrameUngrip() > 14) {
    pointer->set_numberFrameUngrip(0);
    delayed = false;
  }
  pointer->set_ungrabDelayed(delayed);
  return delayed;
}

void Interaction3DHandler::RemoveGuideLine() {
  if (auto* line = sceneObject()->GetComponent<engine::LineRenderer>()) engine::Destroy(line);
}

void Interaction3DHandler::Ungrab(bool force) {
  if (!IsInteractive() || !GrabbingController()) return;
  if (!force && CheckUngrabDelayed()) return;
  engine::Handle<Interaction3DHandler> self(this);
  isGrabbed = false;
  isMoving = false;
  StopAllCoroutines();
  if (auto* r = rotator.get()) r->set_enabled(true);
  if (IsGrabType()) {
    UnselectAllObjects();
    const Vector3 forward = GrabbingController()->forward() * 1000.0f;
    engine::SceneObject* target = CheckSelectUngrab(forward);
    RemoveGuideLine();
    if (GrabDevice::Has6Dof())
      if (auto* p = controllerScript()) p->SetUngrabControllerVisibility();
    if (target)
      StartCoroutine(CombiningObjects(self, target));
    else
      StartCoroutine(GoToPosition(OriginalPosition, false, false, 1, BASE_PATH_PROPORTION_TO_GO_THROUGH, GlideEpsilon));
  } else if (IsMoveType()) {
    GetTransformToMove()->SetParent(originalParentBeforeMove.get(), true);
    originalParentBeforeMove = nullptr;
  }
  if (auto* tracker = sceneObject()->GetComponentInParent<GesturesTracker>(true)) {
    tracker->EndTracking();
    auto* o3d = dynamic_cast<Object3D*>(RelatedTopic.get());
    if (o3d) o3d->ShowLine();
    if (auto* t = RelatedTopic.get()) t->ValidateTag(true);
    if (!self.alive()) return;
  }
  GrabbableObjectHandler::Ungrab(force);
}

void Interaction3DHandler::OnDestroy() {
  if (GrabbingController() && GrabDevice::Has6Dof())
    if (auto* p = controllerScript()) p->SetUngrabControllerVisibility();
}

// --- Drop ---

bool Interaction3DHandler::CheckPossibleTargets(engine::SceneObject* object) const {
  auto* t = topic();
  auto* h = object ? object->GetComponentInParent<Interaction3DHandler>() : nullptr;
  auto* other = h ? h->topic() : nullptr;
  if (!t || !t->TargetObjectIDs || !other) return false;
  const auto& ids = *t->TargetObjectIDs;
  return std::find(ids.begin(), ids.end(), other->Id) != ids.end();
}

bool Interaction3DHandler::CheckCollidedObject(engine::SceneObject* object, const Vector3& goalPosition) {
  auto* h = object ? object->GetComponentInParent<Interaction3DHandler>() : nullptr;
  // The held object's own colliders are never drop candidates.
  if (!h || h == this) return false;
  if (CheckPossibleTargets(object)) {
    SendEventDropSuccess(RelatedTopic.get(), h->RelatedTopic.get());
    ungrabGoalPosition = goalPosition;
    return true;
  }
  SendEventDropFail(RelatedTopic.get(), h->RelatedTopic.get());
  return false;
}

namespace {
void SendDropEvent(bool success, const TopicScript* grabbed, const TopicScript* target) {
  if (!grabbed || !grabbed->Experience || !grabbed->Topic) return;
  std::optional<std::string> targetId;
  if (target && target->Topic) targetId = target->Topic->Id;
  auto& playback = grabbed->Experience->Playback();
  if (success) playback.DropSuccess(*grabbed->Topic, targetId);
  else playback.DropFail(*grabbed->Topic, targetId);
}
}  // namespace

void Interaction3DHandler::SendEventDropSuccess(const TopicScript* grabbedTopic, const TopicScript* targetTopic) {
  SendDropEvent(true, grabbedTopic, targetTopic);
}
void Interaction3DHandler::SendEventDropFail(const TopicScript* grabbedTopic, const TopicScript* targetTopic) {
  SendDropEvent(false, grabbedTopic, targetTopic);
}

engine::Routine Interaction3DHandler::CombiningObjects(engine::Handle<Interaction3DHandler> self,
                                                       engine::Handle<engine::SceneObject> target) {
  auto* h = self.get();
  auto* targetObject = target.get();
  if (!h || !targetObject) co_return;
  const Vector3 dropPoint = GrabDevice::FollowsCamera() ? targetObject->transform().position() : h->ungrabGoalPosition;
  engine::Routine glide = GoToPosition(self, dropPoint, false, true, 1, BASE_PATH_PROPORTION_TO_GO_THROUGH, GlideEpsilon);
  co_await std::move(glide);
  h = self.get();
  if (!h) co_return;
  engine::Handle<TopicScript> mine = h->RelatedTopic;
  engine::Handle<TopicScript> theirs;
  if (auto* o = target.get()) {
    if (auto* th = o->GetComponentInParent<Interaction3DHandler>(true)) theirs = th->RelatedTopic;
    if (!theirs) theirs = o->GetComponentInParent<TopicScript>(true);
  }
  if (auto* t = theirs.get()) t->ValidateTag(true);
  if (auto* t = mine.get()) t->ValidateTag(true);
  if (auto* t = mine.get()) t->Die();
  if (auto* t = theirs.get()) t->Die();
}

// --- Glide ---

float Interaction3DHandler::NewPathProportionToGoThrough(float minimum, float constantDistance,
                                                         const Vector3& target) const {
  const float d = Vector3::Distance(GetTransformToMove()->position(), target);
  const float ratio = d > 0 ? constantDistance / d : 1.0f;
  return std::max(minimum, std::min(1.0f, ratio));
}

void Interaction3DHandler::TurnLikeController(float rollProportion) {
  Transform* carrier = GetTransformToMove();
  Transform* controller = GrabbingController();
  if (!controller) return;
  carrier->LookAt(carrier->position() * 2.0f - controller->position());
  carrier->Rotate(Quaternion::Inverse(OriginalForward).eulerAngles());
  carrier->Rotate(OriginalRotation.eulerAngles());
  const Quaternion roll = Quaternion::Lerp(Quaternion::identity(), controller->rotation(), rollProportion);
  carrier->Rotate(controller->forward(), roll.eulerAngles().z, engine::Space::World);
}

engine::Routine Interaction3DHandler::GoToPosition(const Vector3& position, bool grabbing, bool toTargetPosition,
                                                   float scale, float pathProportionToGoThrough, float epsilon) {
  return GoToPosition(engine::Handle<Interaction3DHandler>(this), position, grabbing, toTargetPosition, scale,
                      pathProportionToGoThrough, epsilon);
}

engine::Routine Interaction3DHandler::GoToPosition(engine::Handle<Interaction3DHandler> self, Vector3 position,
                                                   bool grabbing, bool toTargetPosition, float scale,
                                                   float pathProportionToGoThrough, float epsilon) {
  auto* h = self.get();
  if (!h) co_return;
  h->isGrabbed = false;
  h->isAnimating = true;
  float d = Vector3::Distance(h->GetTransformToMove()->position(), position);
  bool close = false;
  const Vector3 h0 = h->OriginalRotation * h->OriginalHookPoint.normalized();
  Vector3 hook = h0;
  const float hookLength = h->OriginalHookPoint.magnitude();
  float s = pathProportionToGoThrough;
  float m = s;
  float c = 0;
  while (d > epsilon) {
    h = self.get();
    if (!h) co_return;
    // A drop stops short of its target; the tags die next.
    if (toTargetPosition && d < 300 * epsilon) co_return;
    Transform* carrier = h->GetTransformToMove();
    Transform& model = h->transform();
    std::tie(close, c) = h->CheckObjectCameClose(close, c, d, epsilon, s);
    m *= 1.1f;
    Vector3 P, M;
    if (!grabbing) {
      const float q = close ? h->NewPathProportionToGoThrough(m, c, position) : s;
      carrier->set_rotation(Quaternion::Lerp(carrier->rotation(), h->OriginalRotation, q));
      P = position;
      M = carrier->position();
    } else if (GrabDevice::IsHeadset() && GrabDevice::Has6Dof() && !GrabDevice::IsGazeOn()) {
      const Vector3 G = h->GrabPositionToAccessInVR();
      const float q = close ? h->NewPathProportionToGoThrough(m, c, G) : BASE_PATH_PROPORTION_TO_GO_THROUGH;
      const Quaternion goal = h->Delta() * h->rotationToForward * h->OriginalRotation;
      carrier->set_rotation(Quaternion::Lerp(carrier->rotation(), goal, q));
      P = G;
      M = carrier->position() +
          Vector3::Lerp(hook, h->Delta() * h->rotationToForward * h0, q).normalized() * hookLength;
      s = q;
    } else if (GrabDevice::FollowsCamera()) {
      const Vector3 cam = GrabDevice::CameraPosition();
      h->distanceToCenter = Vector3::Distance(cam, position);
      const Vector3 T = cam + GrabDevice::CameraForward() * h->distanceToCenter - Lowered;
      const float q = close ? h->NewPathProportionToGoThrough(m, c, T) : BASE_PATH_PROPORTION_TO_GO_THROUGH;
      carrier->LookAt(carrier->position() * 2.0f - cam);
      P = T;
      M = carrier->position();
      s = q;
    } else {
      const Vector3 G = h->GrabPositionToAccessInVR();
      const float q = close ? h->NewPathProportionToGoThrough(m, c, G) : s;
      if (hookLength != 0)
        carrier->set_rotation(
            Quaternion::Lerp(carrier->rotation(), h->Delta() * h->rotationToForward * h->OriginalRotation, q));
      else
        h->TurnLikeController(q);
      hook = (carrier->rotation() * Quaternion::Inverse(h->OriginalRotation)) * h0;
      P = G;
      M = carrier->position() + hook * hookLength;
    }
    carrier->set_position(Vector3::Lerp(carrier->position(), P, s));
    model.set_position(Vector3::Lerp(model.position(), M, s));
    carrier->set_localScale(Vector3::Lerp(carrier->localScale(), Vector3(scale, scale, scale), s));
    d = Vector3::Distance(carrier->position(), P);
    co_await engine::NextFrame{};
  }
  h = self.get();
  if (!h) co_return;
  if (auto* controller = h->GrabbingController())
    h->distanceToCenter = Vector3::Distance(controller->position(), h->GetTransformToMove()->position());
  else
    h->distanceToCenter = Vector3::Distance(GrabDevice::CameraPosition(), position);
  h->isAnimating = false;
  h->isGrabbed = grabbing;
}

// --- Holding ---

Vector3 Interaction3DHandler::GetSizeObject() {
  if (SizeObject) return *SizeObject;
  Vector3 extents;
  engine::Renderer* r = sceneObject()->GetComponent<engine::MeshRenderer>();
  if (!r) r = sceneObject()->GetComponentInChildren<engine::MeshRenderer>(true);
  if (r) extents = r->bounds().extents;
  if (!r || extents == Vector3(0, 0, 0)) extents = Vector3(0.57735026f, 0.57735026f, 0.57735026f);
  SizeObject = extents;
  return extents;
}

Vector3 Interaction3DHandler::GrabPositionToAccessInVR() {
  auto* c = GrabbingController();
  const Vector3 origin = c ? c->position() : Vector3(0, 0, 0);
  const float size = GetSizeObject().magnitude();
  if (GrabDevice::Has6Dof()) return origin + GrabDevice::CameraForward() * (0.5f * size);
  const Vector3 forward = c ? c->forward().normalized() : Vector3(0, 0, 1);
  return origin + forward * (0.7f * size + 0.2f);
}

void Interaction3DHandler::UpdateScale(float rescaleFactor) {
  if (!touchingPad) return;
  auto* pointer = controllerScript();
  const float y = pointer ? pointer->PadPosition().y : 0;
  Transform* carrier = GetTransformToMove();
  Vector3 S = carrier->localScale();
  const float largest = std::max({S.x, S.y, S.z});
  if (largest <= 0) return;
  Vector3 next = S * (1 + y * rescaleFactor / largest);
  const float hi = std::max({next.x, next.y, next.z});
  const float lo = std::min({next.x, next.y, next.z});
  if (hi > 2)
    next = next * (2 / hi);
  else if (lo < 0.2f && lo > 0)
    next = next * (0.2f / lo);
  carrier->set_localScale(next);
}

void Interaction3DHandler::GrabDirectly() {
  Transform* carrier = GetTransformToMove();
  auto* c = GrabbingController();
  OriginalRotationSecondGrab = carrier->rotation();
  if (c) {
    GrabbingControllerOriginalOrientation = c->rotation();
    const Vector3 modelPosition = transform().position();
    carrier->set_position(c->position());
    transform().set_position(modelPosition);
  }
  isGrabbed = true;
  isAnimating = false;
}

Vector2 Interaction3DHandler::GetThumbstickPosition() {
  auto* pointer = controllerScript();
  const Vector2 current = pointer ? pointer->PadPosition() : Vector2(0, 0);
  Vector2 out = GrabDevice::Has6Dof() ? current * 0.15f : current - lastPositionTouchPad;
  lastPositionTouchPad = current;
  return out;
}

void Interaction3DHandler::Move() {
  if (!touchingPad) return;
  const float k = GetThumbstickPosition().y;
  distanceToCenter += k;
  if (auto* c = GrabbingController()) {
    Transform* carrier = GetTransformToMove();
    carrier->set_position(carrier->position() + c->forward() * k);
  }
}

void Interaction3DHandler::CheckOVRInputs() {
  auto* pointer = controllerScript();
  if (!pointer) return;
  const Vector2 position = pointer->PadPosition();
  const bool atRest = position.x == 0 && position.y == 0;
  if (GrabDevice::Has6Dof() || isMoving) {
    if (!atRest) {
      // The reading a touch starts from: later frames move by the change since the last one.
      if (!touchingPad) lastPositionTouchPad = position;
      touchingPad = true;
    } else {
      touchingPad = false;
    }
  } else if (isGrabbed) {
    if (pointer->PadPressed()) {
      lastPositionRotationX = position.y;
      lastPositionRotationY = position.x;
      if (auto* c = GrabbingController()) lastRotationZ = c->rotation().eulerAngles().z;
      touchingPad = true;
    }
    if (pointer->PadReleased()) touchingPad = false;
  }
}

void Interaction3DHandler::Update() {
  if (isGrabbed && GrabDevice::FollowsCamera() && !isAnimating) {
    Transform* carrier = GetTransformToMove();
    const Vector3 cam = GrabDevice::CameraPosition();
    carrier->LookAt(carrier->position() * 2.0f - cam);
    carrier->set_position(cam + GrabDevice::CameraForward() * distanceToCenter - Lowered);
  }
  if (GrabDevice::IsHeadset() && (isGrabbed || isMoving) && !isAnimating && !GrabDevice::IsGazeOn()) {
    if (!IsInteractive()) return;
    CheckOVRInputs();
    if (isMoving)
      Move();
    else
      Rotate();
  }
}

}  // namespace player
