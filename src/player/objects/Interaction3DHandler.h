#pragma once
// The grab handler of a 3D model copy (on the model, under its carrier: the parent that moves,
// turns and resizes) and of a droppable marker bubble. It holds everything the reach styles
// share: grab and release, the glide to the hand or back, following the camera in gaze and
// desktop mode, thumbstick moving and resizing, hover and selection tints, and the drop on a
// target tag. The reach styles (Go-Go, magnet) fill the six abstract slots.
//
// States: free -> (Grab) gliding or held -> (Ungrab) gliding back -> free; a Move tag is
// "moving" from Grab to Ungrab, rigidly attached to the controller. Every Grab and Ungrab stops
// the handler's routines, so at most one glide of its own runs. Glides started by the simple grab
// handler run on that handler and end by themselves if this component goes away. Main thread.
#include <optional>
#include <utility>
#include <vector>

#include "devices/IInteractable3D.h"
#include "engine/core/Routine.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "player/objects/GrabbableObjectHandler.h"

namespace engine {
class Animator;
class MeshRenderer;
class SceneObject;
}  // namespace engine

namespace model {
class Topic;
}

namespace player {

class TopicScript;

class Interaction3DHandler : public GrabbableObjectHandler, public devices::IInteractable3D, public IHoverable3D {
 public:
  static constexpr float BASE_PATH_PROPORTION_TO_GO_THROUGH = 0.15f;
  static constexpr float GlideEpsilon = 0.001f;

  // A Go-Go handler with hand mode on, else a magnet handler. The caller sets RelatedTopic and
  // calls SetInitialPosition.
  static Interaction3DHandler* AddInteractionScript(engine::SceneObject* object, bool handMode);
  // A droppable marker's bubble: the handler of the settings' hand mode, for that tag, with its
  // place recorded.
  static Interaction3DHandler* MakeDroppable(TopicScript& topic, engine::SceneObject& bubble);

  engine::Handle<TopicScript> RelatedTopic;

  engine::Handle<engine::Animator> rotator;
  engine::Handle<engine::Transform> OriginalParent;
  engine::Vector3 OriginalPosition;
  engine::Quaternion OriginalRotation = engine::Quaternion::identity();
  engine::Quaternion OriginalRotationSecondGrab = engine::Quaternion::identity();
  engine::Quaternion OriginalForward = engine::Quaternion::identity();
  engine::Quaternion rotationToForward = engine::Quaternion::identity();
  engine::Vector3 OriginalHookPoint;
  engine::Vector3 DirectionToAlignWithForward;
  engine::Quaternion GrabbingControllerOriginalOrientation = engine::Quaternion::identity();
  engine::Vector3 ungrabGoalPosition;
  float distanceToCenter = 0;
  // How far below the camera's line of sight a model held before the camera hangs (set by the
  // click grab from the view's height).
  engine::Vector3 belowSight{0, 0.3f, 0};
  std::vector<engine::Handle<engine::SceneObject>> currentlySelected;
  engine::Vector2 lastPositionTouchPad;
  bool touchingPad = false;
  bool isMoving = false;
  float rotationX = 0, rotationY = 0, rotationZ = 0;
  float lastPositionRotationX = 0, lastPositionRotationY = 0, lastRotationZ = 0;
  bool isAnimating = false;
  std::optional<engine::Vector3> SizeObject;
  bool switchingHand = false;

  bool CanBeGrabbed() const override { return true; }
  void Grab(engine::Transform* controller) override;
  void Ungrab(bool force) override;

  // --- Reach style slots ---
  virtual bool AllowSwitchingHand() = 0;
  virtual void GoToGrabPosition() = 0;
  virtual engine::SceneObject* CheckSelectUngrab(const engine::Vector3& direction) = 0;
  virtual void Rotate() = 0;
  virtual void UpdateSelectedObjects() = 0;
  virtual std::pair<bool, float> CheckObjectCameClose(bool alreadyClose, float constantDistance,
                                                      float distanceRemaining, float epsilon, float proportion) = 0;

  virtual void Hover();
  virtual void Unhover();
  // The carrier: the parent of this object (the object itself without a parent).
  engine::Transform* Holder() const;
  // What a grab moves: the carrier here; none for a handler that moves nothing.
  virtual engine::Transform* GetTransformToMove() const;
  virtual void Move();
  virtual engine::Vector2 GetThumbstickPosition();

  void SetInitialPosition();
  void InitializeRenderers(engine::SceneObject* root);
  void SetColor(const engine::Vector3& percentage, const engine::Vector3& offset, std::optional<float> alpha,
                float alphaOffset);
  void ResetColor();
  void SetColorSelected();
  void SetColorUnSelected();
  void UnselectAllObjects();

  // Pointer events of the camera rig (mouse, touch, gaze); only off a headset or in gaze mode.
  void MouseEnter();
  void MouseLeave();
  void MouseClick();
  void MouseUp();
  void OnPointerEnter3D() override { MouseEnter(); }
  void OnPointerLeave3D() override { MouseLeave(); }
  void OnClick3D(bool clickUp) override;
  void OnMouseUp3D() override { MouseUp(); }

  // The glide: a routine that may run on another component; it ends by itself when the handler
  // is gone.
  static engine::Routine GoToPosition(engine::Handle<Interaction3DHandler> self, engine::Vector3 position,
                                      bool grabbing, bool toTargetPosition, float scale,
                                      float pathProportionToGoThrough, float epsilon);
  engine::Routine GoToPosition(const engine::Vector3& position, bool grabbing, bool toTargetPosition, float scale,
                               float pathProportionToGoThrough, float epsilon);
  // The drop: glide to the target, then both tags validate and die.
  static engine::Routine CombiningObjects(engine::Handle<Interaction3DHandler> self,
                                          engine::Handle<engine::SceneObject> target);

  bool CheckPossibleTargets(engine::SceneObject* object) const;
  bool CheckCollidedObject(engine::SceneObject* object, const engine::Vector3& goalPosition);
  void SendEventDropSuccess(const TopicScript* grabbedTopic, const TopicScript* targetTopic);
  void SendEventDropFail(const TopicScript* grabbedTopic, const TopicScript* targetTopic);

  engine::Vector3 GrabPositionToAccessInVR();
  engine::Vector3 GetSizeObject();
  void UpdateScale(float rescaleFactor);
  void GrabDirectly();
  float NewPathProportionToGoThrough(float minimum, float constantDistance, const engine::Vector3& target) const;

  // The tag's model data, or none.
  const model::Topic* topic() const;
  // The interaction type is set and not None.
  bool IsInteractive() const;
  bool IsGrabType() const;
  bool IsMoveType() const;
  // The rotation of the holder now relative to its rotation at grab.
  engine::Quaternion Delta() const;

  // The original colours of the model's renderers.
  const std::vector<engine::Color>& originalColors() const { return originalColors_; }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 protected:
  void AddSelectedObject(engine::SceneObject* object, std::vector<engine::Handle<engine::SceneObject>>& previous);
  void GetOriginalHookPoint();
  void GetRotationToForward();
  void CheckOVRInputs();
  bool CheckUngrabDelayed();
  void RemoveGuideLine();
  // The model turns in the 3-degrees-of-freedom way: it looks away from the controller, keeps
  // its grab-time turn, and follows the controller's roll.
  void TurnLikeController(float rollProportion);

  // What the grab re-parented under the controller, until the release puts it back.
  engine::Handle<engine::Transform> movedTransform_;
  std::vector<engine::Handle<engine::MeshRenderer>> renderers_;
  std::vector<engine::Color> originalColors_;
};

// Device questions the handlers ask.
namespace GrabDevice {
bool IsHeadset();
bool Has6Dof();
bool IsGazeOn();
// Off a headset or in gaze mode: the camera rig's pointer moves objects.
bool FollowsCamera();
engine::Vector3 CameraPosition();
engine::Vector3 CameraForward();
}  // namespace GrabDevice

}  // namespace player
