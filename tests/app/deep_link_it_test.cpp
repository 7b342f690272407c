// Links against the web service: the rights check on the fetched document.
#include <gtest/gtest.h>

#include "app/AppFixture.h"
#include "app/DeepLink.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "common/PlayerSettings.h"
#include "content/storage/StorageHelper.h"
#include "engine/ui/Text.h"
#include "model/DocumentJson.h"
#include "support/FakeWebService.h"
#include "telemetry/ErrorManager.h"

using namespace app::DeepLinking;

namespace {

// Opens links through Manager::ExecuteLink against a fake web service and checks that the served
// answer, rather than the copy on the device, settles whether an experience launches. Each case
// starts its own shell, opens a link with its own id, steps the engine until the task completes,
// then reads the popup title and the application state. The cases in a test share the fixture and
// the fake service, so each ends by destroying the shell and resetting the static state.
class DeepLinkOnline : public app_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The last two addresses end in .invalid, a top-level domain reserved never to resolve, so a
    // request sent to either fails instead of reaching a real host.
    app::PlayerSettings::SetEndpoints({web.base(), web.base(), "https://shadow.invalid", "https://local.invalid"});
  }
  void TearDown() override {
    Manager::Reset();
    // Waits up to five seconds while the endpoints still point at the fake service; ResetEndpoints
    // comes last.
    telemetry::ErrorManager::WaitForPendingReports(std::chrono::seconds(5));
    AppFixture::TearDown();
    app::PlayerSettings::ResetEndpoints();
  }
  std::string Document(const std::string& id, bool isPublic) {
    return R"({"experience":{"id":")" + id + R"(","Title":"T","GroupName":"ws-9","isPublic":)" +
           (isPublic ? "true" : "false") +
           R"(,"Worlds":[{"Id":"w","Type":"Void","Topics":[]}]},"resourceManifest":{"resources":{}}})";
  }
  std::string PopupTitle() {
    auto* o = app::PopUpManager::currentPopUp();
    auto* p = o ? o->GetComponentInChildren<app::Popup>(true) : nullptr;
    return p && p->popupMainText ? p->popupMainText->text() : "<none>";
  }
  testing_support::FakeWebService web;
};

TEST_F(DeepLinkOnline, TheFetchedDocumentDecidesWhetherTheLinkLaunches) {
  struct Case {
    const char* what;
    // The two flags are opposite in both cases, so the outcome shows which copy was believed:
    // stored false and served true launches, the reverse is refused.
    bool storedPublic, servedPublic;
    bool launches;
  };
  const std::vector<Case> cases = {
      {"public on the service, nobody signed in", false, true, true},
      {"private on the service, nobody signed in: the stored copy does not count", true, false, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = "online" + std::to_string(++n);
    Launch(true);
    auto doc = std::make_shared<model::ExperienceEssentials>(
        engine::json::Read<model::ExperienceEssentials>(Document(id, c.storedPublic)));
    auto write = content::StorageHelper::WriteExperienceDataAsync(id, "fr", doc);
    // The stored copy must be complete before the link opens, or the private case would not show
    // that a public copy is ignored.
    ASSERT_TRUE(StepUntilReal([&] { return write.IsCompleted(); }, 5));
    web.AddExperienceDocument(id, "fr", Document(id, c.servedPublic));
    auto open = Manager::ExecuteLink(LinkActivation::FromUrl("zeruradorero://app.morvel.example/player/Launch?id=" + id + "&lang=fr"));
    ASSERT_TRUE(StepUntilReal([&] { return open.IsCompleted(); }, 10));
    Step(2);
    // A refusal alone could come without asking the service, so the request itself is checked, for
    // both the id and the language.
    bool asked = false;
    for (const auto& r : web.RequestsTo("/api/Experience/GetExperienceData"))
      if (r.query.find("id=" + id) != std::string::npos && r.query.find("lang=fr") != std::string::npos) asked = true;
    EXPECT_TRUE(asked);
    if (c.launches) {
      EXPECT_EQ(app::MainScript::State(), app::ApplicationState::Experience);
    } else {
      EXPECT_EQ(PopupTitle(), Commands::LaunchExperience::UnauthorizedTitle);
      EXPECT_NE(app::MainScript::State(), app::ApplicationState::Experience);
    }
    engine::Destroy(scene.mainScript->sceneObject());
    app::PopUpManager::DestroyPopUp();
    Step(2);
    app::MainScript::ResetStatics();
    app::Config::Reset();
  }
}

// Online, an id the service does not know (it answers 404) says so, rather than that the user
// lacks the right to it; a refusal of another kind still asks to sign in with the right account.
TEST_F(DeepLinkOnline, AnIdTheServiceDoesNotKnowSaysSo) {
  struct Case {
    const char* what;
    int status;
    std::string popup;
  };
  const std::vector<Case> cases = {
      {"not found", 404, Commands::LaunchExperience::UnknownTitle},
      {"refused", 403, Commands::LaunchExperience::UnauthorizedTitle},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The ids missing1 and missing2 are neither stored nor added to the service, so the status set
    // below is what tells the cases apart.
    const std::string id = "missing" + std::to_string(++n);
    Launch(true);
    web.SetFault("/api/Experience/GetExperienceData", {.status = c.status});
    auto open = Manager::ExecuteLink(LinkActivation::FromUrl("zeruradorero://app.morvel.example/player/Launch?id=" + id));
    ASSERT_TRUE(StepUntilReal([&] { return open.IsCompleted(); }, 10));
    Step(2);
    EXPECT_EQ(PopupTitle(), c.popup);
    EXPECT_NE(app::MainScript::State(), app::ApplicationState::Experience);
    // The fake service outlives the loop body, so the fault is removed before the next case sets
    // its own.
    web.ClearFaults();
    engine::Destroy(scene.mainScript->sceneObject());
    app::PopUpManager::DestroyPopUp();
    Step(2);
    app::MainScript::ResetStatics();
    app::Config::Reset();
  }
}

}  // namespace
