/*
 * Decides whether a held object may be dropped on another, reports the outcome and carries the
 * drop out. CheckCollidedObject accepts a candidate through CheckPossibleTargets, sends the
 * success or fail event and keeps the goal point. CombiningObjects glides the object to its
 * target, validates both tags and lets both die. The coroutine works through handles, since either
 * side may vanish while it waits.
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

// --- Drop ---

bool Interaction3DHandler::CheckPossibleTargets(engine::SceneObject* object) const {
  // True when the Id of the tag above object is listed in this tag's TargetObjectIDs. The test is
  // one-way: the target need not list this tag.
  auto* t = topic();
  auto* h = object ? object->GetComponentInParent<Interaction3DHandler>() : nullptr;
  auto* other = h ? h->topic() : nullptr;
  if (!t || !t->TargetObjectIDs || !other) return false;
  const auto& ids = *t->TargetObjectIDs;
  return std::find(ids.begin(), ids.end(), other->Id) != ids.end();
}

// ungrabGoalPosition changes only on success, so a rejected candidate leaves an earlier goal as it
// was.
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
  // Without an experience or a grabbed topic nothing is sent; a missing target topic still sends
  // the event, with an empty targetId.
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
  // When objects follow the camera, the goal is the target's own position; with a controller it is
  // the point kept by CheckCollidedObject.
  const Vector3 dropPoint = GrabDevice::FollowsCamera() ? targetObject->transform().position() : h->ungrabGoalPosition;
  engine::Routine glide = GoToPosition(self, dropPoint, false, true, 1, BASE_PATH_PROPORTION_TO_GO_THROUGH, GlideEpsilon);
  co_await std::move(glide);
  // The glide may have spanned many frames, so self is looked up again.
  h = self.get();
  if (!h) co_return;
  // From here on only handles are used: ValidateTag and Die may destroy this handler or either
  // tag, so each step asks its handle again. Both tags are validated before the first one dies.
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

}  // namespace player
