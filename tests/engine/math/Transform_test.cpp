/*
 * Checks the transform hierarchy: how local and world poses follow from each other, and how
 * parents, children and sibling order are kept in step. A typical test links a few transforms,
 * sets a pose, then reads world values that pass through each ancestor's scale, rotation and
 * translation. World values are cached, so several tests read them before a change and again after
 * it. The transforms are mostly locals linked by address, so a link does not own what it points
 * to. SetParent takes a flag: true, the default, keeps the world pose, and false keeps the local
 * one.
 */
#include "engine/core/Transform.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "MathAsserts.h"

// Transforms here have no scene object: the hierarchy and pose work on their own.

namespace engine {
namespace {

// Returns a copy, so a comparison works on a snapshot of the order at that moment.
std::vector<Transform*> Children(const Transform& t) { return t.children(); }

TEST(Transform, StartsAtTheOriginWithNoParent) {
  Transform t;
  EXPECT_EQ(t.parent(), nullptr);
  EXPECT_EQ(t.sceneObject(), nullptr);
  EXPECT_EQ(t.position(), Vector3::zero());
  EXPECT_EQ(t.rotation(), Quaternion::identity());
  EXPECT_EQ(t.lossyScale(), Vector3::one());
  EXPECT_EQ(t.forward(), Vector3::forward());
  // With no parent, a transform is its own root.
  EXPECT_EQ(t.root(), &t);
  EXPECT_TRUE(t.localToWorldMatrix().isIdentity());
}

TEST(Transform, PointsUnderARotatedAndScaledParent) {
  Transform parent, child;
  parent.set_localPosition(Vector3(1, 2, 3));
  parent.set_localRotation(Quaternion::Euler(0, 90, 0));
  parent.set_localScale(Vector3(2, 2, 2));
  child.SetParent(&parent, false);
  child.set_localPosition(Vector3(1, 0, 0));
  // (1, 0, 0) scaled to (2, 0, 0), yawed right-to-back to (0, 0, -2), then moved by (1, 2, 3).
  EXPECT_VEC_NEAR(child.position(), Vector3(1, 2, 1), 1e-5f);
  // (0, 1, 1) is scaled to (0, 2, 2), yawed to (2, 2, 0), then moved by (1, 2, 3).
  EXPECT_VEC_NEAR(parent.TransformPoint(Vector3(0, 1, 1)), Vector3(3, 4, 3), 1e-5f);
  EXPECT_VEC_NEAR(parent.InverseTransformPoint(Vector3(3, 4, 3)), Vector3(0, 1, 1), 1e-5f);
  // A vector takes the scale and the rotation but not the position; a direction, checked next,
  // takes the rotation alone and keeps its length.
  EXPECT_VEC_NEAR(parent.TransformVector(Vector3(0, 0, 1)), Vector3(2, 0, 0), 1e-5f);
  EXPECT_VEC_NEAR(parent.TransformDirection(Vector3(0, 0, 1)), Vector3(1, 0, 0), 1e-5f);
  EXPECT_VEC_NEAR(parent.InverseTransformDirection(Vector3(1, 0, 0)), Vector3(0, 0, 1), 1e-5f);
  EXPECT_VEC_NEAR(parent.InverseTransformVector(Vector3(2, 0, 0)), Vector3(0, 0, 1), 1e-5f);
  EXPECT_VEC_NEAR(child.lossyScale(), Vector3(2, 2, 2), 1e-5f);
}

TEST(Transform, InverseIsExactUnderNonUniformScaleAndRotation) {
  // A non-uniformly scaled grandparent over a rotated parent shears the child's space.
  Transform grand, parent, child;
  grand.set_localScale(Vector3(2, 1, 1));
  grand.set_localPosition(Vector3(0, 0, 10));
  parent.SetParent(&grand, false);
  parent.set_localRotation(Quaternion::Euler(0, 0, 90));
  child.SetParent(&parent, false);
  // Child-local x turns to +y (unchanged by the scale), child-local y turns to -x (doubled).
  EXPECT_VEC_NEAR(child.TransformPoint(Vector3(1, 0, 0)), Vector3(0, 1, 10), 1e-5f);
  EXPECT_VEC_NEAR(child.TransformPoint(Vector3(0, 1, 0)), Vector3(-2, 0, 10), 1e-5f);
  // Undone in reverse order: less the offset it is (-2, 0, 0), halved it is (-1, 0, 0), and rolled
  // back it is (0, 1, 0). Dividing by the scale after the roll would halve the wrong axis.
  EXPECT_VEC_NEAR(child.InverseTransformPoint(Vector3(-2, 0, 10)), Vector3(0, 1, 0), 1e-5f);
  const Vector3 points[] = {{1, 2, 3}, {-4, 0.5f, 7}, {0, 0, 0}};
  for (const Vector3& p : points)
    EXPECT_VEC_NEAR(child.InverseTransformPoint(child.TransformPoint(p)), p, 1e-4f);
  // Zero scale flattens instead of producing infinities.
  grand.set_localScale(Vector3(0, 1, 1));
  Vector3 back = child.InverseTransformPoint(Vector3(5, 5, 5));
  // With x flattened there is no true inverse, so the test asks for finite numbers and not for a
  // certain point.
  EXPECT_TRUE(std::isfinite(back.x) && std::isfinite(back.y) && std::isfinite(back.z));
}

TEST(Transform, WorldSettersGoThroughTheParent) {
  Transform parent, child;
  parent.set_position(Vector3(0, 0, 5));
  parent.set_rotation(Quaternion::Euler(0, 90, 0));
  parent.set_localScale(Vector3(2, 2, 2));
  child.SetParent(&parent, false);
  child.set_position(Vector3(1, 0, 5));
  // The offset from the parent is (1, 0, 0); undoing the yaw gives (0, 0, 1), and halving it for
  // the scale gives (0, 0, 0.5).
  EXPECT_VEC_NEAR(child.localPosition(), Vector3(0, 0, 0.5f), 1e-5f);
  child.set_rotation(Quaternion::identity());
  // Cancelling the parent's yaw of 90 takes a local yaw of -90, which reads back as 270.
  EXPECT_VEC_NEAR(child.localEulerAngles(), Vector3(0, 270, 0), 1e-3f);
  child.set_eulerAngles(Vector3(0, 45, 0));
  EXPECT_VEC_NEAR(child.eulerAngles(), Vector3(0, 45, 0), 1e-3f);
  child.SetPositionAndRotation(Vector3(3, 3, 3), Quaternion::Euler(90, 0, 0));
  EXPECT_VEC_NEAR(child.position(), Vector3(3, 3, 3), 1e-5f);
  EXPECT_VEC_NEAR(child.forward(), Vector3::down(), 1e-5f);
}

// Each setter has to invalidate the caches of all descendants, not just of direct children. The
// read after each change fills the caches again, so the next setter is tested against fresh ones.
TEST(Transform, MovingAnAncestorMovesCachedDescendants) {
  Transform a, b, c;
  b.SetParent(&a, false);
  c.SetParent(&b, false);
  c.set_localPosition(Vector3(0, 0, 1));
  EXPECT_VEC_NEAR(c.position(), Vector3(0, 0, 1), 1e-6f);  // caches the chain
  a.set_localPosition(Vector3(5, 0, 0));
  EXPECT_VEC_NEAR(c.position(), Vector3(5, 0, 1), 1e-6f);
  b.set_localRotation(Quaternion::Euler(0, 90, 0));
  // The yaw on b turns c's offset from (0, 0, 1) to (1, 0, 0), which is added to a's 5.
  EXPECT_VEC_NEAR(c.position(), Vector3(6, 0, 0), 1e-5f);
  a.set_localScale(Vector3(3, 3, 3));
  // The scale on a stretches what lies below it and not its own position: 5 + 3 * 1 = 8.
  EXPECT_VEC_NEAR(c.position(), Vector3(8, 0, 0), 1e-5f);
}

TEST(Transform, SetParentKeepsTheWorldPose) {
  Transform parent, child;
  parent.set_position(Vector3(0, 0, 5));
  parent.set_rotation(Quaternion::Euler(0, 90, 0));
  parent.set_localScale(Vector3(2, 2, 2));
  child.set_position(Vector3(1, 0, 5));
  child.set_rotation(Quaternion::Euler(10, 0, 0));
  child.SetParent(&parent);  // worldPositionStays
  EXPECT_EQ(child.parent(), &parent);
  EXPECT_VEC_NEAR(child.position(), Vector3(1, 0, 5), 1e-5f);
  EXPECT_SAME_ROTATION(child.rotation(), Quaternion::Euler(10, 0, 0));
  EXPECT_VEC_NEAR(child.lossyScale(), Vector3::one(), 1e-5f);
  EXPECT_VEC_NEAR(child.localPosition(), Vector3(0, 0, 0.5f), 1e-5f);
  // The parent doubles sizes, so a world scale of 1 needs a local scale of 0.5.
  EXPECT_VEC_NEAR(child.localScale(), Vector3(0.5f, 0.5f, 0.5f), 1e-5f);
  // Back to the root: the local pose becomes the world pose.
  child.SetParent(nullptr);
  // Detaching with the default flag moves the world pose into the local fields, and this undoes
  // the halving above.
  EXPECT_VEC_NEAR(child.localPosition(), Vector3(1, 0, 5), 1e-5f);
  EXPECT_VEC_NEAR(child.localScale(), Vector3::one(), 1e-5f);
  EXPECT_SAME_ROTATION(child.localRotation(), Quaternion::Euler(10, 0, 0));
}

TEST(Transform, SetParentUnderARotatedNonUniformParentReadsScaleAlongTheNewAxes) {
  Transform parent, child;
  parent.set_localRotation(Quaternion::Euler(0, 0, 90));
  parent.set_localScale(Vector3(2, 1, 1));
  child.SetParent(&parent, true);
  // The child's x now lies along the parent's y (scale 1) and its y along the parent's x
  // (scale 2): keeping the world size needs (1, 0.5, 1), not (0.5, 1, 1).
  EXPECT_VEC_NEAR(child.localScale(), Vector3(1, 0.5f, 1), 1e-5f);
  EXPECT_VEC_NEAR(child.TransformVector(Vector3::right()), Vector3::right(), 1e-5f);
  // The child's y is halved, then doubled along the parent's x, which the parent's roll turns back
  // to world +Y with length 1.
  EXPECT_VEC_NEAR(child.TransformVector(Vector3::up()), Vector3::up(), 1e-5f);
}

TEST(Transform, SetParentCanKeepTheLocalPose) {
  Transform parent, child;
  parent.set_position(Vector3(10, 0, 0));
  parent.set_rotation(Quaternion::Euler(0, 90, 0));
  child.set_localPosition(Vector3(0, 0, 1));
  child.SetParent(&parent, false);
  // A tolerance of 0 shows that the local position is left alone and not worked out again from
  // world values.
  EXPECT_VEC_NEAR(child.localPosition(), Vector3(0, 0, 1), 0.0f);
  // The parent's yaw turns (0, 0, 1) to (1, 0, 0), and its position adds 10.
  EXPECT_VEC_NEAR(child.position(), Vector3(11, 0, 0), 1e-5f);
  EXPECT_VEC_NEAR(child.forward(), Vector3::right(), 1e-5f);
}

TEST(Transform, RefusesCycles) {
  Transform a, b, c;
  b.SetParent(&a);
  c.SetParent(&b);
  EXPECT_THROW(a.SetParent(&c), std::invalid_argument);
  EXPECT_THROW(a.SetParent(&a), std::invalid_argument);
  // Both refused calls must leave the hierarchy as it was, so a is still a root.
  EXPECT_EQ(a.parent(), nullptr);
  EXPECT_TRUE(c.IsChildOf(&a));
  // IsChildOf counts the transform itself as well as its ancestors, and that is why
  // a.SetParent(&a) is a cycle too.
  EXPECT_TRUE(c.IsChildOf(&c));
  EXPECT_FALSE(a.IsChildOf(&c));
  EXPECT_FALSE(a.IsChildOf(nullptr));
  EXPECT_EQ(c.root(), &a);
}

TEST(Transform, SiblingOrder) {
  Transform parent, a, b, c;
  for (Transform* t : {&a, &b, &c}) t->SetParent(&parent, false);
  EXPECT_EQ(Children(parent), (std::vector<Transform*>{&a, &b, &c}));
  EXPECT_EQ(b.GetSiblingIndex(), 1);
  // The moved child leaves its old slot and the others close up, keeping their order among
  // themselves.
  c.SetSiblingIndex(0);
  EXPECT_EQ(Children(parent), (std::vector<Transform*>{&c, &a, &b}));
  c.SetAsLastSibling();
  EXPECT_EQ(Children(parent), (std::vector<Transform*>{&a, &b, &c}));
  a.SetSiblingIndex(99);  // clamped
  EXPECT_EQ(Children(parent), (std::vector<Transform*>{&b, &c, &a}));
  // Below the range the index is clamped to 0, as 99 was clamped to the last slot above. GetChild
  // does not clamp but throws.
  a.SetSiblingIndex(-3);
  EXPECT_EQ(Children(parent), (std::vector<Transform*>{&a, &b, &c}));
  b.SetAsFirstSibling();
  EXPECT_EQ(parent.GetChild(0), &b);
  EXPECT_EQ(parent.childCount(), 3);
  EXPECT_THROW(parent.GetChild(3), std::out_of_range);
  EXPECT_THROW(parent.GetChild(-1), std::out_of_range);
  // Reparenting appends at the end of the new parent.
  Transform other, d;
  d.SetParent(&other, false);
  a.SetParent(&other, false);
  EXPECT_EQ(Children(other), (std::vector<Transform*>{&d, &a}));
  // Leaving a parent closes the gap without reordering the children that stay.
  EXPECT_EQ(Children(parent), (std::vector<Transform*>{&b, &c}));
}

TEST(Transform, HierarchyChangedReportsParentAndOrderChanges) {
  Transform parent, a, b;
  int calls = 0;
  // Counts the calls made for a alone; b gets its own callback further down.
  a.hierarchyChanged = [&] { ++calls; };
  a.SetParent(&parent);
  EXPECT_EQ(calls, 1);
  a.SetParent(&parent);  // no change
  EXPECT_EQ(calls, 1);
  b.SetParent(&parent);
  EXPECT_EQ(calls, 1);  // a's parent and index are unchanged
  a.SetAsLastSibling();
  // The order was a, b, so this call does move a.
  EXPECT_EQ(calls, 2);
  a.SetAsLastSibling();  // already last
  EXPECT_EQ(calls, 2);
  a.SetParent(nullptr);
  EXPECT_EQ(calls, 3);
  // A callback may change the hierarchy again.
  b.hierarchyChanged = [&] {
    // The nested SetParent fires this callback again, but by then the parent is null and the
    // condition ends the recursion. The move under a leaves it idle as well.
    if (b.parent() == &parent) b.SetParent(nullptr);
  };
  b.SetParent(&a);
  b.SetParent(&parent);
  // The callback's change wins: the outer SetParent must not put b back under the parent once the
  // callback has detached it.
  EXPECT_EQ(b.parent(), nullptr);
  EXPECT_EQ(parent.childCount(), 0);
}

TEST(Transform, RotateInSelfAndWorldSpace) {
  Transform self, world;
  self.set_rotation(Quaternion::Euler(0, 90, 0));
  world.set_rotation(Quaternion::Euler(0, 90, 0));
  // A turn in Self space is applied before the existing rotation, and one in World space after it.
  // That order makes the two results differ for the same angles.
  self.Rotate(Vector3(90, 0, 0), Space::Self);    // pitch about its own right axis
  world.Rotate(Vector3(90, 0, 0), Space::World);  // pitch about the world's x axis
  EXPECT_VEC_NEAR(self.forward(), Vector3::down(), 1e-5f);
  // The yaw has turned forward to +X, which is the very axis of the world pitch, so forward stays
  // put and up turns to +Z.
  EXPECT_VEC_NEAR(world.forward(), Vector3::right(), 1e-5f);
  EXPECT_VEC_NEAR(world.up(), Vector3::forward(), 1e-5f);
  Transform axis;
  axis.set_rotation(Quaternion::Euler(0, 90, 0));
  axis.Rotate(Vector3::right(), 90, Space::Self);
  EXPECT_VEC_NEAR(axis.forward(), Vector3::down(), 1e-5f);
  axis.Rotate(Vector3::up(), 90, Space::World);
  EXPECT_VEC_NEAR(axis.forward(), Vector3::down(), 1e-5f);
  // After the first turn right points back, and the world yaw of 90 carries back to left.
  EXPECT_VEC_NEAR(axis.right(), Vector3::left(), 1e-5f);
  // Under a rotated parent, Self uses the local axes.
  Transform parent, child;
  parent.set_rotation(Quaternion::Euler(0, 0, 90));
  child.SetParent(&parent, false);
  child.Rotate(Vector3(0, 90, 0), Space::Self);
  EXPECT_SAME_ROTATION(child.localRotation(), Quaternion::Euler(0, 90, 0));
  child.Rotate(Vector3(0, 90, 0), Space::World);
  // Read from the right: the child's own yaw, then the parent's roll, then the world yaw, which
  // comes last although the parent sits above the child.
  EXPECT_SAME_ROTATION(child.rotation(), Quaternion::Euler(0, 90, 0) * Quaternion::Euler(0, 0, 90) *
                                             Quaternion::Euler(0, 90, 0));
}

TEST(Transform, RotateAroundMovesAndTurns) {
  Transform t;
  t.set_position(Vector3(1, 0, 0));
  t.RotateAround(Vector3::zero(), Vector3::up(), 90);
  EXPECT_VEC_NEAR(t.position(), Vector3(0, 0, -1), 1e-5f);  // yaw turns right towards back
  EXPECT_VEC_NEAR(t.forward(), Vector3::right(), 1e-5f);
  // The axis has length 3, yet the turn is still 90 degrees.
  t.RotateAround(Vector3(0, 0, -2), Vector3(0, 0, 3), 90);  // roll about a point in front
  EXPECT_VEC_NEAR(t.position(), Vector3(0, 0, -1), 1e-5f);  // on the axis: stays
  EXPECT_VEC_NEAR(t.up(), Vector3::left(), 1e-5f);
  Transform parent, child;
  parent.set_localScale(Vector3(2, 2, 2));
  child.SetParent(&parent, false);
  child.set_position(Vector3(2, 1, 0));
  child.RotateAround(Vector3(0, 1, 0), Vector3::up(), -90);
  // The offset from the pivot is (2, 0, 0), and a yaw of -90 takes it to (0, 0, 2). Pivot and
  // result are world values, so the parent's scale of 2 does not double them.
  EXPECT_VEC_NEAR(child.position(), Vector3(0, 1, 2), 1e-5f);
  EXPECT_VEC_NEAR(child.forward(), Vector3::left(), 1e-5f);
}

TEST(Transform, TranslateSelfAndWorld) {
  Transform t;
  t.set_rotation(Quaternion::Euler(0, 90, 0));
  t.set_localScale(Vector3(5, 5, 5));
  t.Translate(Vector3(0, 0, 1));  // along its own forward, not scaled
  EXPECT_VEC_NEAR(t.position(), Vector3(1, 0, 0), 1e-5f);
  // Space defaults to Self, as the call above shows. In World space the step ignores the yaw and
  // goes along +Z.
  t.Translate(Vector3(0, 0, 1), Space::World);
  EXPECT_VEC_NEAR(t.position(), Vector3(1, 0, 1), 1e-5f);
}

TEST(Transform, LookAtAndDirectionSetters) {
  Transform t;
  t.set_position(Vector3(1, 1, 1));
  t.LookAt(Vector3(1, 1, -4));
  EXPECT_VEC_NEAR(t.forward(), Vector3::back(), 1e-5f);
  EXPECT_VEC_NEAR(t.up(), Vector3::up(), 1e-5f);
  t.LookAt(Vector3(1, 6, 1));  // straight up: the shortest turn from +Z
  EXPECT_VEC_NEAR(t.forward(), Vector3::up(), 1e-5f);
  Quaternion before = t.rotation();
  t.LookAt(Vector3(1, 1, 1));  // nowhere to look: unchanged
  // The target equals the position, so there is no direction. The rotation is kept, unlike
  // LookRotation, which returns the identity for a zero vector.
  EXPECT_EQ(t.rotation(), before);
  Transform target;
  target.set_position(Vector3(2, 1, 1));
  // The second argument replaces the default up, so the view along +X is rolled until its top
  // points to +Z.
  t.LookAt(target, Vector3::forward());
  EXPECT_VEC_NEAR(t.forward(), Vector3::right(), 1e-5f);
  EXPECT_VEC_NEAR(t.up(), Vector3::forward(), 1e-5f);

  t.set_forward(Vector3(0, 0, -3));
  EXPECT_VEC_NEAR(t.forward(), Vector3::back(), 1e-5f);
  EXPECT_VEC_NEAR(t.up(), Vector3::up(), 1e-5f);
  t.set_up(Vector3::forward());
  // The rotation is built afresh from the unrotated axis, and the half turn left by set_forward is
  // dropped, not added to.
  EXPECT_SAME_ROTATION(t.rotation(), Quaternion::FromToRotation(Vector3::up(), Vector3::forward()));
  t.set_right(Vector3::up());
  EXPECT_VEC_NEAR(t.right(), Vector3::up(), 1e-5f);
  // The shortest turn from +X to +Y is a roll, so forward returns to +Z whatever the rotation was
  // before.
  EXPECT_VEC_NEAR(t.forward(), Vector3::forward(), 1e-5f);
}

TEST(Transform, DetachChildrenKeepsTheirWorldPose) {
  Transform parent, a, b;
  parent.set_position(Vector3(3, 0, 0));
  parent.set_localScale(Vector3(2, 2, 2));
  a.SetParent(&parent, false);
  b.SetParent(&parent, false);
  a.set_localPosition(Vector3(1, 0, 0));
  parent.DetachChildren();
  EXPECT_EQ(parent.childCount(), 0);
  EXPECT_EQ(a.parent(), nullptr);
  // The local 1 is doubled by the parent and moved by 3, giving 5.
  EXPECT_VEC_NEAR(a.position(), Vector3(5, 0, 0), 1e-5f);
  // The parent's scale of 2 passes into the child's own local scale, so its size in the world
  // stays the same.
  EXPECT_VEC_NEAR(a.localScale(), Vector3(2, 2, 2), 1e-5f);
}

TEST(Transform, TakePlaceOfSwapsIntoTheHierarchy) {
  Transform parent, before, old, after, kid1, kid2;
  for (Transform* t : {&before, &old, &after}) t->SetParent(&parent, false);
  kid1.SetParent(&old, false);
  kid2.SetParent(&old, false);
  parent.set_position(Vector3(0, 10, 0));
  old.set_localPosition(Vector3(1, 2, 3));
  old.set_localRotation(Quaternion::Euler(0, 90, 0));
  old.set_localScale(Vector3(2, 2, 2));
  kid1.set_localPosition(Vector3(0, 0, 1));
  // (0, 0, 1) is doubled, yawed to (2, 0, 0), moved by (1, 2, 3) and then by the parent's (0, 10,
  // 0).
  EXPECT_VEC_NEAR(kid1.position(), Vector3(3, 12, 3), 1e-5f);  // cached under the old parent

  int oldCalls = 0, kidCalls = 0, newCalls = 0;
  // Set after the hierarchy is built, so the counters see what TakePlaceOf does and not the setup.
  old.hierarchyChanged = [&] { ++oldCalls; };
  kid1.hierarchyChanged = [&] { ++kidCalls; };
  auto replacement = std::make_unique<Transform>();
  replacement->hierarchyChanged = [&] { ++newCalls; };
  replacement->TakePlaceOf(old);

  // The replacement takes the middle slot and is not appended, unlike a transform moved by
  // SetParent.
  EXPECT_EQ(Children(parent), (std::vector<Transform*>{&before, replacement.get(), &after}));
  EXPECT_EQ(replacement->parent(), &parent);
  EXPECT_EQ(Children(*replacement), (std::vector<Transform*>{&kid1, &kid2}));
  EXPECT_EQ(kid1.parent(), replacement.get());
  EXPECT_EQ(old.parent(), nullptr);
  EXPECT_EQ(old.childCount(), 0);
  // The local pose is copied over exactly, which keeps the children's world positions unchanged
  // further down.
  EXPECT_VEC_NEAR(replacement->localPosition(), Vector3(1, 2, 3), 0.0f);
  EXPECT_VEC_NEAR(replacement->localScale(), Vector3(2, 2, 2), 0.0f);
  EXPECT_VEC_NEAR(kid1.position(), Vector3(3, 12, 3), 1e-5f);
  EXPECT_EQ(oldCalls, 0);  // the replaced transform is being retired
  EXPECT_EQ(kidCalls, 1);
  EXPECT_EQ(newCalls, 1);
  // The moved children follow their new parent.
  replacement->set_localPosition(Vector3(0, 0, 0));
  // With the replacement at the parent's origin the offset (2, 0, 0) remains, plus the parent's 10
  // in y. A stale cache would still give (3, 12, 3).
  EXPECT_VEC_NEAR(kid1.position(), Vector3(2, 10, 0), 1e-5f);
  // The replacement is a child of parent, so taking its place would put parent beneath itself; the
  // call throws.
  EXPECT_THROW(parent.TakePlaceOf(*replacement), std::invalid_argument);
}

TEST(Transform, DestructionUnlinksBothWays) {
  Transform parent, keep;
  keep.SetParent(&parent, false);
  auto doomedChild = std::make_unique<Transform>();
  doomedChild->SetParent(&parent, false);
  // Destroying a child must take it out of the parent's list, which would otherwise keep a
  // dangling pointer.
  doomedChild.reset();
  EXPECT_EQ(Children(parent), (std::vector<Transform*>{&keep}));

  Transform orphan;
  auto doomedParent = std::make_unique<Transform>();
  doomedParent->set_localPosition(Vector3(5, 0, 0));
  orphan.SetParent(doomedParent.get(), false);
  orphan.set_localPosition(Vector3(1, 0, 0));
  // Reading the position here caches a world value that includes the parent's 5, so the check
  // after the reset also proves that the cache was dropped.
  EXPECT_VEC_NEAR(orphan.position(), Vector3(6, 0, 0), 1e-6f);
  // Unlike DetachChildren, destroying the parent does not preserve the child's world position: it
  // falls from 6 to its local 1.
  doomedParent.reset();
  EXPECT_EQ(orphan.parent(), nullptr);
  EXPECT_VEC_NEAR(orphan.position(), Vector3(1, 0, 0), 1e-6f);  // keeps its local pose
}

}  // namespace
}  // namespace engine
