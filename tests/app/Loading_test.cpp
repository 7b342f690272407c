// The loading page's step views and progress texts, and its registration step.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/AppFixture.h"
#include "app/pages/Loading.h"
#include "common/Strings.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "model/DocumentJson.h"
#include "player/tags/RegistrationForm.h"

namespace {

using app::Loading;
using app::LoadingStatus;

// Fixes the word that joins a value to its total, so the expected texts don't depend on a loaded
// language. The two plain tests below run without this fixture and so set and reset the word
// themselves.
class LoadingPageTest : public app_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    app::Strings::Get("Of").UpdateString("of");
  }
  void TearDown() override {
    // The strings are shared by the whole process, so the word set here would otherwise reach the
    // tests that run afterwards.
    app::Strings::Reset();
    AppFixture::TearDown();
  }
  // The page of the start, held up by its migration.
  Loading* Page() {
    // The hold has to exist before Build, so that the start meets a pending migration and stays on
    // the loading page. Created later, the start could already have moved on.
    services->holdMigration.emplace();
    Build();
    Step(2);
    auto* page = AppFixture::Page("Loading Page");
    // Null when the page did not come up, so callers assert the result before using it.
    return page ? page->GetComponent<Loading>() : nullptr;
  }
  void Release() {
    // Completes the held migration and gives the start two frames to go on, so the test does not
    // end with it still waiting. Without a hold it only steps.
    if (services->holdMigration) services->holdMigration->TrySetResult();
    Step(2);
  }
  // Reads the line through the view's own display. The view must have one, since neither the
  // display nor its text is checked for null.
  static std::string Status(engine::SceneObject* view) { return Loading::StatusOf(view)->statusObject->text(); }
};

TEST(LoadingStatusText, BytesShowAPercentageAndTheTotalInMegabytes) {
  app::Strings::Get("Of").UpdateString("of");
  // Both numbers count kilobytes: 512 of 2048 is 25.0%, and 2048 / 1024 gives 2.00MB. A total of
  // 300 is 0.29MB, while 3 is so small that it shows as 0.00MB although its percentage is still
  // right.
  struct Case {
    float value, max;
    const char* text;
  } cases[] = {
      {512, 2048, "25.0% of 2.00MB"},
      {51.2f, 1024, "5.0% of 1.00MB"},
      {1024, 1024, "100.0% of 1.00MB"},
      {0, 300, "0.0% of 0.29MB"},
      {99.9f, 1000, "10.0% of 0.98MB"},  // rounds up to two digits before the point
      {1, 3, "33.3% of 0.00MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadingStatus::BytesText(c.value, c.max), c.text) << c.value << "/" << c.max;
  app::Strings::Reset();
}

TEST(LoadingStatusText, RawShowsTheCountOfTheTotal) {
  app::Strings::Get("Of").UpdateString("of");
  struct Case {
    // Raw values keep only the decimals they need: 3 prints as "3", not "3.0", and 2.5 keeps its
    // half.
    float value, max;
    const char* text;
  } cases[] = {{0, 12, "0 of 12"}, {3, 12, "3 of 12"}, {12, 12, "12 of 12"}, {2.5f, 4, "2.5 of 4"}};
  for (const auto& c : cases) EXPECT_EQ(LoadingStatus::RawText(c.value, c.max), c.text);
  app::Strings::Reset();
}

TEST_F(LoadingPageTest, EachStepShowsOneViewAndItsProgress) {
  Loading* loading = Page();
  ASSERT_NE(loading, nullptr);
  // Listed in the same order as the steps below, because the loop pairs view i with step i. A new
  // step needs an entry at the same place in both.
  engine::SceneObject* views[] = {loading->DownloadingObject.get(),   loading->LocalCheckObject.get(),
                                  loading->LoadingContentObject.get(), loading->CreatingWorldsObject.get(),
                                  loading->LaunchingObject.get(),      loading->BackHomeObject.get()};
  for (auto* v : views) {
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->activeSelf());  // none before the player shows one
  }
  const std::function<void(Loading&)> steps[] = {
      [](Loading& l) { l.Launch(); },        [](Loading& l) { l.LocalCheck(); },
      [](Loading& l) { l.ContentDownloaded(); }, [](Loading& l) { l.ContentLoaded(); },
      [](Loading& l) { l.WorldsCreated(); }, [](Loading& l) { l.GetBackHome(); }};
  for (int i = 0; i < 6; ++i) {
    steps[i](*loading);
    // Looks at all six views after each step, so a step that shows its own view but leaves the
    // previous one active fails too.
    for (int j = 0; j < 6; ++j) EXPECT_EQ(views[j]->activeSelf(), i == j) << "step " << i << " view " << j;
  }
  // The displays the player feeds.
  loading->Launch();
  // The loop ended on the last view, so Launch brings the download view back, and a frame passes
  // before its display is read.
  Step();
  auto* download = Loading::StatusOf(loading->DownloadingObject.get());
  ASSERT_NE(download, nullptr);
  EXPECT_EQ(download->Type, LoadingStatus::LoadingType::Bytes);
  EXPECT_EQ(Status(loading->DownloadingObject.get()), "");
  download->UpdateProgressBar(0, 0);  // no total yet: the text waits, the bar takes the values
  EXPECT_EQ(Status(loading->DownloadingObject.get()), "");
  download->UpdateProgressBar(512, 2048);
  EXPECT_EQ(Status(loading->DownloadingObject.get()), "25.0% of 2.00MB");
  EXPECT_FLOAT_EQ(download->ProgressBar->maxValue(), 2048);
  EXPECT_FLOAT_EQ(download->ProgressBar->value(), 512);
  // A total of 0 again, this time after a real one: the text keeps its last good value instead of
  // dividing by zero, while the bar follows the new numbers.
  download->UpdateProgressBar(600, 0);
  EXPECT_EQ(Status(loading->DownloadingObject.get()), "25.0% of 2.00MB");
  EXPECT_FLOAT_EQ(download->ProgressBar->value(), 0);  // clamped to the new maximum of 0
  loading->ContentDownloaded();
  Step();
  auto* content = Loading::StatusOf(loading->LoadingContentObject.get());
  EXPECT_EQ(content->Type, LoadingStatus::LoadingType::Raw);
  content->UpdateProgressBar(3, 7);
  EXPECT_EQ(Status(loading->LoadingContentObject.get()), "3 of 7");
  loading->ContentLoaded();
  Step();
  auto* worlds = Loading::StatusOf(loading->CreatingWorldsObject.get());
  // This view has no bar, so its progress arrives as a finished text through UpdateStatus instead
  // of a value and a maximum.
  EXPECT_FALSE(worlds->ProgressBar.alive());
  worlds->ResetProgressBar();  // tolerated without a bar
  worlds->UpdateStatus("2 / 5");
  EXPECT_EQ(Status(loading->CreatingWorldsObject.get()), "2 / 5");
  Release();
}

TEST_F(LoadingPageTest, RegistrationReplacesTheStepsTheLineAndTheIcon) {
  Loading* loading = Page();
  ASSERT_NE(loading, nullptr);
  // Starts from a visible download view, so that the later check proves Register hides it.
  loading->Launch();
  ASSERT_TRUE(loading->RegisterObject.alive());
  EXPECT_FALSE(loading->RegisterObject->activeSelf());
  // The smallest document that asks for registration: a mode and a text, with no worlds and no
  // resources.
  const char* text = R"({"experience":{"id":"exp-reg","RegistrationMode":"Email","RegistrationText":"Who are you?",
    "Worlds":[]},"resourceManifest":{"resources":{}}})";
  auto doc = engine::json::Read<model::ExperienceEssentials>(text);
  loading->Register(doc, "en");
  Step();
  EXPECT_TRUE(loading->RegisterObject->activeSelf());
  EXPECT_FALSE(loading->DownloadingObject->activeSelf());
  EXPECT_FALSE(loading->LoadingTextObject->sceneObject()->activeSelf());
  EXPECT_FALSE(loading->IconObject->activeSelf());
  auto* form = loading->RegisterObject->GetComponent<player::Register>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->mode, player::Register::Mode::Email);
  EXPECT_EQ(form->messageText->text(), "Who are you?");
  // The mode picks the fields: Email shows the address field and leaves the last name hidden.
  EXPECT_TRUE(form->emailInputField->activeSelf());
  EXPECT_FALSE(form->lastNameInputField->activeSelf());
  Release();
}

}  // namespace
