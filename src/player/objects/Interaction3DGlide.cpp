/*
 * Moves an object over many frames to a goal: to its holder, before the camera, to a drop target
 * or back home. Each frame GoToPosition picks a goal for the carrier (P) and one for the model (M)
 * by device and mode, turns the carrier, then covers a fraction of the remaining way. Once
 * CheckObjectCameClose reports the object near, NewPathProportionToGoThrough supplies the
 * fraction. isAnimating stays set meanwhile, which keeps Grab and Update from touching the object.
 */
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

// --- Glide ---

float Interaction3DHandler::NewPathProportionToGoThrough(float minimum, float constantDistance,
                                                         const Vector3& target) const {
  // The share of the remaining way that covers constantDistance, but at least minimum: with
  // minimum 0.1 and constantDistance 0.05, a distance of 0.2 gives 0.25, and 0.05 or less gives 1,
  // the whole way. A zero distance also gives 1, which avoids the division.
  const float d = Vector3::Distance(GetTransformToMove()->position(), target);
  const float ratio = d > 0 ? constantDistance / d : 1.0f;
  return std::max(minimum, std::min(1.0f, ratio));
}

void Interaction3DHandler::TurnLikeController(float rollProportion) {
  Transform* carrier = GetTransformToMove();
  Transform* controller = GrabbingController();
  if (!controller) return;
  // Looking at the controller's mirror point makes the carrier face away from it: with the
  // controller at z 0 and the carrier at z 2, the point is at z 4. The next two turns take off the
  // facing stored at the grab and put the original rotation on.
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

// The handle and the by-value position live in the coroutine's frame, so neither dangles when the
// object or the caller's vector goes during a wait.
engine::Routine Interaction3DHandler::GoToPosition(engine::Handle<Interaction3DHandler> self, Vector3 position,
                                                   bool grabbing, bool toTargetPosition, float scale,
                                                   float pathProportionToGoThrough, float epsilon) {
  auto* h = self.get();
  if (!h) co_return;
  h->isGrabbed = false;
  h->isAnimating = true;
  float d = Vector3::Distance(h->GetTransformToMove()->position(), position);
  bool close = false;
  // The hook's direction at the grab-time rotation. Its length is kept apart; a length of 0 puts M
  // on the carrier itself.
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
    // The least fraction once close grows by a tenth each frame, near or not: from 0.1 it goes to
    // 0.11, then 0.121.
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
      // The position and scale steps below then use the same fraction as the turn, and so does the
      // next closeness check.
      s = q;
    } else if (GrabDevice::FollowsCamera()) {
      const Vector3 cam = GrabDevice::CameraPosition();
      h->distanceToCenter = Vector3::Distance(cam, position);
      // Taken anew each frame, so the goal follows the view: a camera at the origin looking along
      // z, with position 2 away, gives (0, 0, 2) less belowSight.
      const Vector3 T = cam + GrabDevice::CameraForward() * h->distanceToCenter - h->belowSight;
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
      // The hook turns by as much as the carrier has turned from OriginalRotation; with no turn it
      // is h0 again.
      hook = (carrier->rotation() * Quaternion::Inverse(h->OriginalRotation)) * h0;
      P = G;
      M = carrier->position() + hook * hookLength;
    }
    carrier->set_position(Vector3::Lerp(carrier->position(), P, s));
    model.set_position(Vector3::Lerp(model.position(), M, s));
    carrier->set_localScale(Vector3::Lerp(carrier->localScale(), Vector3(scale, scale, scale), s));
    // Measured against this frame's goal, not position, because the hand or view may have moved.
    d = Vector3::Distance(carrier->position(), P);
    co_await engine::NextFrame{};
  }
  h = self.get();
  if (!h) co_return;
  if (auto* controller = h->GrabbingController())
    h->distanceToCenter = Vector3::Distance(controller->position(), h->GetTransformToMove()->position());
  else
    h->distanceToCenter = Vector3::Distance(GrabDevice::CameraPosition(), position);
  // Clearing isAnimating and setting isGrabbed hands a held object over to Update; after a glide
  // home isGrabbed stays false and the object rests.
  h->isAnimating = false;
  h->isGrabbed = grabbing;
}

}  // namespace player
