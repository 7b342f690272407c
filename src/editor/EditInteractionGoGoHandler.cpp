/*
 * Lets the controller grab a tag in the editor, move, turn or resize it, and record the result as
 * property edits. Grab selects the tag and remembers the grabbed point, Move applies one step for
 * the current interaction mode, and Ungrab picks the matching save by the same mode. The steps
 * work on the view; the original topic and the pending operations change on release, through
 * EditHelper::SetProperty. The handlers for the tag kinds differ in which transform or canvas they
 * scale and in whether the result is stored as size or scale. Calls that can run view code are
 * followed by a handle check, because the component or its view may be gone afterwards.
 */
#include "editor/EditInteractionGoGoHandler.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/Config.h"
#include "devices/DeviceSettings.h"
#include "devices/IGrabPointer.h"
#include "devices/VRControllerScript.h"
#include "editor/EditExperienceScript.h"
#include "editor/EditHelper.h"
#include "editor/EditTopicScript.h"
#include "editor/EditWorldScript.h"
#include "editor/EditorState.h"
#include "editor/MathfHelper.h"
#include "editor/Point3DHelper.h"
#include "editor/Vector3Helper.h"
#include "editor/radialmenu/RadialMenuScript.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"
#include "player/tags/BubbleScript.h"
#include "player/tags/CanvasTag.h"
#include "player/tags/QuestionTag.h"
#include "player/tags/SlideShowController.h"
#include "player/tags/TopicScript.h"
#include "telemetry/InsightsManager.h"

namespace editor {

using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using Mode = EditorState::InteractionMode;
using EventType = telemetry::InsightsManager::EditorEventType;

namespace {

// Falls back to a search on the controller when the editor has no menu set. The result is null
// outside the editor, without a menu, or when the menu is of another class, so callers test it.
RadialMenuScript* Menu() {
  EditExperienceScript* editor = EditExperienceScript::Current();
  if (!editor) return nullptr;
  IRadialMenu* menu = editor->RadialMenu();
  return dynamic_cast<RadialMenuScript*>(menu ? menu : editor->GetRadialMenu());
}

// A float of the scene as the shortest decimal that reads back as it: 1.6f is saved as 1.6, not
// as 1.60000002384186.
double Decimal(float v) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  // If formatting fails, the plainly widened float is returned. A failed parse gives the same,
  // because out starts as v and from_chars leaves it alone on failure.
  if (ec != std::errc()) return v;
  double out = v;
  std::from_chars(text, end, out);
  return out;
}

model::Point3D Point(float x, float y, float z) { return {Decimal(x), Decimal(y), Decimal(z)}; }

void SendEvent(EventType type, IEditableTag& tag) {
  const EditWorldScript* world = tag.ParentWorld();
  telemetry::InsightsManager::EditorEvent(type, world ? world->World.get() : nullptr, tag.Topic().get());
}

// A point field of the tag's topics, recorded through the editor's property setter.
void SavePoint(IEditableTag& tag, const char* property, std::optional<model::Point3D> model::Topic::*field,
               const model::Point3D& value) {
  // No redraw is requested, since the view already stands where the controller left it. The call
  // gives the tag a fresh display copy, so anything needed from the old copy has to be read before
  // it.
  EditHelper::SetProperty(
      &tag, property, [field](model::Topic& t, const model::Point3D& v) { t.*field = v; },
      [field](const model::Topic& t) { return t.*field; }, value, false);
}

}  // namespace

// --- Binding and tint ---

void EditInteractionGoGoHandler::Initialize(player::TopicScript* relatedTopic) {
  // Assigned before the null test, so passing null clears an earlier binding.
  RelatedTopic = relatedTopic;
  if (!relatedTopic) return;
  SetInitialPosition();
  InitializeRenderers(relatedTopic->sceneObject());
  // Comes after the renderers are gathered, so a handler that is already selected or hovered shows
  // its tint at once.
  Recolor();
}

// The view is held as a player type; the cast gives null for a view that does not also implement
// the editor's tag interface.
IEditableTag* EditInteractionGoGoHandler::EditableTag() const { return dynamic_cast<IEditableTag*>(RelatedTopic.get()); }

Transform* EditInteractionGoGoHandler::TagTransform() const {
  auto* view = RelatedTopic.get();
  return view ? &view->transform() : nullptr;
}

void EditInteractionGoGoHandler::set_Selected(bool value) {
  _selected = value;
  Recolor();
}

void EditInteractionGoGoHandler::set_Hovered(bool value) {
  _hovered = value;
  Recolor();
}

// Both setters end here, so the tint follows from the two flags together and not from the order in
// which they changed.
void EditInteractionGoGoHandler::Recolor() {
  if (!_selected && !_hovered) ResetColor();
  else if (!_selected) SetColor({0.7f, 0.7f, 0.7f}, {0.3f, 0.3f, 0.3f}, std::nullopt, 0.2f);
  else if (!_hovered) SetColor({0.7f, 0.7f, 0.7f}, {0, 0.3f, 0}, std::nullopt, 0.2f);
  else SetColor({0.49f, 0.49f, 0.49f}, {0.3f, 0.51f, 0.3f}, std::nullopt, 0.4f);
}

// --- Grab and release ---

bool EditInteractionGoGoHandler::CanBeGrabbed() const {
  // A menu in use blocks grabbing, so one press cannot both work the menu and pick up a tag. A
  // missing menu blocks nothing.
  if (!EditExperienceScript::Current()) return false;
  RadialMenuScript* menu = Menu();
  return !(menu && menu->IsBeingUsed());
}

// Null in the rotate and resize modes, where the tag must not travel with the hand; MoveTag tests
// for this.
Transform* EditInteractionGoGoHandler::GetTransformToMove() const {
  return EditorState::CurrentInteractionMode == Mode::InMoveMode ? TagTransform() : nullptr;
}

void EditInteractionGoGoHandler::Grab(Transform* controller) {
  // The base call and the selection below can lead to this component being destroyed. The handle
  // then tests false, and no member may be touched any more.
  engine::Handle<EditInteractionGoGoHandler> self(this);
  player::InteractionGoGoHandler::Grab(controller);
  if (!self || !EditExperienceScript::Current()) return;
  IEditableTag* tag = EditableTag();
  if (!tag) return;
  EditorState::set_SelectedTopic(tag);
  if (!self) return;
  // The point the ray met, in the tag's space; without a hit on this tag, its pivot.
  grabbedLocalPoint = Vector3(0, 0, 0);
  Transform* view = TagTransform();
  auto* pointer = controller ? controller->sceneObject()->GetComponent<devices::VRControllerScript>() : nullptr;
  // A hit on some other object is ignored: its point would make the tag pivot about a spot that
  // does not belong to it.
  if (view && pointer && pointer->CurrentHit && pointer->CurrentHit->transform().IsChildOf(view))
    grabbedLocalPoint = view->InverseTransformPoint(pointer->RaycastHitPoint);
  // The menu is switched off for the time of the hold; Ungrab switches it on again.
  if (RadialMenuScript* menu = Menu()) menu->MakeInactive();
}

void EditInteractionGoGoHandler::Ungrab(bool force) {
  engine::Handle<EditInteractionGoGoHandler> self(this);
  // Read before the base call, which may clear the grabbing controller. Comparing before and after
  // tells a real release from one held back and from a call without any grab.
  const bool held = GrabbingController() != nullptr;
  player::InteractionGoGoHandler::Ungrab(force);
  if (!self || !EditExperienceScript::Current()) return;
  // A release the base held back (a hand still closing) is no release yet.
  if (held && GrabbingController()) return;
  if (RadialMenuScript* menu = Menu()) menu->MakeActive();
  // Cleared so that the next grab cannot go on turning from a yaw remembered during this one.
  rotateYAxis = false;
  // Without a grab the menu is still brought back, but saving would record an operation for a tag
  // nobody held.
  if (!held) return;
  switch (EditorState::CurrentInteractionMode) {
    case Mode::InMoveMode: SavePosition(); break;
    case Mode::InRotateMode: SaveRotation(); break;
    case Mode::InResizeMode: SaveSize(); break;
    case Mode::None: break;
  }
}

// --- Per frame while held ---

void EditInteractionGoGoHandler::Move() {
  switch (EditorState::CurrentInteractionMode) {
    case Mode::InMoveMode: MoveTag(); break;
    case Mode::InRotateMode: RotateTag(); break;
    case Mode::InResizeMode: Resize(); break;
    case Mode::None: break;
  }
}

void EditInteractionGoGoHandler::MoveTag() {
  Transform* tag = TagTransform();
  if (!tag || GetTransformToMove() != tag) return;
  // The order matters: the two limits correct the position this step produced, and the rotation
  // about the grabbed point uses the corrected position. When both limits act, the outer one has
  // the last word.
  player::Interaction3DHandler::Move();  // push and pull along the controller's ray
  AdjustMinDistance();
  AdjustMaxDistance();
  player::GrabbableObjectHandler::SetRotationAround(*tag, grabbedLocalPoint, OriginalRotation);
}

void EditInteractionGoGoHandler::AdjustMinDistance() {
  Transform* tag = TagTransform();
  Transform* controller = GrabbingController();
  if (!tag || !controller) return;
  // The grabbed point in the controller's space; a negative z means it lies behind the controller.
  // With an unscaled controller and z = -0.5, the tag moves 0.5 forward and distanceToCenter grows
  // by 0.5.
  const Vector3 local = controller->InverseTransformPoint(tag->TransformPoint(grabbedLocalPoint));
  if (local.z >= 0) return;
  // Back onto the controller's plane, along its own forward axis.
  tag->set_position(tag->position() + controller->forward() * -local.z);
  // Has to change together with the position, or the stored distance would no longer fit where the
  // tag stands.
  distanceToCenter += -local.z;
}

void EditInteractionGoGoHandler::AdjustMaxDistance() {
  Transform* tag = TagTransform();
  Transform* controller = GrabbingController();
  if (!tag || !controller) return;
  // The limit is a sphere about the world origin, tested on the tag's pivot. Comparing squares
  // avoids a square root for each step within the limit.
  if (tag->position().sqrMagnitude() <= MaxDistanceToCenterSquared) return;
  // Shifts the ray from the grabbed point to the pivot, so the intersection is where the pivot
  // itself has to land. If the tag is held 1 to the right of its pivot, the ray starts 1 to the
  // left of the controller.
  const Vector3 start = controller->position() + tag->TransformVector(-grabbedLocalPoint);
  auto [hit, point] = GetBoundingSphereIntersection(start, controller->forward());
  // A ray that misses the sphere gives no place to put the tag, so it stays where it is.
  if (!hit) return;
  tag->set_position(point);
  distanceToCenter = Vector3::Distance(tag->position(), controller->position());
}

// Solves |rayStart + rayDirection * t|² = MaxDistanceToCenterSquared for t. With a start at the
// origin, direction (0, 0, 1) and a squared limit of 100, a = 1, b = 0 and c = -100. The
// discriminant is 400 and t = 20 / 2 = 10, giving (0, 0, 10). The direction need not have length
// 1.
std::pair<bool, Vector3> EditInteractionGoGoHandler::GetBoundingSphereIntersection(const Vector3& rayStart,
                                                                                   const Vector3& rayDirection) {
  const float a = Vector3::Dot(rayDirection, rayDirection);
  // A zero direction meets nothing (and would divide by zero).
  if (a == 0) return {false, Vector3(0, 0, 0)};
  const float b = 2 * Vector3::Dot(rayDirection, rayStart);
  const float c = Vector3::Dot(rayStart, rayStart) - MaxDistanceToCenterSquared;
  const float discriminant = b * b - 4 * a * c;
  // A negative discriminant means the line passes the sphere without touching it.
  if (discriminant < 0) return {false, Vector3(0, 0, 0)};
  // The larger root is taken: from a start inside the sphere c is negative, so this root is
  // positive and the point lies ahead.
  const float t = (std::sqrt(discriminant) - b) / (2 * a);
  return {true, rayStart + rayDirection * t};
}

// Only the weaker axis goes through the 0.3 threshold, which keeps a slightly slanted push on its
// main axis. For (0.2, 0.9) x is filtered and y stays 0.9; with equal amounts y is the one
// filtered.
Vector2 EditInteractionGoGoHandler::Approximate(Vector2 v) {
  if (std::fabs(v.x) < std::fabs(v.y)) v.x = MathfHelper::AbsThreshold(v.x, 0.3f);
  else v.y = MathfHelper::AbsThreshold(v.y, 0.3f);
  return v;
}

Vector2 EditInteractionGoGoHandler::GetThumbstickPositionApproximate() { return Approximate(GetThumbstickPosition()); }

void EditInteractionGoGoHandler::RotateYAxisOnGrab() {
  Transform* controller = GrabbingController();
  player::IGrabPointer* pointer = controllerScript();
  if (!controller || !pointer) return;
  devices::IControls& controls = devices::DeviceSettings::Current().Controls();
  // The yaw is stored at the moment of the press, so the first difference is measured from there
  // and the tag does not jump.
  if (controls.GetHandGripDown(pointer->PointerType(), true)) {
    rotateYAxis = true;
    previousYRotation = controller->eulerAngles().y;
  }
  if (controls.GetHandGripUp(pointer->PointerType(), true)) rotateYAxis = false;
}

void EditInteractionGoGoHandler::RotateTag() {
  Transform* tag = TagTransform();
  if (!tag) return;
  RotateYAxisOnGrab();
  Vector3 rotation(0, 0, 0);
  // The vertical stick turns about x and the horizontal one about z, up to 10 degrees a step: a
  // full push up, (0, 1), gives (10, 0, 0). Turning about y is left to the hand grip.
  if (touchingPad) {
    const Vector2 a = GetThumbstickPositionApproximate() * 10.0f;
    rotation = Vector3(a.y, 0, -a.x);
  }
  if (rotateYAxis)
    if (Transform* controller = GrabbingController()) {
      const float yaw = controller->eulerAngles().y;
      // Needs no correction when the angle wraps: going from 359 to 1 gives -358, which is the
      // same turn as 2.
      rotation.y = yaw - previousYRotation;
      // Moved on with each step, so each one applies only the turn made since the last.
      previousYRotation = yaw;
    }
  // Turns about the tag's own axes, so the directions follow the tag as it tilts.
  tag->Rotate(rotation, engine::Space::Self);
}

// --- Resize ---

bool EditInteractionGoGoHandler::KeepsProportion() const {
  auto* t = topic();
  return t && t->KeepsProportion;
}

// An empty media string counts as no media. Markers choose their way of resizing by this, and 3D
// objects are neither resized nor saved without it.
bool EditInteractionGoGoHandler::HasMedia() const {
  auto* t = topic();
  return t && t->Media && !t->Media->empty();
}

// A tag that keeps its proportion follows the vertical stick alone, weighted by the two factors.
// With factors 1.6 and 1 and the stick at (0, 0.5), 0.5 * 0.3 = 0.15 gives (0.24, 0.15, 0).
// Otherwise each axis has its own stick direction and the factors are not used.
Vector3 EditInteractionGoGoHandler::GetSizeDifferenceToApply(float widthFactor, float heightFactor) {
  if (!touchingPad) return {0, 0, 0};
  const Vector2 a = GetThumbstickPositionApproximate() * 0.3f;
  if (KeepsProportion()) return {a.y * widthFactor, a.y * heightFactor, 0};
  return {a.x, a.y, 0};
}

Vector3 EditInteractionGoGoHandler::GetClampedResizeValue(const Vector3& value) const {
  // Proportional sizes are checked as a whole, because clamping each axis alone would distort
  // them: (4, 2) held to 3 per axis would become (3, 2).
  if (KeepsProportion()) return Vector3Helper::VerifyResize(value, maxScale);
  return Vector3Helper::Clamp(value, 0, maxScale);
}

player::BubbleScript* EditInteractionGoGoHandler::Bubble() const {
  auto* view = RelatedTopic.get();
  return view ? view->sceneObject()->GetComponentInChildren<player::BubbleScript>(true) : nullptr;
}

// The corner is measured from the centre, hence the halves: a size of (2, 1) puts the bubble at
// (1, 0.5).
void EditInteractionGoGoHandler::AdjustBubblePosition(const Vector3& size) {
  if (auto* bubble = Bubble()) bubble->SetCornerPos(size.x / 2, size.y / 2);
}

// --- Saves ---

void EditInteractionGoGoHandler::SavePosition() {
  IEditableTag* tag = EditableTag();
  Transform* view = TagTransform();
  if (!tag || !view || !tag->OriginalTopic() || !EditExperienceScript::Current()) return;
  engine::Handle<player::TopicScript> alive = RelatedTopic;
  Vector3 p = view->localPosition();
  // Text tags are shown shifted by a fixed offset. It is taken off again here, or each save would
  // move the stored position by that offset.
  if (tag->Topic() && tag->Topic()->Type == model::Topic::TopicTypeEnum::Text) p = p - TextTagPositionOffset();
  // Read now because the save below replaces the display copy.
  const bool autoRotated = tag->Topic() && tag->Topic()->IsRotationAuto;
  // The document's z axis runs opposite to the scene's: a local position of (1, 2, -3) is saved as
  // (1, 2, 3).
  SavePoint(*tag, "position", &model::Topic::Position, Point(p.x, p.y, -p.z));
  // The save runs view code. If the view is gone, tag points to nothing and must not be used.
  if (!alive) return;
  // An automatically turned tag gets the rotation it has now stored with the move, and
  // SaveRotation switches its automatic turning off.
  if (autoRotated) SaveRotation();
  if (!alive) return;
  SendEvent(EventType::MoveTagPosition, *tag);
}

void EditInteractionGoGoHandler::SaveRotation() {
  IEditableTag* tag = EditableTag();
  Transform* view = TagTransform();
  if (!tag || !view || !tag->OriginalTopic() || !EditExperienceScript::Current()) return;
  engine::Handle<player::TopicScript> alive = RelatedTopic;
  const Vector3 e = view->localEulerAngles();
  // With z mirrored between scene and document, turns about x and y change sign while those about
  // z keep it: (10, 20, 30) becomes (-10, -20, 30) before rounding and standardizing.
  model::Point3D value(-e.x, -e.y, e.z);
  Point3DHelper::Round(value);
  Point3DHelper::StandardizeAngles(value);
  // Tested on the original, so the flag is recorded as its own operation only when it really
  // changes. Such a save appends two operations, the flag first and then the rotation.
  if (tag->OriginalTopic()->IsRotationAuto)
    EditHelper::SetProperty(
        tag, "isRotationAuto", [](model::Topic& t, bool v) { t.IsRotationAuto = v; },
        [](const model::Topic& t) { return t.IsRotationAuto; }, false, false);
  if (!alive) return;
  // The display copy follows too (its own simplification may keep the flag).
  SavePoint(*tag, "rotation", &model::Topic::Rotation, value);
  if (!alive) return;
  // Has to come after the rotation was saved, since that save puts a new display copy in place.
  if (tag->Topic()) tag->Topic()->IsRotationAuto = false;
  SendEvent(EventType::MoveTagRotation, *tag);
}

// A proportional tag is stored as one factor, the larger side, with depth 1: (1.6, 0.9, 1) becomes
// (1.6, 1.6, 1). Other tags keep their three values.
model::Point3D EditInteractionGoGoHandler::ConvertToSaveFormat(const Vector3& newScale, IEditableTag& editableTopic) {
  if (editableTopic.Topic() && editableTopic.Topic()->KeepsProportion) {
    const float m = std::max(newScale.x, newScale.y);
    return Point(m, m, 1);
  }
  return Point(newScale.x, newScale.y, newScale.z);
}

// Canvases, pictures, slides and videos store their extent in the topic's Size; markers and 3D
// objects go through SaveTagScale to its Scale. Both send the same telemetry event.
void EditInteractionGoGoHandler::SaveTagSize(const Vector3& value) {
  IEditableTag* tag = EditableTag();
  if (!tag || !tag->OriginalTopic() || !EditExperienceScript::Current()) return;
  engine::Handle<player::TopicScript> alive = RelatedTopic;
  SavePoint(*tag, "size", &model::Topic::Size, ConvertToSaveFormat(value, *tag));
  if (alive) SendEvent(EventType::MoveTagScale, *tag);
}

void EditInteractionGoGoHandler::SaveTagScale(const Vector3& value) {
  IEditableTag* tag = EditableTag();
  if (!tag || !tag->OriginalTopic() || !EditExperienceScript::Current()) return;
  engine::Handle<player::TopicScript> alive = RelatedTopic;
  SavePoint(*tag, "scale", &model::Topic::Scale, ConvertToSaveFormat(value, *tag));
  if (alive) SendEvent(EventType::MoveTagScale, *tag);
}

// --- Canvas tags ---

player::CanvasTag* CanvasTagEditInteractionGoGoHandler::CanvasOfView() const {
  // A canvas set on the handler wins over the search in the view, which includes inactive
  // children.
  if (Canvas) return Canvas.get();
  auto* view = RelatedTopic.get();
  return view ? view->sceneObject()->GetComponentInChildren<player::CanvasTag>(true) : nullptr;
}

Transform* CanvasTagEditInteractionGoGoHandler::BorderOfView() const {
  if (Border) return Border.get();
  auto* view = RelatedTopic.get();
  return view && view->border ? &view->border->transform() : nullptr;
}

// The canvas size in units of baseSize: a canvas twice that width and of that height gives (2, 1,
// 1). Without a canvas rectangle the neutral factor 1 is returned.
Vector3 CanvasTagEditInteractionGoGoHandler::CanvasScaleFactor() const {
  auto* canvasTag = CanvasOfView();
  auto* rect = canvasTag ? canvasTag->canvas.get() : nullptr;
  if (!rect) return {1, 1, 1};
  const Vector2 size = rect->sizeDelta();
  return {size.x / player::CanvasTag::baseSize, size.y / player::CanvasTag::baseSize, 1};
}

void CanvasTagEditInteractionGoGoHandler::ResizeCanvasTag() {
  auto* canvasTag = CanvasOfView();
  if (!canvasTag) return;
  // Starts from the size the canvas has now, so no running value is kept apart from it, and
  // SaveSize later reads the same factor back.
  const Vector3 next = GetClampedResizeValue(CanvasScaleFactor() + GetSizeDifferenceToApply(1, 1));
  canvasTag->SetSizePos(next.x, next.y);
  AdjustBubblePosition(next);
  AfterCanvasResize();
}

void CanvasTagEditInteractionGoGoHandler::SaveSize() {
  if (CanvasOfView()) SaveTagSize(CanvasScaleFactor());
}

void InfoEditInteractionGoGoHandler::AfterCanvasResize() {
  if (Transform* border = BorderOfView()) border->set_localScale(CanvasScaleFactor());
}

// Scales the rows that hold the answers after the quiz canvas has taken its new size; a quiz
// without a canvas is left alone.
void QCMEditInteractionGoGoHandler::AfterCanvasResize() {
  player::QuestionTag* quiz = Quiz.get();
  if (!quiz)
    if (auto* view = RelatedTopic.get()) quiz = view->sceneObject()->GetComponentInChildren<player::QuestionTag>(true);
  if (!quiz || !quiz->canvas) return;
  // Rows follow the canvas height only, equally on each axis, so a wider quiz does not stretch its
  // answers. Height 4 gives scale 1 and height 2 gives 0.5.
  const float s = quiz->canvas->rect().height / 4;
  for (auto& answer : quiz->answerObjects)
    if (auto* a = answer.get())
      if (Transform* row = a->transform().parent()) row->set_localScale({s, s, s});
}

// --- Pictures and markers ---

Transform* ImageEditInteractionGoGoHandler::BorderOfView() const {
  if (Border) return Border.get();
  auto* view = RelatedTopic.get();
  return view && view->border ? &view->border->transform() : nullptr;
}

void ImageEditInteractionGoGoHandler::ResizeImage(Transform& target) {
  IEditableTag* tag = EditableTag();
  // The media's relative width and height weight the step, so a proportional picture grows in its
  // own ratio. Without a tag both count as 1.
  const Vector2 dims = tag ? tag->MediaRelativeDimensions() : Vector2(1, 1);
  const Vector3 next = GetClampedResizeValue(target.localScale() + GetSizeDifferenceToApply(dims.x, dims.y));
  target.set_localScale(next);
  // Border and bubble get the clamped value, so they stop growing together with the picture.
  if (Transform* border = BorderOfView()) border->set_localScale(next);
  AdjustBubblePosition(next);
}

Transform* Image2DEditInteractionGoGoHandler::Plane() const {
  if (Pic2DObject) return Pic2DObject.get();
  auto* view = dynamic_cast<ImageEditTopicScript*>(RelatedTopic.get());
  return view && view->Pic2DObject ? &view->Pic2DObject->transform() : nullptr;
}

void Image2DEditInteractionGoGoHandler::Resize() {
  if (Transform* plane = Plane()) ResizeImage(*plane);
}

void Image2DEditInteractionGoGoHandler::SaveSize() {
  if (Transform* plane = Plane()) SaveTagSize(plane->localScale());
}

// The scaled object is the parent of the marker's content, unless a holder was set.
Transform* MarkerEditInteractionGoGoHandler::Holder() const {
  if (ContentHolder) return ContentHolder.get();
  auto* view = RelatedTopic.get();
  return view && view->content ? view->content->transform().parent() : nullptr;
}

void MarkerEditInteractionGoGoHandler::Resize() {
  Transform* holder = Holder();
  if (!holder) return;
  // With media a marker resizes like a picture, border and bubble included; without it the plain
  // holder grows equally on the three axes.
  if (HasMedia()) {
    ResizeImage(*holder);
    return;
  }
  // Only the vertical stick counts here: fully up adds 0.3 to each axis per step, until the clamp
  // stops it.
  const float d = GetSizeDifferenceToApply(1, 1).y;
  holder->set_localScale(Vector3Helper::Clamp(holder->localScale() + Vector3(d, d, d), 0, maxScale));
}

void MarkerEditInteractionGoGoHandler::SaveSize() {
  if (Transform* holder = Holder()) SaveTagScale(holder->localScale());
}

// --- 3D objects ---

Transform* Object3DEditInteractionGoGoHandler::ModelHolder() const {
  if (ContentHolder) return ContentHolder.get();
  // Without a set holder the parent is scaled, because this handler sits on the model copy itself.
  return transform().parent();
}

// Ignores the factors and the proportion flag and uses the raw stick without the threshold, as a
// model always grows evenly: a vertical position of 0.9 adds 0.1 to each axis.
Vector3 Object3DEditInteractionGoGoHandler::GetSizeDifferenceToApply(float, float) {
  if (!touchingPad) return {0, 0, 0};
  const float d = GetThumbstickPosition().y / 9;
  return {d, d, d};
}

void Object3DEditInteractionGoGoHandler::Resize() {
  Transform* holder = ModelHolder();
  if (!holder || !HasMedia()) return;
  holder->set_localScale(Vector3Helper::Clamp(holder->localScale() + GetSizeDifferenceToApply(1, 1), 0, maxScale));
}

void Object3DEditInteractionGoGoHandler::SaveSize() {
  if (Transform* holder = ModelHolder(); holder && HasMedia()) SaveTagScale(holder->localScale());
}

// Replaces the base rule, which would store depth 1 for a proportional tag: a model at (2, 2, 2)
// would come back flattened as (2, 2, 1).
model::Point3D Object3DEditInteractionGoGoHandler::ConvertToSaveFormat(const Vector3& newScale, IEditableTag&) {
  return Point(newScale.x, newScale.y, newScale.z);
}

// --- Slides and videos ---

player::SlideshowController* Slides2DEditInteractionGoGoHandler::Show() const {
  if (Slideshow) return Slideshow.get();
  auto* view = RelatedTopic.get();
  return view && view->slideshow ? view->slideshow->GetComponent<player::SlideshowController>() : nullptr;
}

void Slides2DEditInteractionGoGoHandler::Resize() {
  auto* slideshow = Show();
  if (!slideshow) return;
  Transform& target = slideshow->transform();
  const Vector3 next = GetClampedResizeValue(target.localScale() + GetSizeDifferenceToApply(1, 1));
  // Keeps the display topic's size in step before the slide border is redrawn. Depth is left as it
  // was, and a missing size starts from (1, 1, 1). No operation is recorded here; that waits for
  // SaveSize.
  if (auto* t = RelatedTopic ? RelatedTopic->Topic.get() : nullptr) {
    model::Point3D size = t->Size.value_or(model::Point3D(1, 1, 1));
    size.X = next.x;
    size.Y = next.y;
    t->Size = size;
  }
  target.set_localScale(next);
  slideshow->RedrawSlidesBorder();
}

void Slides2DEditInteractionGoGoHandler::SaveSize() {
  if (auto* slideshow = Show()) SaveTagSize(slideshow->transform().localScale());
}

Transform* Video2DEditInteractionGoGoHandler::Player() const {
  if (VideoPlayer) return VideoPlayer.get();
  auto* view = RelatedTopic.get();
  return view && view->videoPlane ? &view->videoPlane->transform() : nullptr;
}

void Video2DEditInteractionGoGoHandler::Resize() {
  Transform* player = Player();
  if (!player) return;
  IEditableTag* tag = EditableTag();
  const Vector2 dims = tag ? tag->MediaRelativeDimensions() : Vector2(1, 1);
  // Computed from the player's present scale, which is also what SaveSize reads, so the size seen
  // at release is the one saved.
  const Vector3 next = GetClampedResizeValue(player->localScale() + GetSizeDifferenceToApply(dims.x, dims.y));
  // The view resizes its plane, border, bubble and controls together.
  if (auto* view = RelatedTopic.get()) view->Resize2DVideoTopic(next.x, next.y);
  else player->set_localScale(next);
}

void Video2DEditInteractionGoGoHandler::SaveSize() {
  if (Transform* player = Player()) SaveTagSize(player->localScale());
}

// --- What the views ask ---

EditInteractionGoGoHandler* AddEditInteractionHandlerOfKind(EditHandlerKind kind, engine::SceneObject* object) {
  // Callers get null only for a null object or a failed AddComponent; Base, and a value without a
  // case, end in the general handler below the switch.
  if (!object) return nullptr;
  switch (kind) {
    case EditHandlerKind::Info: return object->AddComponent<InfoEditInteractionGoGoHandler>();
    case EditHandlerKind::QCM: return object->AddComponent<QCMEditInteractionGoGoHandler>();
    case EditHandlerKind::Image2D: return object->AddComponent<Image2DEditInteractionGoGoHandler>();
    case EditHandlerKind::Marker: return object->AddComponent<MarkerEditInteractionGoGoHandler>();
    case EditHandlerKind::Object3D: return object->AddComponent<Object3DEditInteractionGoGoHandler>();
    case EditHandlerKind::Slides2D: return object->AddComponent<Slides2DEditInteractionGoGoHandler>();
    case EditHandlerKind::Video2D: return object->AddComponent<Video2DEditInteractionGoGoHandler>();
    case EditHandlerKind::Base: break;
  }
  return object->AddComponent<EditInteractionGoGoHandler>();
}

// A view that is no player topic view casts to null, and Initialize then leaves the handler
// unbound.
void InitializeEditInteractionHandler(EditInteractionGoGoHandler& handler, IEditableTag& view) {
  handler.Initialize(dynamic_cast<player::TopicScript*>(&view));
}

}  // namespace editor

namespace editor {

// The 3D-object view grabs by its model: the model copy carries the manipulation handler in place
// of the player's grab handler.
EditInteractionGoGoHandler* Object3DEditTopicScript::AddEditInteractionHandler(engine::SceneObject* object) {
  return AddEditInteractionHandlerOfKind(EditHandlerKind::Object3D, object);
}

player::Interaction3DHandler* Object3DEditTopicScript::AddInteractionScript(engine::SceneObject* copy) {
  return AddEditInteractionHandler(copy);
}

}  // namespace editor
