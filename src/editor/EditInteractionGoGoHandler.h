#pragma once
// The grab handler of an editable tag view: the pointers hover, grab and release it as they do
// the player's 3D objects. A grab selects the tag; while it is held, the interaction mode of the
// radial menu moves it (push and pull on the thumbstick, never behind the controller's plane,
// never beyond 10 m of the origin, its orientation kept), turns it (thumbstick, and grip yaw) or
// resizes it (per tag type, within 0..5); the release records the change as replace operations.
// One class per tag type decides what a resize changes and which field it saves.
//
// Lifecycle: Initialize binds it to its view; Grab .. Ungrab is one manipulation, the mode read
// at every frame and at the release. Main thread only.
#include <utility>

#include "editor/IEditableTag.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "model/Point3D.h"
#include "player/objects/InteractionGoGoHandler.h"

namespace engine {
class Transform;
}
namespace player {
class BubbleScript;
class CanvasTag;
class QuestionTag;
class SlideshowController;
class TopicScript;
}  // namespace player

namespace editor {

class EditInteractionGoGoHandler : public player::InteractionGoGoHandler, public ISelectableTagHandler {
 public:
  // A moved tag stays within 10 m of the world origin.
  static constexpr float MaxDistanceToCenterSquared = 100;
  // The largest size or scale component a resize reaches.
  static constexpr float maxScale = 5;
  // What a Text tag's content is lowered by in its view; a saved position leaves it out.
  static engine::Vector3 TextTagPositionOffset() { return {0, -0.02f, 0}; }

  engine::Vector3 grabbedLocalPoint{0, 0, 0};
  bool rotateYAxis = false;
  float previousYRotation = 0;

  // Binds the handler to an editable view (a TopicScript that is an IEditableTag): its pose at
  // rest and every renderer under the view for the tint.
  void Initialize(player::TopicScript* relatedTopic);

  bool Selected() const { return _selected; }
  void set_Selected(bool value);
  bool Hovered() const { return _hovered; }
  void set_Hovered(bool value);
  void Select() override { set_Selected(true); }
  void Unselect() override { set_Selected(false); }
  void Hover() override { set_Hovered(true); }
  void Unhover() override { set_Hovered(false); }

  // Only in the editor, and not while the radial menu is in use.
  bool CanBeGrabbed() const override;
  void Grab(engine::Transform* controller) override;
  void Ungrab(bool force) override;
  // The view itself in move mode; none otherwise (nothing is re-parented).
  engine::Transform* GetTransformToMove() const override;
  void Move() override;

  // --- Resize family ---
  virtual engine::Vector3 GetSizeDifferenceToApply(float widthFactor, float heightFactor);
  virtual void Resize() {}
  virtual void SaveSize() {}
  virtual model::Point3D ConvertToSaveFormat(const engine::Vector3& newScale, IEditableTag& editableTopic);

  // The thumbstick with its minor axis dropped below 0.3.
  engine::Vector2 GetThumbstickPositionApproximate();
  static engine::Vector2 Approximate(engine::Vector2 v);
  // The farther meeting of the ray with the 10 m sphere about the origin; no hit for a zero
  // direction or a miss (then the point is (0, 0, 0)).
  static std::pair<bool, engine::Vector3> GetBoundingSphereIntersection(const engine::Vector3& rayStart,
                                                                        const engine::Vector3& rayDirection);
  // The view's editable side, none for another view or a gone one.
  IEditableTag* EditableTag() const;
  // The view's own transform, none once gone.
  engine::Transform* TagTransform() const;

 protected:
  void Recolor();
  void MoveTag();
  void AdjustMinDistance();
  void AdjustMaxDistance();
  void RotateTag();
  void RotateYAxisOnGrab();
  engine::Vector3 GetClampedResizeValue(const engine::Vector3& value) const;
  bool KeepsProportion() const;
  bool HasMedia() const;
  // The view's bubble, if it has one.
  player::BubbleScript* Bubble() const;
  void AdjustBubblePosition(const engine::Vector3& size);
  void SavePosition();
  void SaveRotation();
  void SaveTagSize(const engine::Vector3& value);
  void SaveTagScale(const engine::Vector3& value);

  bool _selected = false;
  bool _hovered = false;
};

// The objects a resize changes are the view's (its canvas, picture plane, border, slide show,
// video plane), looked up at each use since a redraw replaces them; a test may set them.

// Info and QCM: the panel's canvas, sized in 400ths.
class CanvasTagEditInteractionGoGoHandler : public EditInteractionGoGoHandler {
 public:
  engine::Handle<player::CanvasTag> Canvas;
  // The panel's border, if any.
  engine::Handle<engine::Transform> Border;
  void Resize() override { ResizeCanvasTag(); }
  void SaveSize() override;
  // The canvas size over 400, z 1.
  engine::Vector3 CanvasScaleFactor() const;

 protected:
  player::CanvasTag* CanvasOfView() const;
  engine::Transform* BorderOfView() const;
  void ResizeCanvasTag();
  virtual void AfterCanvasResize() = 0;
};

class InfoEditInteractionGoGoHandler : public CanvasTagEditInteractionGoGoHandler {
 protected:
  void AfterCanvasResize() override;
};

class QCMEditInteractionGoGoHandler : public CanvasTagEditInteractionGoGoHandler {
 public:
  engine::Handle<player::QuestionTag> Quiz;

 protected:
  void AfterCanvasResize() override;
};

// Image2D and Marker: a picture plane scaled by the media's proportions, its border and bubble.
class ImageEditInteractionGoGoHandler : public EditInteractionGoGoHandler {
 public:
  engine::Handle<engine::Transform> Border;

 protected:
  engine::Transform* BorderOfView() const;
  void ResizeImage(engine::Transform& target);
};

class Image2DEditInteractionGoGoHandler : public ImageEditInteractionGoGoHandler {
 public:
  engine::Handle<engine::Transform> Pic2DObject;
  void Resize() override;
  void SaveSize() override;
  engine::Transform* Plane() const;
};

class MarkerEditInteractionGoGoHandler : public ImageEditInteractionGoGoHandler {
 public:
  // The parent of the tag's content object.
  engine::Handle<engine::Transform> ContentHolder;
  void Resize() override;
  void SaveSize() override;
  engine::Transform* Holder() const;
};

class Object3DEditInteractionGoGoHandler : public EditInteractionGoGoHandler {
 public:
  // The model's holder (the parent of the content; by default the parent of this handler's model).
  engine::Handle<engine::Transform> ContentHolder;
  engine::Vector3 GetSizeDifferenceToApply(float widthFactor, float heightFactor) override;
  void Resize() override;
  void SaveSize() override;
  model::Point3D ConvertToSaveFormat(const engine::Vector3& newScale, IEditableTag& editableTopic) override;
  engine::Transform* ModelHolder() const;
};

class Slides2DEditInteractionGoGoHandler : public EditInteractionGoGoHandler {
 public:
  engine::Handle<player::SlideshowController> Slideshow;
  void Resize() override;
  void SaveSize() override;
  player::SlideshowController* Show() const;
};

class Video2DEditInteractionGoGoHandler : public EditInteractionGoGoHandler {
 public:
  engine::Handle<engine::Transform> VideoPlayer;
  void Resize() override;
  void SaveSize() override;
  engine::Transform* Player() const;
};

}  // namespace editor
