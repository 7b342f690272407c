#include "player/objects/GrabHandler.h"

#include <algorithm>
#include <cmath>

#include "common/Config.h"
#include "common/Shell.h"
#include "devices/CameraScript.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Mathf.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "player/ExperienceScript.h"
#include "player/ExperienceState.h"
#include "player/objects/Interaction3DHandler.h"
#include "player/tags/TopicScript.h"

namespace player {

namespace {
engine::Handle<GrabHandler>& Override() {
  static engine::Handle<GrabHandler> handler;
  return handler;
}

Interaction3DHandler* HandlerOf(engine::SceneObject* object) {
  return object ? object->GetComponentInParent<Interaction3DHandler>() : nullptr;
}
}  // namespace

GrabHandler* GrabHandler::Instance() {
  if (auto* h = Override().get()) return h;
  if (auto* shell = app::Shell::Scene())
    if (engine::SceneObject* main = shell->MainObject()) return main->GetComponent<GrabHandler>();
  return nullptr;
}

void GrabHandler::UseInstance(GrabHandler* handler) { Override() = handler; }

IGrabTimerBar* GrabHandler::TimerBarScript() const { return dynamic_cast<IGrabTimerBar*>(TimerBar.get()); }

void GrabHandler::Start() {
  if (!TimerBar) {
    if (auto* cam = engine::Camera::main())
      if (auto* rig = cam->sceneObject()->GetComponentInParent<devices::CameraScript>(true))
        if (auto* children = rig->CameraChildren.get())
          for (auto* c : children->GetComponentsInChildren<engine::Component>(true))
            if (dynamic_cast<IGrabTimerBar*>(c)) {
              TimerBar = c;
              break;
            }
  }
  if (auto* bar = TimerBarScript()) bar->Init(GrabDuration);
}

void GrabHandler::ClickDown() { TimeClickDown = engine::Clock::UtcNow(); }

void GrabHandler::ClickUp(engine::SceneObject* object) {
  auto* h = HandlerOf(object);
  auto* t = h ? h->topic() : nullptr;
  if (!t || (t->Type != model::Topic::TopicTypeEnum::Marker && t->Type != model::Topic::TopicTypeEnum::Object3D))
    return;
  if (engine::Clock::UtcNow() - TimeClickDown < maxTimeClick) Click(object);
}

void GrabHandler::Click(engine::SceneObject* object) {
  StopAllCoroutines();
  sendingBack_ = false;
  Interaction3DHandler* held = HandlerOf(currentObject.get());
  Interaction3DHandler* clicked = HandlerOf(object);
  Interaction3DHandler* inPlay = held ? held : clicked;
  if (!inPlay || !inPlay->topic() || inPlay->topic()->InteractionType != model::Topic::Interaction3DObjectEnum::Grab)
    return;
  if (!held) {
    if (!clicked) return;
    currentObject = clicked->sceneObject();
    holding_ = true;
    MoveInFrontOfCamera(*clicked);
    StartCoroutine(ReturnBackAfter10Seconds());
    return;
  }
  if (clicked == held) {
    sendingBack_ = true;
    StartCoroutine(MoveBackToOriginalPosition(held));
    return;
  }
  // Another object clicked while holding one.
  if (clicked && held->CheckPossibleTargets(object)) {
    held->SendEventDropSuccess(held->RelatedTopic.get(), clicked->RelatedTopic.get());
    StartCoroutine(Interaction3DHandler::CombiningObjects(held, engine::Handle<engine::SceneObject>(object)));
    held->ResetColor();
    held->isGrabbed = false;
    if (auto* bar = TimerBarScript()) bar->StopTimer();
  } else {
    held->SendEventDropFail(held->RelatedTopic.get(), clicked ? clicked->RelatedTopic.get() : nullptr);
    sendingBack_ = true;
    StartCoroutine(MoveBackToOriginalPosition(held));
  }
  Forget();
}

void GrabHandler::ClearCurrentObject() {
  Forget();
  sendingBack_ = false;
}

bool GrabHandler::HeldTagDied() const {
  auto* held = HandlerOf(currentObject.get());
  TopicScript* tag = held ? held->RelatedTopic.get() : nullptr;
  auto* state = tag && tag->Experience ? tag->Experience->State() : nullptr;
  return state && tag->Topic && state->DeadTopics.contains(tag->Topic->Id);
}

void GrabHandler::Forget() {
  currentObject = nullptr;
  holding_ = false;
}

void GrabHandler::SetGrabLoaderColor(const engine::Color& color) {
  if (auto* bar = TimerBarScript()) bar->SetLoaderColor(color);
}

GrabHandler::HeldPlace GrabHandler::HeldPlaceFor(float size, const engine::Camera* camera, std::optional<float> under) {
  HeldPlace place{0.7f * size + 0.2f, 0.3f};
  if (!camera) return place;
  // Once held the model is half its size: this is the radius it fits in then.
  const float radius = 0.5f * size;
  // The narrowest half-angle of the view, as a tangent, with a margin.
  float tanFit = std::tan(camera->fieldOfView * 0.5f * engine::Mathf::Deg2Rad) * std::min(1.0f, camera->aspect());
  if (camera->hasOffAxisFrustum()) {
    const auto& f = camera->offAxisFrustum();
    tanFit = std::min({f.tanUp, -f.tanDown, f.tanRight, -f.tanLeft});
  }
  tanFit = 0.9f * std::max(tanFit, 0.05f);
  // The band the model must fit in, as tangents below the line of sight: from the top of the view
  // (or from under what must stay in sight) to the bottom of the view.
  const float top = under ? std::clamp(*under, -tanFit, tanFit - 0.1f) : -tanFit;
  // Far enough for the whole model to fit in the band and beyond the near plane (nearer, it would
  // be cut open). Each edge is taken at the distance where it reaches furthest into the band.
  const float topReach = top > 0 ? radius : -radius;
  place.ahead = std::max({place.ahead, camera->nearClipPlane + radius + 0.05f,
                          radius * (2 + tanFit + std::abs(top)) / (tanFit - top)});
  // 0.3 below the line of sight at well under a metre leaves a flat screen's view (60 degrees
  // high) altogether: no lower than keeps the whole model inside the view, and low enough to
  // keep it under the band's top.
  const float lowest = tanFit * (place.ahead - radius) - radius;
  const float highest = top * (place.ahead + topReach) + radius;
  place.below = std::max(highest, std::min(place.below, lowest));
  if (!under) place.below = std::max(place.below, 0.0f);
  return place;
}

void GrabHandler::MoveInFrontOfCamera(Interaction3DHandler& handler) {
  if (GrabDevice::IsGazeOn())
    if (auto* bar = TimerBarScript()) bar->StartTimer();
  engine::Transform* carrier = handler.GetTransformToMove();
  handler.OriginalPosition = carrier->position();
  handler.OriginalRotation = carrier->rotation();
  float size = 0;
  if (auto* r = handler.sceneObject()->GetComponentInChildren<engine::MeshRenderer>(true))
    size = r->bounds().extents.magnitude();
  engine::Camera* camera = engine::Camera::main();
  // In gaze mode the timer bar shows under the camera: the model hangs below it, not over it.
  std::optional<float> under;
  if (auto* bar = TimerBar.get(); bar && camera && GrabDevice::IsGazeOn()) {
    const engine::Vector3 at = camera->transform().InverseTransformPoint(bar->transform().position());
    if (at.z > 0) under = -at.y / at.z;
  }
  const HeldPlace place = HeldPlaceFor(size, camera, under);
  handler.belowSight = engine::Vector3(0, place.below, 0);
  const engine::Vector3 point =
      GrabDevice::CameraPosition() + GrabDevice::CameraForward() * place.ahead - handler.belowSight;
  StartCoroutine(Interaction3DHandler::GoToPosition(&handler, point, true, false, 0.5f,
                                                    Interaction3DHandler::BASE_PATH_PROPORTION_TO_GO_THROUGH,
                                                    Interaction3DHandler::GlideEpsilon));
  handler.SetColor({0.6f, 0.6f, 0.6f}, {0, 0, 0}, std::nullopt, 0);
}

engine::Routine GrabHandler::ReturnBackAfter10Seconds() {
  co_await engine::WaitForSeconds(GrabDuration);
  if (!currentObject || !GrabDevice::FollowsCamera()) co_return;
  sendingBack_ = true;
  engine::Handle<Interaction3DHandler> held = HandlerOf(currentObject.get());
  engine::Routine back = MoveBackToOriginalPosition(held);
  co_await std::move(back);
}

engine::Routine GrabHandler::MoveBackToOriginalPosition(engine::Handle<Interaction3DHandler> handler) {
  auto* h = handler.get();
  if (!h) {
    Forget();
    sendingBack_ = false;
    co_return;
  }
  if (auto* bar = TimerBarScript()) bar->StopTimer();
  h->isGrabbed = false;
  const engine::Vector3 home = h->OriginalPosition;
  engine::Routine glide = Interaction3DHandler::GoToPosition(handler, home, false, false, 1,
                                                             Interaction3DHandler::BASE_PATH_PROPORTION_TO_GO_THROUGH,
                                                             Interaction3DHandler::GlideEpsilon);
  co_await std::move(glide);
  if (auto* back = handler.get()) back->ResetColor();
  Forget();
  sendingBack_ = false;
}

void GrabHandler::Update() {
  if (!app::Config::InExperience()) {
    if (auto* bar = TimerBarScript()) bar->StopTimer();
    return;
  }
  // What was held went with its world or its tag: nothing is held and the bar stops counting.
  if (holding_ && (!currentObject || !currentObject->activeInHierarchy() || HeldTagDied())) {
    if (auto* held = HandlerOf(currentObject.get())) {
      held->isGrabbed = false;
      held->ResetColor();
    }
    StopAllCoroutines();
    if (auto* bar = TimerBarScript()) bar->StopTimer();
    ClearCurrentObject();
    return;
  }
  // Gaze turned off on a headset: the held model goes back, once.
  if (currentObject && !sendingBack_ && GrabDevice::IsHeadset() && !GrabDevice::IsGazeOn()) {
    StopAllCoroutines();
    sendingBack_ = true;
    StartCoroutine(MoveBackToOriginalPosition(HandlerOf(currentObject.get())));
  }
}

}  // namespace player
