// The grab handlers in a headless world of 3D tags, held by simulated controllers and hands.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Ray.h"
#include "engine/anim/Animator.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/LineRenderer.h"
#include "player/objects/InteractionGoGoHandler.h"
#include "player/objects/InteractionMagnetHandler.h"
#include "player/objects/ObjectsFixture.h"

namespace objects_test {
namespace {

using engine::Quaternion;
using engine::Vector3;

// A grab tag "key" at (0, 0, 2) that may be dropped on "lock" at (1, 0, 2); "stone" at (-1, 0, 2)
// is interactive but no target.
const std::string kKeyLockStone =
    R"({"Id":"key","Type":"Object3D","Media":"cube","InteractionType":"Grab","TargetObjectIDs":["lock"],"Position":"0,0,-2"},)"
    R"({"Id":"lock","Type":"Object3D","Media":"cube","InteractionType":"Grab","Position":"1,0,-2"},)"
    R"({"Id":"stone","Type":"Object3D","Media":"cube","InteractionType":"Grab","Position":"-1,0,-2"})";

// The handler sits on the copy but records the position of the carrier, so OriginalPosition is
// compared with the carrier and not with the model.
TEST_F(ObjectsTest, ATagPlacesAGrabbableCopyOfItsModel) {
  LaunchTags(kKeyLockStone);
  auto* key = Object("key");
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(key->activeGlbContentGo.alive());
  auto* copy = key->activeGlbContentGo.get();
  EXPECT_EQ(key->object3dParentGo->name, "Object3D");
  EXPECT_EQ(copy->transform().parent(), &key->object3dParentGo->transform());
  EXPECT_NEAR(copy->transform().localEulerAngles().y, 180, 1e-3);
  EXPECT_TRUE(copy->activeInHierarchy());
  auto* handler = key->GrabHandlerOfCopy();
  ASSERT_NE(handler, nullptr);
  // Without hand mode the magnet handler is the one made; the GoGo tests below switch the mode on
  // before they launch.
  EXPECT_NE(dynamic_cast<player::InteractionMagnetHandler*>(handler), nullptr);  // hand mode off
  EXPECT_EQ(handler->RelatedTopic.get(), key);
  EXPECT_FALSE(copy->GetComponentsInChildren<engine::MeshCollider>().empty());
  EXPECT_EQ(handler->OriginalPosition, Carrier("key")->position());
  // The source model stays hidden; each tag has its own copy.
  EXPECT_NE(Object("lock")->activeGlbContentGo.get(), copy);
  EXPECT_FALSE(exp->Objects3D.at("cube")->activeSelf());
}

// A magnet grab has two phases: Grip() only starts a glide with isAnimating set, and isGrabbed
// follows once the object has arrived. Code that relies on a held object has to wait for
// isGrabbed.
TEST_F(ObjectsTest, AMagnetGrabGlidesToTheHandAndTheObjectFollowsAndTurnsWithIt) {
  UseDevice(true, true);
  LaunchTags(kKeyLockStone);
  const Vector3 keyAt = Carrier("key")->position();
  auto* hand = Controller({0, 0, 0.5f}, keyAt);
  ASSERT_TRUE(hand->Grip());
  auto* h = Handler("key");
  EXPECT_TRUE(h->isAnimating);
  ASSERT_TRUE(StepUntil([&] { return h->isGrabbed; }, 200));
  EXPECT_FALSE(h->isAnimating);
  // The glide ends near its goal, so 0.01 is allowed here; once held, the object is put on the
  // grab position and must match it to 1e-4.
  EXPECT_LT(Vector3::Distance(Carrier("key")->position(), h->GrabPositionToAccessInVR()), 0.01f);

  // The hand moves and turns: the object keeps to the grab position and turns by the same amount.
  hand->transform().set_position({0.3f, 0.2f, 0.4f});
  // Both rotations are read after the hand's move but before its turn, so the next Step has just
  // the 90 degrees to carry over.
  const Quaternion before = Carrier("key")->rotation();
  const Quaternion handBefore = hand->transform().rotation();
  // Multiplying from the left turns the hand about the world's up axis. The object's expected
  // rotation uses the same left factor; on the right, the turn would be about each one's own axis
  // and the two would not agree.
  hand->transform().set_rotation(Quaternion::Euler(0, 90, 0) * handBefore);
  Step();
  EXPECT_LT(Vector3::Distance(Carrier("key")->position(), h->GrabPositionToAccessInVR()), 1e-4);
  EXPECT_LT(Quaternion::Angle(Carrier("key")->rotation(), Quaternion::Euler(0, 90, 0) * before), 0.5f);
}

// UpdateScale() multiplies the present scale by a factor that depends on the stick, then applies
// at most one clamp, the upper one first. From (1.99, 1, 1) a full stick gives 2.0895 and 1.05;
// scaling by 2 / 2.0895 brings them to 2 and 1.005, which is 2 / 1.99. Proportions are kept, at
// the price of an axis outside the range.
TEST_F(ObjectsTest, ResizingWithTheStickClampsTheLargestAxisTo2AndTheSmallestTo0_2) {
  LaunchTags(kKeyLockStone);
  auto* h = Handler("key");
  auto* pointer = Controller({0, 0, 0}, {0, 0, 1});
  // The controller and the touch flag are set directly, without a grip, so UpdateScale() can be
  // called on its own with a chosen time step.
  h->set_GrabbingController(&pointer->transform());
  h->touchingPad = true;
  struct Case {
    Vector3 scale;
    float stick;
    Vector3 expected;
  } cases[] = {
      {{1, 1, 1}, 1, {1.05f, 1.05f, 1.05f}},
      {{1.99f, 1, 1}, 1, {2, 2 / 1.99f, 2 / 1.99f}},  // uniform scale-down to 2
      {{0.2f, 0.2f, 0.2f}, -1, {0.2f, 0.2f, 0.2f}},   // uniform scale-up to 0.2
      {{0.19f, 2.0f, 1}, 0.5f, {0.19f, 2, 1}},  // grown by 1.0125, then back under 2
      {{0.1f, 1.9f, 1}, 0.1f, {0.2f, 1.9f * 0.2f / 0.1f, 1 * 0.2f / 0.1f}},  // may leave an axis above 2
  };
  for (const auto& c : cases) {
    // Each case needs its own starting scale, because the result of the last one would otherwise
    // be multiplied further.
    Carrier("key")->set_localScale(c.scale);
    pointer->pad = {0, c.stick};
    // With 0.05 a full stick grows the model by 5 %. In the fourth case the upper clamp acts, so
    // the axis of 0.19 is not raised to 0.2; in the fifth the lower clamp doubles the scale to
    // (0.2, 3.8, 2) and 3.8 is not brought down again.
    h->UpdateScale(0.05f);
    const Vector3 s = Carrier("key")->localScale();
    EXPECT_NEAR(s.x, c.expected.x, 1e-4) << c.scale << " " << c.stick;
    EXPECT_NEAR(s.y, c.expected.y, 1e-4) << c.scale << " " << c.stick;
    EXPECT_NEAR(s.z, c.expected.z, 1e-4) << c.scale << " " << c.stick;
  }
  h->set_GrabbingController(nullptr);
}

// The release sends the drop event at once, while validation and death of the tags are awaited
// during the glide towards the target. The event is therefore checked right after Release(), the
// rest after the wait.
TEST_F(ObjectsTest, ReleasedOnATargetBothTagsValidateAndDieAndTheObjectStopsShort) {
  UseDevice(true, true);
  LaunchTags(kKeyLockStone);
  auto* hand = Hold("key");
  const Vector3 lockAt = Carrier("lock")->position();
  hand->transform().LookAt(lockAt);
  // The selection follows the hand's direction per frame, so a step is needed between aiming and
  // releasing.
  Step();
  // The lock is selected while the key is held over it.
  EXPECT_EQ(Handler("key")->currentlySelected.size(), 1u);
  // Selection shows as a changed material colour; originalColors() keeps the colour from before
  // it.
  EXPECT_NE(Object("lock")->GrabHandlerOfCopy()->originalColors()[0],
            Object("lock")->activeGlbContentGo->GetComponentInChildren<engine::MeshRenderer>()->material()->color());
  hand->Release();
  EXPECT_EQ(rec.Count("DropSuccess"), 1);
  EXPECT_EQ(rec.Count("DropFail"), 0);  // the key's own colliders are no candidates
  EXPECT_EQ(rec.events.back(), "DropSuccess key>lock");
  auto* h = Handler("key");
  // The goal is read before the wait, while the glide is still under way.
  const Vector3 goal = h->ungrabGoalPosition;
  ASSERT_TRUE(StepUntil([&] { return Dead("key"); }, 300));
  EXPECT_TRUE(Completed("lock"));
  EXPECT_TRUE(Completed("key"));
  EXPECT_TRUE(Dead("lock"));
  // A glide step leaves 85 % of the distance. The last distance not yet under 0.3 is at least 0.3,
  // so the one after it is at least 0.255; anything smaller would mean the glide went on too long.
  const float left = Vector3::Distance(Carrier("key")->position(), goal);
  EXPECT_LT(left, 0.3f);
  EXPECT_GT(left, 0.3f * 0.85f - 1e-4f);  // stopped within the last step short of 0.3
  EXPECT_FALSE(Object("key")->sceneObject()->activeSelf());
}

// A failed drop restores position, rotation and scale together, and the event belongs to the
// release, not to the arrival.
TEST_F(ObjectsTest, ReleasedElsewhereItSendsDropFailOnceAndGlidesBack) {
  UseDevice(true, true);
  LaunchTags(kKeyLockStone);
  const Vector3 home = Carrier("key")->position();
  const Quaternion homeTurn = Carrier("key")->rotation();
  auto* hand = Hold("key");
  // The size is changed while held, so the check for a scale of 1 at the end proves that the glide
  // brings it back.
  Carrier("key")->set_localScale({1.5f, 1.5f, 1.5f});
  hand->transform().LookAt(Carrier("stone")->position());
  Step();
  hand->Release();
  EXPECT_EQ(rec.Count("DropFail"), 1);
  // The event names the object that was pointed at, although it is not among the key's targets.
  EXPECT_EQ(rec.events.back(), "DropFail key>stone");
  EXPECT_EQ(rec.Count("DropSuccess"), 0);
  auto* h = Handler("key");
  // Measured after the release and before the first glide step, as the frame count below is
  // derived from it.
  const float start = Vector3::Distance(Carrier("key")->position(), home);
  int frames = 0;
  // The limit of 500 makes a glide that never ends fail the test instead of hanging it.
  while (h->isAnimating && frames < 500) {
    Step();
    ++frames;
  }
  // 15 % of the remaining distance each frame, down to 0.001.
  const int expected = static_cast<int>(std::ceil(std::log(0.001f / start) / std::log(0.85f)));
  // The count solves start * 0.85^n <= 0.001 for n. From a distance of 1 that is 6.908 / 0.1625 =
  // 42.5, so 43 frames; two frames of slack cover rounding and the frame in which the glide ends.
  EXPECT_NEAR(frames, expected, 2) << start;
  EXPECT_LE(Vector3::Distance(Carrier("key")->position(), home), 0.001f);
  EXPECT_LT(Quaternion::Angle(Carrier("key")->rotation(), homeTurn), 0.5f);
  EXPECT_NEAR(Carrier("key")->localScale().x, 1, 0.01f);
  EXPECT_FALSE(h->isGrabbed);
  // Counted again after the arrival: coming home must not send a second event.
  EXPECT_EQ(rec.Count("DropFail"), 1);
  EXPECT_FALSE(Completed("key"));  // without gesture rules a release validates nothing
}

// GoGo has no glide: the carrier goes to the hand while the model keeps its place in the world, so
// the distance between hand and model becomes a fixed offset. A second hand may take the object
// without a release by the first.
TEST_F(ObjectsTest, GoGoTakesTheObjectWhereItIsAndAnyHandMayTakeItOver) {
  UseDevice(true, true);
  // The mode has to be set before the launch, because the kind of handler is settled when the
  // handler is made.
  UseHandMode(true);
  LaunchTags(kKeyLockStone);
  auto* h = Handler("key");
  ASSERT_NE(dynamic_cast<player::InteractionGoGoHandler*>(h), nullptr);
  // This is the model's own position, not the carrier's; the two part ways once the object is
  // gripped.
  const Vector3 modelAt = h->transform().position();
  auto* first = Controller({0, 0, 0}, modelAt);
  ASSERT_TRUE(first->Grip());
  EXPECT_TRUE(h->isGrabbed);  // no glide
  EXPECT_FALSE(h->isAnimating);
  EXPECT_LT(Vector3::Distance(h->transform().position(), modelAt), 1e-4);
  // The carrier now sits at the hand, yet the model has not moved, so its offset below the carrier
  // must have made up for the jump.
  EXPECT_LT(Vector3::Distance(Carrier("key")->position(), first->transform().position()), 1e-4);
  // It is carried rigidly.
  first->transform().set_position({0.2f, 0, 0});
  Step();
  // The hand moved by 0.2 along x, and the model must move by just that, with its offset
  // unchanged.
  EXPECT_LT(Vector3::Distance(h->transform().position(), modelAt + Vector3(0.2f, 0, 0)), 1e-4);

  auto* second = Controller({0.5f, 0, 0}, h->transform().position());
  second->type = devices::VRControllerTypeEnum::OculusQuestLeft;
  ASSERT_TRUE(second->GripObject(first->GrabbedHit.get()));  // the gripped collider is off the ray layers
  EXPECT_EQ(h->GrabbingController(), &second->transform());
  // An object has one holder, so the takeover also has to clear the first hand's grip.
  EXPECT_FALSE(first->GrabbedHit.alive());
}

// Whether a held magnet object may change hands depends on the type of the controller that holds
// it, as the two halves of this test show.
TEST_F(ObjectsTest, AMagnetObjectHeldByAControllerStaysWithItATrackedHandLetsAnotherHandTakeIt) {
  UseDevice(true, true);
  LaunchTags(kKeyLockStone);
  auto* controller = Hold("key");
  auto* other = Controller({0.3f, 0, 0}, Carrier("key")->position());
  // The refusal shows in the return value and must leave the present holder in place.
  EXPECT_FALSE(other->GripObject(controller->GrabbedHit.get()));
  EXPECT_EQ(Handler("key")->GrabbingController(), &controller->transform());
  controller->Release(true);
  // The glide home has to end first, since the next hand is aimed at wherever the carrier is then.
  StepUntil([&] { return !Handler("key")->isAnimating; }, 300);

  auto* trackedHand = Controller({0, 0, 0}, Carrier("key")->position());
  trackedHand->type = devices::VRControllerTypeEnum::HandTrackingRight;
  ASSERT_TRUE(trackedHand->Grip());
  StepUntil([&] { return Handler("key")->isGrabbed; }, 300);
  auto* h = Handler("key");
  // Read before the takeover, to show that the model does not jump when the hand changes.
  const Vector3 at = h->transform().position();
  ASSERT_TRUE(other->GripObject(trackedHand->GrabbedHit.get()));
  EXPECT_TRUE(h->switchingHand);
  EXPECT_TRUE(h->isGrabbed);  // taken where it is, without a glide
  EXPECT_LT(Vector3::Distance(h->transform().position(), at), 1e-4);
  EXPECT_FALSE(trackedHand->GrabbedHit.alive());
  // The hand that lost the object gets its pointer line back, as it is free to point again.
  EXPECT_TRUE(trackedHand->lineShown);
}

// With an open GoGo hand, Release() only starts a delay, and the hand keeps its object until the
// frames have run out.
TEST_F(ObjectsTest, AnOpenGoGoHandLetsGoAfter15FramesEvenWithNothingSelected) {
  UseDevice(true, true);
  UseHandMode(true);
  LaunchTags(kKeyLockStone);
  auto* hand = Controller({0, 0, 0}, Carrier("key")->position());
  hand->type = devices::VRControllerTypeEnum::HandTrackingRight;
  hand->goGoHand = true;
  ASSERT_TRUE(hand->Grip());
  hand->transform().set_position({0, 3, 0});  // far from every other tag
  Step();
  EXPECT_TRUE(Handler("key")->currentlySelected.empty());
  hand->releasing = true;
  hand->Release();
  // Still holding at this point: the release is merely pending.
  EXPECT_TRUE(hand->ungrabDelayed);
  int frames = 0;
  // The loop watches the grip itself, and the limit of 60 ends it if the hand never lets go.
  while (hand->GrabbedHit && frames < 60) {
    Step();
    ++frames;
  }
  // The delay is counted in frames, not seconds, so the number must be exact.
  EXPECT_EQ(frames, 15);
  EXPECT_FALSE(Handler("key")->GrabbingController());
  // Nothing was selected at the release, so there is no object to report a failed drop on; compare
  // the stone above, which does give a DropFail.
  EXPECT_EQ(rec.Count("DropFail"), 0);
}

// A Move tag is carried by parenting: the carrier becomes a child of the controller and goes back
// under its old parent on release. It stays where it was put, so no glide follows.
TEST_F(ObjectsTest, AMoveTagRidesOnTheControllerAndReturnsToItsParent) {
  UseDevice(true, true);
  LaunchTags(R"({"Id":"crate","Type":"Object3D","Media":"cube","InteractionType":"Move","Position":"0,0,-2"},)"
             R"({"Id":"fixed","Type":"Object3D","Media":"cube","Position":"1,0,-2"})");
  auto* carrier = Carrier("crate");
  // Kept before the grip, since the grip replaces the parent.
  auto* parent = carrier->parent();
  auto* hand = Controller({0, 0, 0}, carrier->position());
  ASSERT_TRUE(hand->Grip());
  EXPECT_TRUE(Handler("crate")->isMoving);
  EXPECT_EQ(carrier->parent(), &hand->transform());
  // A world offset is enough here because the hand is moved but not turned; with a turn the offset
  // would swing round with it.
  const Vector3 offset = carrier->position() - hand->transform().position();
  hand->transform().set_position({1, 1, 1});
  Step();
  EXPECT_LT(Vector3::Distance(carrier->position(), Vector3(1, 1, 1) + offset), 1e-4);
  // The stick pushes it along the controller's forward.
  hand->pad = {0, 0.5f};
  Step();
  // One frame at half stick has to add more than 0.05 to the distance from the hand.
  EXPECT_GT(Vector3::Distance(carrier->position(), hand->transform().position()), offset.magnitude() + 0.05f);
  hand->Release();
  EXPECT_EQ(carrier->parent(), parent);
  EXPECT_FALSE(Handler("crate")->isAnimating);

  // A tag without an interaction type cannot be grabbed.
  auto* other = Controller({1, 0, 0}, Carrier("fixed")->position());
  EXPECT_FALSE(other->Grip());
}

// Half the pad's range gives 30 degrees, thus 60 degrees for each unit of stroke. Vertical strokes
// feed rotationX and sideways strokes rotationY.
TEST_F(ObjectsTest, On3DofControllersATouchpadStrokeTurnsTheHeldMagnetObject) {
  UseDevice(true, false);
  LaunchTags(kKeyLockStone);
  auto* hand = Controller({0, 0, 0}, Carrier("key")->position());
  hand->type = devices::VRControllerTypeEnum::OculusGoRight;
  ASSERT_TRUE(hand->Grip());
  auto* h = Handler("key");
  ASSERT_TRUE(StepUntil([&] { return h->isGrabbed; }, 300));
  Step();
  // Read after the grab has settled, so that the end of the glide does not count as part of the
  // turn.
  const Quaternion before = Carrier("key")->rotation();
  hand->padPressed = true;
  Step();
  hand->padPressed = false;
  hand->pad = {0, 0.5f};  // upwards by 0.5
  Step();
  EXPECT_NEAR(h->rotationX, 30, 1e-3);
  EXPECT_NEAR(h->rotationY, 0, 1e-3);
  EXPECT_NEAR(Quaternion::Angle(before, Carrier("key")->rotation()), 30, 0.5f);
  hand->pad = {0.5f, 0.5f};  // sideways by as much: the up axis
  Step();
  // The pad's y stayed at 0.5 while x changed, so the first angle must keep its 30 degrees.
  EXPECT_NEAR(h->rotationX, 30, 1e-3);
  EXPECT_NEAR(h->rotationY, 30, 1e-3);
}

// The hand is far from the origin and is turned after the grab, so a line left in its old place or
// direction would fail.
TEST_F(ObjectsTest, TheMagnetGuideLineRunsFromTheHandAlongItsDirection) {
  UseDevice(true, true);
  LaunchTags(kKeyLockStone);
  auto* hand = Hold("key", {5, 5, 5});
  auto* line = Handler("key")->sceneObject()->GetComponent<engine::LineRenderer>();
  ASSERT_NE(line, nullptr);
  hand->transform().set_rotation(Quaternion::Euler(0, 90, 0));
  Step();
  const Vector3 start = line->GetPosition(0), end = line->GetPosition(1);
  EXPECT_LT(Vector3::Distance(start, Handler("key")->GrabPositionToAccessInVR()), 1e-4);
  EXPECT_LT(Vector3::Distance((end - start).normalized(), hand->transform().forward()), 1e-4);
  EXPECT_NEAR(Vector3::Distance(start, end), player::InteractionMagnetHandler::GuideLineLength, 1e-2);
  hand->Release();
  // The line component is removed within Release() itself; no step runs in between.
  EXPECT_EQ(Handler("key")->sceneObject()->GetComponent<engine::LineRenderer>(), nullptr);
}

// The mode is read at each MakeDroppable() call, so two bubbles for the same tag can get different
// handlers within one launch.
TEST_F(ObjectsTest, ADroppableMarkerBubbleGetsTheHandlerOfTheHandMode) {
  LaunchTags(kKeyLockStone);
  for (bool handMode : {false, true}) {
    UseHandMode(handMode);
    auto* bubble = engine::SceneObject::Create("Bubble");
    bubble->transform().set_position({0, 1, 3});
    auto* h = player::Interaction3DHandler::MakeDroppable(*Tag("lock"), *bubble);
    EXPECT_EQ(dynamic_cast<player::InteractionGoGoHandler*>(h) != nullptr, handMode);
    EXPECT_EQ(h->RelatedTopic.get(), Tag("lock"));
    EXPECT_EQ(h->OriginalPosition, Vector3(0, 1, 3));  // a bubble without a parent carries itself
  }
}

}  // namespace
}  // namespace objects_test

namespace objects_test {
namespace {

// A marker that a 3D tag is dropped on validates with the drop, not with a click on its
// bubble; a marker nothing is dropped on validates on its click.
TEST_F(ObjectsTest, AMarkerThatIsADropTargetDoesNotValidateOnAClick) {
  LaunchTags(
      R"({"Id":"key","Type":"Object3D","Media":"cube","InteractionType":"Grab","TargetObjectIDs":["spot"],"Position":"0,0,-2"},)"
      R"({"Id":"spot","Type":"Marker","HasBubble":true,"Position":"1,0,-2"},)"
      R"({"Id":"plain","Type":"Marker","HasBubble":true,"Position":"-1,0,-2"})");
  // The marker says nothing about being a target; it becomes one because the key lists it in
  // TargetObjectIDs. Both flags are asserted first, since the clicks prove nothing without them.
  ASSERT_TRUE(Tag("spot")->isTarget);
  ASSERT_FALSE(Tag("plain")->isTarget);
  Click("spot", 60);
  Click("plain", 60);
  EXPECT_FALSE(Completed("spot"));
  EXPECT_TRUE(Completed("plain"));
}

}  // namespace
}  // namespace objects_test

namespace objects_test {
namespace {

// Behind its closed bubble a 3D tag's model waits at zero size, out of the pointers' reach;
// the click on the bubble opens it.
TEST_F(ObjectsTest, AModelBehindABubbleShowsOnlyOnceTheBubbleIsClicked) {
  LaunchTags(R"({"Id":"boxed","Type":"Object3D","Media":"cube","InteractionType":"Grab","HasBubble":true,"Position":"0,1,-2"})");
  auto* tag = Object("boxed");
  ASSERT_NE(tag, nullptr);
  const Vector3 at = Carrier("boxed")->position();
  // The ray starts at the model's height, two units before it, and runs straight ahead. A hit
  // counts only if it lies under a grab handler, so hitting the bubble does not pass for reaching
  // the model.
  auto hits = [&] {
    engine::RaycastHit hit;
    return engine::Physics::Raycast(engine::Ray({0, 1, 0}, (at - Vector3(0, 1, 0)).normalized()), hit, 10) &&
           hit.sceneObject()->GetComponentInParent<player::Interaction3DHandler>() != nullptr;
  };
  EXPECT_EQ(tag->content->transform().localScale(), Vector3(0, 0, 0));
  EXPECT_FALSE(hits());
  Click("boxed", 120);
  EXPECT_TRUE(tag->contentAnim() && tag->contentAnim()->GetBool("isOpened"));
  // The content grows by an animation, so nearly full size is accepted.
  EXPECT_GT(tag->content->transform().localScale().x, 0.9f);
  EXPECT_TRUE(hits());
}

}  // namespace
}  // namespace objects_test

namespace objects_test {
namespace {

// On a 3-DoF controller a Move tag follows the touchpad stroke: each frame moves it by the
// change since the last reading.
TEST_F(ObjectsTest, On3DofControllersATouchpadStrokeMovesAMoveTag) {
  UseDevice(true, false);
  LaunchTags(R"({"Id":"crate","Type":"Object3D","Media":"cube","InteractionType":"Move","Position":"0,0,-2"})");
  auto* carrier = Carrier("crate");
  auto* hand = Controller({0, 0, 0}, carrier->position());
  ASSERT_TRUE(hand->Grip());
  ASSERT_TRUE(Handler("crate")->isMoving);
  // The distance to the hand is the measure, as the hand stays still and the stroke pushes the
  // crate away from it.
  const float start = Vector3::Distance(carrier->position(), hand->transform().position());
  // A stroke up the pad: from 0.1 to 0.5.
  for (float y : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}) {
    hand->pad = {0, y};
    Step();
  }
  // The first reading, 0.1, only sets the reference; the four changes of 0.1 after it add up to
  // 0.4. Counting the first reading as a change would give 0.5, well outside the tolerance.
  EXPECT_NEAR(Vector3::Distance(carrier->position(), hand->transform().position()) - start, 0.4f, 0.02f);
  hand->pad = {0, 0};
  Step();
  hand->Release();
}

}  // namespace
}  // namespace objects_test
