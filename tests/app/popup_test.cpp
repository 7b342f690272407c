// The modal pop-up: one at a time, texts and buttons hidden when empty, button runs, closing.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/AppFixture.h"
#include "app/Popup.h"
#include "app/PopUpManager.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

namespace {

using app::Popup;
using app::PopUpManager;

// Checks the modal pop-up on a launched application: PopUpManager creates it and tracks the
// current one, while Popup holds the texts, buttons and callbacks. Labels and callbacks are set
// right after creation, before the first Step, because that frame decides which parts are hidden.
// Presses call the buttons directly, and their effects are read either at once or after a frame,
// depending on what the test pins down.
class PopupTest : public app_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Launch();
  }
  // An empty handle counts as not visible, and activeInHierarchy also takes a hidden parent into
  // account.
  static bool Visible(const engine::Handle<engine::Text>& t) { return t && t->sceneObject()->activeInHierarchy(); }
  static bool ButtonVisible(const engine::Handle<engine::Button>& b) { return b && b->sceneObject()->activeInHierarchy(); }
};

TEST_F(PopupTest, ShowsOnTheCanvasWithItsTexts) {
  Popup* popup = PopUpManager::CreatePopup("Delete?", "This removes the files.", false);
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(PopUpManager::IsAPopUpActive());
  // The parent is the canvas itself, not the content object the pages are placed under.
  EXPECT_EQ(popup->transform().parent(), &main()->GUICanvas->transform());
  Step();
  EXPECT_EQ(popup->popupMainText->text(), "Delete?");
  EXPECT_EQ(popup->popupSecondaryText->text(), "This removes the files.");
  EXPECT_TRUE(Visible(popup->popupMainText));
  EXPECT_TRUE(Visible(popup->popupSecondaryText));
}

TEST_F(PopupTest, EmptyTextsAndLabelsAreHiddenAtTheFirstFrameOnly) {
  // A missing value and an empty string must act alike: in the third case the body is "" and the
  // no label is nullopt, and both are hidden.
  struct Case {
    const char* name;
    std::optional<std::string> title, body, yes, no;
    bool titleShown, bodyShown, yesShown, noShown;
  } cases[] = {
      {"all set", "T", "B", "Go", "Stay", true, true, true, true},
      {"no title", std::nullopt, "B", "Go", "Stay", false, true, true, true},
      {"empty body, yes alone", "T", "", "Go", std::nullopt, true, false, true, false},
      {"nothing", std::nullopt, std::nullopt, "", "", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's pop-up is not closed first; creating the next one replaces it.
    Popup* popup = PopUpManager::CreatePopup(c.title, c.body, false);
    popup->set_YesText(c.yes);
    popup->set_NoText(c.no);
    Step();
    EXPECT_EQ(Visible(popup->popupMainText), c.titleShown);
    EXPECT_EQ(Visible(popup->popupSecondaryText), c.bodyShown);
    EXPECT_EQ(ButtonVisible(popup->popupYesButton), c.yesShown);
    EXPECT_EQ(ButtonVisible(popup->popupNoButton), c.noShown);
  }
  // A label emptied after the first frame leaves its button shown.
  Popup* popup = PopUpManager::CreatePopup("T", "B", false);
  Step();
  popup->set_YesText("");
  Step();
  EXPECT_TRUE(ButtonVisible(popup->popupYesButton));
}

TEST_F(PopupTest, DisabledButtonsLeaveOnlyTheTexts) {
  // The third argument hides the buttons here, not a lack of labels: the test above also sets no
  // label before its first frame, passes false, and has its yes button shown.
  Popup* popup = PopUpManager::CreatePopup(std::nullopt, std::nullopt, true);
  Step();
  EXPECT_FALSE(ButtonVisible(popup->popupYesButton));
  EXPECT_FALSE(ButtonVisible(popup->popupNoButton));
  EXPECT_TRUE(PopUpManager::IsAPopUpActive());
  popup->Close();
  // Read without a Step: the manager must forget the pop-up within Close.
  EXPECT_FALSE(PopUpManager::IsAPopUpActive());
}

TEST_F(PopupTest, ANewPopUpReplacesTheCurrentOneWithoutItsCallbacks) {
  bool firstNo = false;
  Popup* first = PopUpManager::CreatePopup("First", "", false);
  first->set_NoAction([&] { firstNo = true; });
  // The raw pointer must not be used once the pop-up is destroyed; the handle turns false instead,
  // so it can still be asked after the Step.
  engine::Handle<Popup> firstHandle(first);
  Popup* second = PopUpManager::CreatePopup("Second", "", false);
  // The new pop-up is current at once, before any frame has run.
  EXPECT_EQ(PopUpManager::currentPopUp(), second->sceneObject());
  Step();
  EXPECT_FALSE(firstHandle);
  EXPECT_FALSE(firstNo);
  EXPECT_TRUE(PopUpManager::IsAPopUpActive());
}

TEST_F(PopupTest, YesRunsItsActionThenAwaitsItsTaskThenCloses) {
  std::vector<std::string> order;
  // Lets the test choose the moment the yes task ends.
  engine::TaskCompletionSource<void> work;
  Popup* popup = PopUpManager::CreatePopup("Sure?", "", false);
  popup->set_YesAction([&] { order.push_back("action"); });
  popup->set_YesTask([&]() -> engine::Task<void> {
    order.push_back("task");
    return work.GetTask();
  });
  popup->set_NoAction([&] { order.push_back("no"); });
  Step();
  popup->popupYesButton->Press();
  // No Step since the press: the action has run and the task has been started within Press itself.
  EXPECT_EQ(order, (std::vector<std::string>{"action", "task"}));
  // The pop-up stays while the task runs, and ignores further presses.
  Step(120);
  EXPECT_TRUE(PopUpManager::IsAPopUpActive());
  EXPECT_TRUE(popup->IsBusy());
  popup->popupYesButton->Press();
  popup->popupNoButton->Press();
  // Still two entries: the second yes press added nothing and the no action never ran.
  EXPECT_EQ(order.size(), 2u);
  work.TrySetResult();
  // Completing the task closes the pop-up straight away, with no frame in between.
  EXPECT_FALSE(PopUpManager::IsAPopUpActive());
}

TEST_F(PopupTest, AFailingActionLeavesThePopUpOpenAndReportsTheError) {
  Popup* popup = PopUpManager::CreatePopup("Sure?", "", false);
  popup->set_NoAction([] { throw std::runtime_error("cannot do that"); });
  Step();
  // Capturing must begin before the press, which is where the action throws.
  engine::Log::Capture log;
  popup->popupNoButton->Press();
  Step();
  EXPECT_TRUE(PopUpManager::IsAPopUpActive());
  // The exception stays inside the pop-up and the busy mark is cleared, so its buttons can be
  // pressed again.
  EXPECT_FALSE(popup->IsBusy());
  EXPECT_TRUE(log.Contains("cannot do that"));
}

TEST_F(PopupTest, CloseOfAnOlderPopUpLeavesTheNewerOneOpen) {
  // The yes task of the first pop-up opens a follow-up pop-up before it ends.
  Popup* first = PopUpManager::CreatePopup("Delete?", "", false);
  Popup* followUp = nullptr;
  first->set_YesTask([&]() -> engine::Task<void> {
    // Creating the follow-up replaces the first pop-up while its own yes task is still running.
    // When the task then completes, the first one's closing must not clear the manager's current
    // pop-up, which is now the follow-up.
    followUp = PopUpManager::CreatePopup("Deleted", "", false);
    return engine::Task<void>::CompletedTask();
  });
  Step();
  first->popupYesButton->Press();
  ASSERT_NE(followUp, nullptr);
  EXPECT_TRUE(PopUpManager::IsAPopUpActive());
  EXPECT_EQ(PopUpManager::currentPopUp(), followUp->sceneObject());
  // A further frame catches a close that only takes effect later.
  Step();
  EXPECT_TRUE(PopUpManager::IsAPopUpActive());
}

TEST_F(PopupTest, BackIsIgnoredWhileAPopUpIsOpen) {
  app::MainScript::set_State(app::ApplicationState::Settings);
  Step();
  Popup* popup = PopUpManager::CreatePopup("Wait", "", true);
  controls().PressBack();
  Step();
  EXPECT_EQ(app::MainScript::State(), app::ApplicationState::Settings);
  popup->Close();
  Step();
  // The same press now leads to the landing page, which shows that the open pop-up was what held
  // the first one back.
  controls().PressBack();
  Step();
  EXPECT_EQ(app::MainScript::State(), app::ApplicationState::Landing);
}

}  // namespace
