// The editor's selection and modes: who is told, in which order, and what a reset leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/EditConfig.h"
#include "editor/EditorState.h"
#include "editor/IEditableTag.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "support/TestEngine.h"

namespace {

using editor::EditorState;

// One log for handlers and subscribers alike, so that a test can check the order between the two
// and not just within each.
std::vector<std::string> g_log;

// Logs the name of the parent object, because MakeView puts the handler on a child called "bubble"
// below the named one. On an object without a parent it would dereference null.
class Handler : public engine::Component, public editor::ISelectableTagHandler {
 public:
  void Select() override { g_log.push_back("select " + sceneObject()->transform().parent()->sceneObject()->name); }
  void Unselect() override { g_log.push_back("unselect " + sceneObject()->transform().parent()->sceneObject()->name); }
};

// A view whose object carries a manipulation handler on a child (or none).
class View : public engine::Component, public editor::IEditableTag {
 public:
  std::shared_ptr<model::Topic> topic = std::make_shared<model::Topic>(), original = std::make_shared<model::Topic>();
  const std::shared_ptr<model::Topic>& Topic() const override { return topic; }
  void set_Topic(std::shared_ptr<model::Topic> t) override { topic = std::move(t); }
  const std::shared_ptr<model::Topic>& OriginalTopic() const override { return original; }
  void set_OriginalTopic(std::shared_ptr<model::Topic> t) override { original = std::move(t); }
  editor::EditWorldScript* ParentWorld() const override { return nullptr; }
  void set_ParentWorld(editor::EditWorldScript*) override {}
  engine::Vector2 MediaRelativeDimensions() const override { return {1, 1}; }
  void set_MediaRelativeDimensions(engine::Vector2) override {}
  std::unique_ptr<editor::TagConfig> TagConfig() const override { return nullptr; }
  // The view's own object, whose name the topic subscriber logs.
  engine::SceneObject* TagObject() const override { return sceneObject(); }
  std::optional<model::ResourceType> MediaResourceType() const override { return std::nullopt; }
  model::Target GetTarget() const override { return model::Target(model::Target::TargetTypeEnum::Topic, "w", topic->Id); }
  editor::EditInteractionGoGoHandler* AddEditInteractionHandler(engine::SceneObject*) override { return nullptr; }
  void Redraw() override {}
  void Remove() override {}
};

class EditorStateTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    g_log.clear();
    // The selection and modes are static and carry over from one test to the next. The reset may
    // itself write to the log through a handler, hence the clearing after it, and the
    // subscriptions come later still so that they do not hear it.
    EditorState::Reset();
    g_log.clear();
    topicChanged = EditorState::OnSelectedTopicChanged().Subscribe([](editor::IEditableTag* t) {
      g_log.push_back(std::string("topic event ") + (t ? t->TagObject()->name : "none"));
    });
    sceneChanged = EditorState::OnSelectedSceneChanged().Subscribe(
        [](editor::EditWorldScript* s) { g_log.push_back(std::string("scene event ") + (s ? "scene" : "none")); });
    reset = EditorState::OnResetState().Subscribe([] { g_log.push_back("reset event"); });
  }
  void TearDown() override {
    // Drops the selection while the test's objects still exist. The subscriptions are members and
    // still alive here, so this reset writes to the log; the next SetUp clears it.
    EditorState::Reset();
    TestEngine::TearDown();
  }
  // The view sits on the named object and the handler, if wanted, on a child, so selecting has to
  // look below the view's object to find it.
  View* MakeView(const std::string& name, bool withHandler) {
    auto* o = engine::SceneObject::Create(name);
    if (withHandler) engine::SceneObject::Create("bubble", &o->transform())->AddComponent<Handler>();
    return o->AddComponent<View>();
  }
  // Each subscription lasts as long as its holder, here the fixture object, so none reaches into
  // another test.
  engine::ScopedSubscription topicChanged, sceneChanged, reset;
};

TEST_F(EditorStateTest, SelectingUnselectsTheOldHandlerThenSelectsTheNewOneThenTellsTheSubscribers) {
  View* a = MakeView("a", true);
  View* b = MakeView("b", true);
  EditorState::set_SelectedTopic(a);
  EditorState::set_SelectedTopic(b);
  // The same tag again is not ignored.
  EditorState::set_SelectedTopic(b);
  EditorState::set_SelectedTopic(nullptr);
  // Ten entries for four calls: a has nothing to unselect and gives two, b gives three, b again
  // gives the same three, and none gives two, as there is no handler to select.
  EXPECT_EQ(g_log, (std::vector<std::string>{"select a", "topic event a", "unselect a", "select b", "topic event b",
                                             "unselect b", "select b", "topic event b", "unselect b",
                                             "topic event none"}));
  EXPECT_EQ(EditorState::SelectedTopic(), nullptr);
}

TEST_F(EditorStateTest, ATagWithoutAHandlerCanBeSelectedAndADestroyedOneReadsAsNone) {
  View* plain = MakeView("plain", false);
  EditorState::set_SelectedTopic(plain);
  EXPECT_EQ(EditorState::SelectedTopic(), plain);
  EXPECT_EQ(g_log, (std::vector<std::string>{"topic event plain"}));
  engine::Destroy(plain->sceneObject());
  // The destruction is carried through by the frame; only then is the selection read back as none.
  Step();
  EXPECT_EQ(EditorState::SelectedTopic(), nullptr);
  // Nothing is told to a gone handler.
  g_log.clear();
  // The event is raised even though the selection already reads as none, so subscribers must cope
  // with hearing "none" more than once.
  EditorState::set_SelectedTopic(nullptr);
  EXPECT_EQ(g_log, (std::vector<std::string>{"topic event none"}));
}

TEST_F(EditorStateTest, ResetReturnsToIdleKeepsSubscribersAndRaisesItsEventsLast) {
  View* a = MakeView("a", true);
  EditorState::set_SelectedTopic(a);
  // Both modes are moved off their resting values first, so that the checks after the reset can
  // tell it did something.
  EditorState::CurrentEditorMode = EditorState::EditorMode::Saving;
  EditorState::CurrentInteractionMode = EditorState::InteractionMode::InRotateMode;
  g_log.clear();
  EditorState::Reset();
  EXPECT_EQ(EditorState::CurrentEditorMode, EditorState::EditorMode::Idle);
  EXPECT_EQ(EditorState::CurrentInteractionMode, EditorState::InteractionMode::None);
  // The handler goes first, then the topic, the scene and the reset itself. The scene event comes
  // although no scene was selected. Whoever listens for the reset finds the selection already
  // cleared.
  EXPECT_EQ(g_log, (std::vector<std::string>{"unselect a", "topic event none", "scene event none", "reset event"}));
  // Subscribers stay: the next selection is heard.
  g_log.clear();
  EditorState::set_SelectedTopic(a);
  EXPECT_EQ(g_log, (std::vector<std::string>{"select a", "topic event a"}));
}

TEST_F(EditorStateTest, AScopedSubscriberLeavesWithItsOwner) {
  int heard = 0;
  {
    // The subscription ends with the inner scope, so the first reset is counted and the second is
    // not: heard stays 1. It must not outlive heard, which the lambda holds by reference.
    engine::ScopedSubscription s = EditorState::OnResetState().Subscribe([&] { ++heard; });
    EditorState::Reset();
  }
  EditorState::Reset();
  EXPECT_EQ(heard, 1);
}

}  // namespace
