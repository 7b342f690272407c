// Moving, turning and resizing a tag with the main controller, headless: a fixed frame time, a
// scripted six-degrees-of-freedom controller, the editor's component current. What the release
// records is read from the pending operations.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/MathfHelper.h"
#include "editor/Point3DHelper.h"
#include "editor/Vector3Helper.h"
#include "editor/radialmenu/RadialItems.h"
#include "editor/radialmenu/RadialMenuScript.h"
#include "editor/radialmenu/TagMenuActions.h"
#include "engine/core/Resources.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Material.h"
#include "player/ExperienceScript.h"
#include "editor/EditorHandsFixture.h"

namespace {

using editor::EditorState;
using editor::EditInteractionGoGoHandler;
using engine::Quaternion;
using engine::Vector3;
using Mode = EditorState::InteractionMode;
using Type = model::Topic::TopicTypeEnum;

constexpr float kEps = 1e-3f;

void ExpectNear(const Vector3& a, const Vector3& b, float eps = kEps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// --- The helpers ---

TEST(ManipulationHelpers, ThresholdClampProportionalShrinkAndMaxComponent) {
  EXPECT_EQ(editor::MathfHelper::AbsThreshold(0.29f, 0.3f), 0.0f);
  EXPECT_EQ(editor::MathfHelper::AbsThreshold(-0.29f, 0.3f), 0.0f);
  EXPECT_EQ(editor::MathfHelper::AbsThreshold(0.3f, 0.3f), 0.3f);
  EXPECT_EQ(editor::MathfHelper::AbsThreshold(-0.8f, 0.3f), -0.8f);
  ExpectNear(editor::Vector3Helper::VerifyResize({6, 3, 0}, 5), {5, 2.5f, 0});
  ExpectNear(editor::Vector3Helper::Clamp({6, 3, 0}, 0, 5), {5, 3, 0});
  ExpectNear(editor::Vector3Helper::VerifyResize({2, -1, 0.5f}, 5), {2, 0, 0.5f});
  ExpectNear(editor::Vector3Helper::Clamp({-1, 2, 7}, 0, 5), {0, 2, 5});
  EXPECT_EQ(editor::Vector3Helper::MaxComponent({1, 4, -2}), 4);
  EXPECT_EQ(editor::Point3DHelper::GetMaxComponent(model::Point3D(1, -4, 2)), 2);
}

TEST(ManipulationHelpers, RoundHalvesToEvenAndStandardizeAngles) {
  struct Case {
    double in, rounded;
  };
  for (const Case& c : {Case{2.5, 2}, Case{3.5, 4}, Case{-2.5, -2}, Case{0.5, 0}, Case{1.5, 2}, Case{-0.4, 0},
                        Case{-1.6, -2}, Case{7.49, 7}}) {
    model::Point3D p(c.in, c.in, c.in);
    editor::Point3DHelper::Round(p);
    EXPECT_EQ(p.X, c.rounded) << c.in;
    EXPECT_EQ(p.Z, c.rounded) << c.in;
  }
  struct Angle {
    double in, out;
  };
  for (const Angle& c : {Angle{350, -10}, Angle{-190, 170}, Angle{180, 180}, Angle{-180, -180}, Angle{540, 180},
                         Angle{-720, 0}, Angle{725, 5}, Angle{-350, 10}}) {
    model::Point3D p(c.in, 0, 0);
    editor::Point3DHelper::StandardizeAngles(p);
    EXPECT_EQ(p.X, c.out) << c.in;
  }
}

TEST(ManipulationHelpers, TheSphereTestMeetsFartherAndAZeroDirectionIsNoHit) {
  auto [hit, point] = EditInteractionGoGoHandler::GetBoundingSphereIntersection({0, 0, 0}, {0, 0, 1});
  EXPECT_TRUE(hit);
  ExpectNear(point, {0, 0, 10});
  // From outside, the farther meeting.
  std::tie(hit, point) = EditInteractionGoGoHandler::GetBoundingSphereIntersection({0, 0, -20}, {0, 0, 2});
  EXPECT_TRUE(hit);
  ExpectNear(point, {0, 0, 10});
  std::tie(hit, point) = EditInteractionGoGoHandler::GetBoundingSphereIntersection({0, 11, 0}, {1, 0, 0});
  EXPECT_FALSE(hit);
  ExpectNear(point, {0, 0, 0});
  std::tie(hit, point) = EditInteractionGoGoHandler::GetBoundingSphereIntersection({1, 2, 3}, {0, 0, 0});
  EXPECT_FALSE(hit);
  ExpectNear(point, {0, 0, 0});
  EXPECT_FALSE(std::isnan(point.x));
}

TEST(ManipulationHelpers, TheApproximateThumbstickDropsOnlyTheSmallMinorAxis) {
  auto a = EditInteractionGoGoHandler::Approximate({0.05f, 0.9f});
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 0.9f);
  a = EditInteractionGoGoHandler::Approximate({0.4f, 0.9f});
  EXPECT_EQ(a.x, 0.4f);
  // Equal magnitudes: y is the minor one.
  a = EditInteractionGoGoHandler::Approximate({0.2f, -0.2f});
  EXPECT_EQ(a.x, 0.2f);
  EXPECT_EQ(a.y, 0);
  // The major axis is kept however small.
  a = EditInteractionGoGoHandler::Approximate({-0.1f, 0.05f});
  EXPECT_EQ(a.x, -0.1f);
  EXPECT_EQ(a.y, 0);
}

// --- Moving ---

class TagManipulation : public editor_test::EditorHandsFixture {};

TEST_F(TagManipulation, AGrabSelectsTheTagAndAReleaseInMoveModeRecordsThePositionEvenUnmoved) {
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(Type::Image2D, {0.5f, 1.6f, 3});
  EditorState::CurrentInteractionMode = Mode::InMoveMode;
  Grab(h);
  EXPECT_EQ(EditorState::SelectedTopic(), view);
  EXPECT_TRUE(h->Selected());
  // Held in move mode: under the controller.
  EXPECT_EQ(view->transform().parent(), &controllerObject->transform());
  Step(3);
  Release(h);
  EXPECT_EQ(view->transform().parent(), &world->transform());
  ASSERT_EQ(Properties(), (std::vector<std::string>{"position"}));
  // z is negated in the document.
  EXPECT_EQ(NewValue(0), "\"0.5,1.6,-3\"");
  ASSERT_TRUE(view->original->Position);
  EXPECT_EQ(*view->original->Position, model::Point3D(0.5, 1.6, -3.0));
  ASSERT_TRUE(view->Topic()->Position);
  EXPECT_NEAR(view->Topic()->Position->Z, -3, 1e-5);
}

TEST_F(TagManipulation, ATagPushedPastTenMetresIsPulledBackOntoTheSphereAlongTheRay) {
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(Type::Image2D, {0, 1.6f, 3});
  EditorState::CurrentInteractionMode = Mode::InMoveMode;
  Grab(h);
  controller().pad = {0, 1};  // 0.15 m further each frame
  Step(120);
  const Vector3 p = view->transform().position();
  EXPECT_NEAR(p.magnitude(), 10, 0.01f);
  EXPECT_NEAR(p.x, 0, kEps);
  EXPECT_NEAR(p.y, 1.6f, kEps);
  EXPECT_NEAR(h->distanceToCenter, (p - controllerObject->transform().position()).magnitude(), 0.01f);
  controller().pad = {0, 0};
  Release(h);
  ASSERT_EQ(Properties(), (std::vector<std::string>{"position"}));
  EXPECT_NEAR(view->original->Position->Z, -std::sqrt(100 - 1.6 * 1.6), 0.01);
}

TEST_F(TagManipulation, ATagPulledBehindTheControllerStopsAtItsPlane) {
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(Type::Image2D, {0, 1.6f, 1});
  EditorState::CurrentInteractionMode = Mode::InMoveMode;
  // The ray met the bubble 0.1 m right of the pivot: that point stops at the plane.
  Grab(h, Vector3(0.1f, 1.6f, 1));
  ExpectNear(h->grabbedLocalPoint, {0.1f, 0, 0});
  controller().pad = {0, -1};
  Step(60);
  const Vector3 local = controllerObject->transform().InverseTransformPoint(
      view->transform().TransformPoint(h->grabbedLocalPoint));
  EXPECT_NEAR(local.z, 0, kEps);
  EXPECT_GE(local.z, -kEps);
}

TEST_F(TagManipulation, WithoutARayHitTheGrabbedPointIsThePivot) {
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(Type::Image2D, {0, 1.6f, 2});
  EditorState::CurrentInteractionMode = Mode::InMoveMode;
  h->grabbedLocalPoint = {5, 5, 5};
  Grab(h);
  ExpectNear(h->grabbedLocalPoint, {0, 0, 0});
}

TEST_F(TagManipulation, AMovedTagFollowsTheControllersPlaceButNotItsTurns) {
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(Type::Image2D, {0, 1.6f, 2});
  view->transform().set_localEulerAngles({0, 20, 0});
  const Quaternion before = view->transform().rotation();
  EditorState::CurrentInteractionMode = Mode::InMoveMode;
  Grab(h, Vector3(0, 1.7f, 2));
  // Roll, then yaw and a step to the side.
  controllerObject->transform().set_rotation(Quaternion::Euler(0, 0, 45));
  Step();
  controllerObject->transform().set_rotation(Quaternion::Euler(10, 30, 70));
  controllerObject->transform().set_position({0.5f, 1.6f, 0});
  Step(2);
  EXPECT_GT(std::fabs(Quaternion::Dot(view->transform().rotation(), before)), 0.99999f);
  // The grabbed point kept its place relative to the controller's position.
  Release(h);
  EXPECT_GT(std::fabs(Quaternion::Dot(view->transform().rotation(), before)), 0.99999f);
}

// --- Turning ---

TEST_F(TagManipulation, TheThumbstickTurnsTheTagByTheRoundedStep) {
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(Type::Image2D, {0, 1.6f, 2});
  EditorState::CurrentInteractionMode = Mode::InRotateMode;
  Grab(h);
  // Not re-parented in rotate mode.
  EXPECT_EQ(view->transform().parent(), &world->transform());
  controller().pad = {0.05f, 0.9f};
  Step();
  // 0.9 x 0.15 x 10 about x; the minor x component dropped.
  const Quaternion expected = Quaternion::Euler(1.35f, 0, 0);
  EXPECT_GT(std::fabs(Quaternion::Dot(view->transform().localRotation(), expected)), 0.999999f);
  ExpectNear(view->transform().localPosition(), {0, 1.6f, 2});
}

TEST_F(TagManipulation, TheGripTurnsTheTagByTheControllersYaw) {
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(Type::Image2D, {0, 1.6f, 2});
  EditorState::CurrentInteractionMode = Mode::InRotateMode;
  Grab(h);
  controller().gripDown = true;
  Step();
  EXPECT_TRUE(h->rotateYAxis);
  controllerObject->transform().set_rotation(Quaternion::Euler(0, 25, 0));
  Step();
  EXPECT_NEAR(view->transform().localEulerAngles().y, 25, 0.01f);
  controller().gripUp = true;
  Step();
  EXPECT_FALSE(h->rotateYAxis);
  controllerObject->transform().set_rotation(Quaternion::Euler(0, 60, 0));
  Step();
  EXPECT_NEAR(view->transform().localEulerAngles().y, 25, 0.01f);
}

TEST_F(TagManipulation, ARotationIsSavedNegatedRoundedAndFolded) {
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(Type::Image2D, {0, 1.6f, 2});
  view->transform().set_localEulerAngles({350, 10, 0.5f});
  EditorState::CurrentInteractionMode = Mode::InRotateMode;
  Grab(h);
  Release(h);
  ASSERT_EQ(Properties(), (std::vector<std::string>{"rotation"}));
  EXPECT_EQ(NewValue(0), "\"10,-10,0\"");
  EXPECT_EQ(*view->original->Rotation, model::Point3D(10, -10, 0));
}

TEST_F(TagManipulation, AnAutoRotatedTagMovedRecordsPositionThenAutoRotationOffThenRotation) {
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(Type::Image2D, {0, 1.6f, 2});
  view->original->IsRotationAuto = true;
  view->Topic()->IsRotationAuto = true;
  EditorState::CurrentInteractionMode = Mode::InMoveMode;
  Grab(h);
  Step();
  Release(h);
  ASSERT_EQ(Properties(), (std::vector<std::string>{"position", "isRotationAuto", "rotation"}));
  EXPECT_EQ(NewValue(1), "false");
  auto* autoOff = dynamic_cast<model::ReplacePatchOperation*>(editorScript->PendingChanges[1].get());
  EXPECT_EQ(autoOff->CurrentValue.dump(), "true");
  EXPECT_FALSE(view->original->IsRotationAuto);
  EXPECT_FALSE(view->Topic()->IsRotationAuto);
}

TEST_F(TagManipulation, APlacedTagGrabbedAndReleasedUnchangedRecordsItsOwnPlaceAndTurn) {
  // The views place a document position p at (p.x, p.y, -p.z) and a rotation r at (-r.x, -r.y, r.z).
  const model::Point3D p(1.25, 1.5, -3.75), r(20, -35, 10);
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(
      Type::Image2D, {static_cast<float>(p.X), static_cast<float>(p.Y), static_cast<float>(-p.Z)});
  view->transform().set_localEulerAngles({static_cast<float>(-r.X), static_cast<float>(-r.Y), static_cast<float>(r.Z)});
  view->original->Position = p;
  view->original->Rotation = r;
  EditorState::CurrentInteractionMode = Mode::InMoveMode;
  Grab(h, Vector3(1.3f, 1.55f, 3.75f));
  Step(2);
  Release(h);
  EditorState::CurrentInteractionMode = Mode::InRotateMode;
  Grab(h);
  Step(2);
  Release(h);
  ASSERT_EQ(Properties(), (std::vector<std::string>{"position", "rotation"}));
  EXPECT_EQ(NewValue(0), "\"1.25,1.5,-3.75\"");
  EXPECT_EQ(NewValue(1), "\"20,-35,10\"");
  auto* first = dynamic_cast<model::ReplacePatchOperation*>(editorScript->PendingChanges[0].get());
  EXPECT_EQ(first->CurrentValue.dump(), "\"1.25,1.5,-3.75\"");
}

TEST_F(TagManipulation, ATextTagsSavedPositionLeavesOutItsContentOffset) {
  auto* h = MakeTag<EditInteractionGoGoHandler>(Type::Text, {0, 1.58f, 2});
  EditorState::CurrentInteractionMode = Mode::InMoveMode;
  Grab(h);
  Release(h);
  ASSERT_EQ(Properties(), (std::vector<std::string>{"position"}));
  EXPECT_NEAR(view->original->Position->Y, 1.6, 1e-5);
}

TEST_F(TagManipulation, ReleasingWithNoModeRecordsNothing) {
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(Type::Image2D, {0, 1.6f, 2});
  Grab(h);
  controller().pad = {0, 1};
  Step(5);
  Release(h);
  EXPECT_TRUE(editorScript->PendingChanges.empty());
  ExpectNear(view->transform().localPosition(), {0, 1.6f, 2});
}

// --- Resizing ---

TEST_F(TagManipulation, AProportionalPictureGrowsByItsMediaShapeAndIsSavedSquare) {
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(Type::Image2D, {0, 1.6f, 2});
  auto* plane = engine::SceneObject::Create("Pic2D", &view->transform());
  plane->transform().set_localScale({1.5f, 0.5f, 1});
  h->Pic2DObject = &plane->transform();
  view->Topic()->KeepsProportion = true;
  view->original->KeepsProportion = true;
  view->dimensions = {1, 0.5f};
  EditorState::CurrentInteractionMode = Mode::InResizeMode;
  Grab(h);
  Release(h);
  ASSERT_EQ(Properties(), (std::vector<std::string>{"size"}));
  EXPECT_EQ(NewValue(0), "\"1.5,1.5,1\"");
  // One frame of the stick up: 0.3 x 0.15 along the media's shape.
  Grab(h);
  controller().pad = {0, 1};
  Step();
  ExpectNear(plane->transform().localScale(), {1.5f + 0.045f, 0.5f + 0.0225f, 1});
  // However long, no component beyond 5; the shape is kept.
  Step(400);
  const Vector3 s = plane->transform().localScale();
  EXPECT_NEAR(std::max(s.x, s.y), 5, kEps);
  EXPECT_LE(s.x, 5 + kEps);
  controller().pad = {0, 0};
  Release(h);
}

TEST_F(TagManipulation, AFreePictureIsClampedPerComponentAndNeverNegative) {
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(Type::Image2D, {0, 1.6f, 2});
  auto* plane = engine::SceneObject::Create("Pic2D", &view->transform());
  plane->transform().set_localScale({4.99f, 0.02f, 1});
  h->Pic2DObject = &plane->transform();
  EditorState::CurrentInteractionMode = Mode::InResizeMode;
  Grab(h);
  controller().pad = {1, -1};  // equal: y dropped below 0.3 x 0.15 ... x grows
  Step(10);
  EXPECT_NEAR(plane->transform().localScale().x, 5, kEps);
  controller().pad = {0.1f, -1};
  Step(10);
  EXPECT_EQ(plane->transform().localScale().y, 0);
  controller().pad = {0, 0};
  Release(h);
  EXPECT_EQ(NewValue(0), "\"5,0,1\"");
}

TEST_F(TagManipulation, ResizeChangesNothingOnTagsWithoutASizeOrA3DTagWithoutMedia) {
  for (Type type : {Type::Door, Type::Mic, Type::Audio, Type::Text, Type::Special}) {
    SCOPED_TRACE(static_cast<int>(type));
    editorScript->PendingChanges.clear();
    auto* h = MakeTag<EditInteractionGoGoHandler>(type, {0, 1.6f, 2}, "t" + std::to_string(static_cast<int>(type)));
    Step(2);  // the view has started (its appearance sets its scale)
    const Vector3 scale = view->transform().localScale();
    EditorState::CurrentInteractionMode = Mode::InResizeMode;
    Grab(h);
    controller().pad = {0.8f, 0.8f};
    Step(10);
    controller().pad = {0, 0};
    Release(h);
    ExpectNear(view->transform().localScale(), scale);
    EXPECT_TRUE(editorScript->PendingChanges.empty());
  }
  auto* h = MakeTag<editor::Object3DEditInteractionGoGoHandler>(Type::Object3D, {0, 1.6f, 2}, "o");
  auto* holder = engine::SceneObject::Create("Holder", &view->transform());
  h->ContentHolder = &holder->transform();
  editorScript->PendingChanges.clear();
  Grab(h);
  controller().pad = {0, 0.9f};
  Step(10);
  controller().pad = {0, 0};
  Release(h);
  ExpectNear(holder->transform().localScale(), {1, 1, 1});
  EXPECT_TRUE(editorScript->PendingChanges.empty());
  // With media it grows by the plain stick over 9 on every axis and saves "scale" as it is.
  view->Topic()->Media = "model";
  view->original->Media = "model";
  Grab(h);
  controller().pad = {0, 0.9f};
  Step();
  ExpectNear(holder->transform().localScale(), Vector3(1, 1, 1) * (1 + 0.9f * 0.15f / 9));
  controller().pad = {0, 0};
  Release(h);
  ASSERT_EQ(Properties(), (std::vector<std::string>{"scale"}));
}

// --- Grab conditions and tint ---

TEST_F(TagManipulation, OnlyTheEditorGrabsAndNotWhileTheRadialMenuIsInUse) {
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(Type::Image2D, {0, 1.6f, 2});
  EXPECT_TRUE(h->CanBeGrabbed());
  editor::RadialMenuTemplate::Register();
  engine::SceneObject* menuObject = engine::Instantiate(editor::RadialMenuTemplate::Path, &controllerObject->transform());
  ASSERT_NE(menuObject, nullptr);
  auto* menu = menuObject->GetComponent<editor::RadialMenuScript>();
  menu->Initialize(pointer);
  editorScript->set_RadialMenu(menu);
  menu->Show();
  controller().pad = {0, 0.8f};
  Step();
  EXPECT_TRUE(menu->IsBeingUsed());
  EXPECT_FALSE(h->CanBeGrabbed());
  controller().pad = {0, 0};
  Step();
  EXPECT_TRUE(h->CanBeGrabbed());
  // A menu whose object is gone is not in use.
  controller().pad = {0, 0.8f};
  Step();
  engine::Destroy(menuObject);
  Step();
  EXPECT_TRUE(h->CanBeGrabbed());
  // The player's component: no grabs.
  auto* playerObject = engine::SceneObject::Create("Player");
  app::Config::experienceScript = playerObject->AddComponent<player::ExperienceScript>();
  EXPECT_FALSE(h->CanBeGrabbed());
  EditorState::CurrentInteractionMode = Mode::InMoveMode;
  Grab(h);
  EXPECT_EQ(EditorState::SelectedTopic(), nullptr);
  Release(h);
  EXPECT_TRUE(editorScript->PendingChanges.empty());
}

TEST_F(TagManipulation, SelectionAndHoverTintTheWholeView) {
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(Type::Image2D, {0, 1.6f, 2});
  auto* plane = engine::SceneObject::Create("Pic2D", &view->transform());
  auto* renderer = plane->AddComponent<engine::MeshRenderer>();
  auto material = std::make_shared<engine::Material>("Unlit/Color");
  material->set_color(engine::Color(0.5f, 0.5f, 0.5f, 0.5f));
  renderer->set_sharedMaterial(material);
  h->Initialize(view);
  auto colour = [&] { return renderer->material()->color(); };
  struct Case {
    bool selected, hovered;
    engine::Color expected;
  };
  for (const Case& c : {Case{false, true, {0.65f, 0.65f, 0.65f, 0.7f}}, Case{true, false, {0.35f, 0.65f, 0.35f, 0.7f}},
                        Case{true, true, {0.545f, 0.755f, 0.545f, 0.9f}}, Case{false, false, {0.5f, 0.5f, 0.5f, 0.5f}}}) {
    h->set_Selected(c.selected);
    h->set_Hovered(c.hovered);
    EXPECT_NEAR(colour().r, c.expected.r, kEps) << c.selected << c.hovered;
    EXPECT_NEAR(colour().g, c.expected.g, kEps) << c.selected << c.hovered;
    EXPECT_NEAR(colour().a, c.expected.a, kEps) << c.selected << c.hovered;
  }
}

TEST_F(TagManipulation, LeavingMoveModeWhileHeldPutsTheTagBackWhereItBelongs) {
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(Type::Image2D, {0, 1.6f, 2});
  editor::RadialMenuTemplate::Register();
  auto* menuObject = engine::Instantiate(editor::RadialMenuTemplate::Path, &controllerObject->transform());
  auto* actions = menuObject->GetComponent<editor::TagMenuActions>();
  actions->MoveModeItem->ToggleOn();
  ASSERT_EQ(EditorState::CurrentInteractionMode, Mode::InMoveMode);
  Grab(h);
  ASSERT_EQ(view->transform().parent(), &controllerObject->transform());
  controllerObject->transform().set_position({1, 1.6f, 0});
  // Rotate mode: the move toggle goes off, the mode passes through None and the pointers let go.
  actions->RotateModeItem->ToggleOn();
  EXPECT_EQ(EditorState::CurrentInteractionMode, Mode::InRotateMode);
  EXPECT_EQ(actions->currentToggledItem.get(), actions->RotateModeItem.get());
  EXPECT_FALSE(actions->MoveModeItem->toggled);
  EXPECT_FALSE(pointer->gripTriggered);
  EXPECT_EQ(h->GrabbingController(), nullptr);
  EXPECT_EQ(view->transform().parent(), &world->transform());
  ExpectNear(view->transform().position(), {1, 1.6f, 2});
  // Released with mode None: nothing recorded.
  EXPECT_TRUE(editorScript->PendingChanges.empty());
}

}  // namespace
