// The tag views inside an edited scene: every tag gets the view of its type with the editor's
// bubble and a manipulation handler, and a redraw or a removal lets go of a held tag before its
// object goes.
#include <gtest/gtest.h>

#include "editor/EditTopicScript.h"
#include "editor/EditorFixture.h"
#include "engine/core/SceneObject.h"
#include "player/objects/GrabbableObjectHandler.h"
#include "player/tags/VideoTag.h"

namespace {

using editor_test::EditorFixture;

class FakePointer : public engine::Component, public player::IGrabPointer {
 public:
  int forgotten = 0;
  devices::VRControllerTypeEnum PointerType() const override { return devices::VRControllerTypeEnum::Undefined; }
  void ForgetGrabbedHit() override { ++forgotten; }
  engine::Vector2 PadPosition() const override { return {0, 0}; }
};

class HeldHandler : public player::GrabbableObjectHandler {
 public:
  bool CanBeGrabbed() const override { return true; }
};

class ViewsInEditorTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    SignInEditor();
    LaunchEditor();
  }
  // Holds the tag's bubble with a pointer on a controller of its own.
  std::pair<FakePointer*, HeldHandler*> Hold(editor::IEditableTag& view) {
    auto* tag = dynamic_cast<player::TopicScript*>(&view);
    auto* controller = engine::SceneObject::Create("controller");
    auto* pointer = controller->AddComponent<FakePointer>();
    auto* handler = tag->bubble->AddComponent<HeldHandler>();
    handler->Grab(&controller->transform());
    return {pointer, handler};
  }
};

}  // namespace

TEST_F(ViewsInEditorTest, EveryTagOfTheSceneIsAnEditableViewWithTheEditorsBubble) {
  for (const char* id : {"info-1", "info-3", "door"}) {
    auto* view = View(id);
    ASSERT_NE(view, nullptr) << id;
    auto* tag = dynamic_cast<editor::EditTopicScript*>(view);
    ASSERT_NE(tag, nullptr) << id;
    EXPECT_EQ(view->ParentWorld(), Scene("hall")) << id;
    EXPECT_EQ(view->OriginalTopic()->Id, id);
    EXPECT_NE(view->OriginalTopic().get(), view->Topic().get()) << "two copies";
    // The display copy always has a bubble; it is the editor's, carrying the manipulation handler.
    ASSERT_TRUE(tag->bubble) << id;
    EXPECT_NE(dynamic_cast<editor::EditBubbleScript*>(tag->bubble->GetComponent<player::BubbleScript>()), nullptr) << id;
    EXPECT_NE(tag->bubble->GetComponent<editor::ISelectableTagHandler>(), nullptr) << id;
    const auto target = view->GetTarget();
    EXPECT_EQ(target.WorldId(), "hall");
    EXPECT_EQ(target.TopicId(), id);
  }
  EXPECT_NE(dynamic_cast<editor::InfoEditTopicScript*>(View("info-1")), nullptr);
  EXPECT_NE(dynamic_cast<editor::DoorEditTopicScript*>(View("door")), nullptr);
}

TEST_F(ViewsInEditorTest, AHeldTagIsLetGoBeforeItsRedrawAndItsRemoval) {
  auto [pointer, handler] = Hold(*View("info-3"));
  engine::Handle<HeldHandler> held(handler);
  View("info-3")->Redraw();
  EXPECT_EQ(pointer->forgotten, 1);
  ASSERT_TRUE(held);  // the old object goes at the end of the frame
  EXPECT_FALSE(held->isGrabbed);
  EXPECT_EQ(held->GrabbingController(), nullptr);
  Step();
  EXPECT_FALSE(held);
  ASSERT_NE(View("info-3"), nullptr);

  auto [pointer2, handler2] = Hold(*View("door"));
  engine::Handle<HeldHandler> held2(handler2);
  View("door")->Remove();
  EXPECT_EQ(pointer2->forgotten, 1);
  ASSERT_TRUE(held2);
  EXPECT_FALSE(held2->isGrabbed);
  EXPECT_EQ(View("door"), nullptr);
  Step();
  EXPECT_FALSE(held2);
}

TEST_F(ViewsInEditorTest, ANewFlatVideoIsOpenedButStaysStill) {
  Scene("hall")->CreateNewTopic(model::Topic::TopicTypeEnum::Video2D, 0);
  auto* view = dynamic_cast<editor::Video2DEditTopicScript*>(editor::EditorState::SelectedTopic());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->videoPlane) << "the placeholder video is drawn";
  auto* video = view->videoPlane->GetComponent<player::VideoTag>();
  ASSERT_NE(video, nullptr);
  // Opened by its author's default, as a player tag would be when its video starts.
  ASSERT_TRUE(StepUntil([&] { return view->anim() && view->anim()->GetBool("isActivated"); }, 120));
  // Once the placeholder is ready a player tag would be playing within a few frames.
  ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return video->IsPrepared(); }));
  Step(30);
  EXPECT_FALSE(video->IsPlaying());
}

TEST_F(ViewsInEditorTest, ANew3DTagWithoutAModelHasNothingToGrabAndAStillBubble) {
  Scene("hall")->CreateNewTopic(model::Topic::TopicTypeEnum::Object3D, 0);
  auto* view = dynamic_cast<editor::Object3DEditTopicScript*>(editor::EditorState::SelectedTopic());
  ASSERT_NE(view, nullptr);
  Step(3);
  EXPECT_FALSE(view->activeGlbContentGo) << "no model without media";
  EXPECT_EQ(view->sceneObject()->GetComponentInChildren<editor::ISelectableTagHandler>(true), nullptr)
      << "a 3D tag is grabbed by its model only";
  ASSERT_TRUE(view->bubble);
  EXPECT_NE(dynamic_cast<editor::EditBubbleScript*>(view->bubble->GetComponent<player::BubbleScript>()), nullptr);
  EXPECT_EQ(view->MediaResourceType(), model::ResourceType::Object3D);
  EXPECT_EQ(view->GetTarget().WorldId(), "hall");
}
