// Links: which are recognised and what they carry, then what the shell does with them.
#include <gtest/gtest.h>

#include "app/AppFixture.h"
#include "app/DeepLink.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "content/db/Databases.h"
#include "content/db/Queries.h"
#include "content/db/Statics.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Log.h"
#include "engine/platform/DeepLinkSource.h"
#include "engine/ui/Text.h"
#include "model/DocumentJson.h"
#include "player/ExperienceScript.h"

using namespace app::DeepLinking;

namespace {

// Checks links in two layers. The table tests call the parser directly: Manager::TreatLink gives a
// command for a good link, null for one it does not recognise, and throws InvalidParamsException
// when a recognised command has missing or unfit parameters. The shell tests pass links to
// Manager::ExecuteLink, or to a fake link source, and look at the popup, page or state that
// results. They must step the engine for the returned tasks to progress, and those that loop over
// cases tear the shell down and reset the static state between rounds.
const std::string kApp = "zeruradorero://app.morvel.example";

// One link and what its command should hold. Fields that do not belong to the command's kind stay
// empty and are not compared.
struct Accepted {
  std::string link;
  CommandType kind;
  std::string id, lang, code;
};

TEST(DeepLinkTable, RecognisedLinksAndWhatTheyCarry) {
  // The segment before the command can vary, as "x" does here, and the command can be a name or a
  // number: 1 launches, 3 is a code. Values are decoded, so "a%20b+c" becomes "a b c"; the first
  // of a repeated parameter wins, giving "9" and not "10"; and a fragment such as "#top" is not
  // part of the value.
  const std::vector<Accepted> cases = {
      {kApp + "/player/Launch?id=42", CommandType::LaunchExperience, "42", "", ""},
      {kApp + "/player/LaunchExperience?id=abc&lang=fr", CommandType::LaunchExperience, "abc", "fr", ""},
      {"morvelplayer://morvel.example/player/Launch?lang=en&id=e-1_b", CommandType::LaunchExperience, "e-1_b", "en", ""},
      {"https://dev.morvel.example/player/Code?code=ABC123", CommandType::Code, "", "", "ABC123"},
      {"http://morvel.example/x/CodeConnect?code=a%20b+c", CommandType::Code, "", "", "a b c"},
      {kApp + "/player/1?id=7", CommandType::LaunchExperience, "7", "", ""},
      {kApp + "/player/3?code=9&code=10", CommandType::Code, "", "", "9"},
      {kApp + "/player/Launch?id=42#top", CommandType::LaunchExperience, "42", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    std::unique_ptr<Command> command;
    ASSERT_NO_THROW(command = Manager::TreatLink(LinkActivation::FromUrl(c.link)));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->Kind(), c.kind);
    // The casts choose which fields to compare, while the Kind check above catches a command of
    // the wrong type, for which neither cast might match.
    if (auto* launch = dynamic_cast<Commands::LaunchExperience*>(command.get())) {
      EXPECT_EQ(launch->_id, c.id);
      EXPECT_EQ(launch->_lang, c.lang);
    }
    if (auto* code = dynamic_cast<Commands::Code*>(command.get())) {
      EXPECT_EQ(code->_code, c.code);
    }
  }
}

TEST(DeepLinkTable, LinksThatAreNotRecognised) {
  // The whole host has to match, with no port or user info, and the scheme must start the link in
  // lower case. Loosening the match in any of these ways would let a link meant for another host
  // through.
  const std::vector<std::string> cases = {
      kApp + "/player/Launch/x?id=42",                                   // the command path names no command
      kApp + "/player/launch?id=42",                                     // names are case-sensitive
      kApp + "/player/4?id=42",                                          // no command has that number
      kApp + "/player/Launch",                                           // no query
      kApp + "/Launch?id=42",                                            // no segment before the command
      "zeruradorero://evil.example/player/Launch?id=42",                 // another host
      "https://morvel.example.evil.example/player/Launch?id=42",         // a configured host as a prefix
      "https://morvelXexample/player/Launch?id=42",                      // the dots are dots
      "https://morvel.example:8443/player/Launch?id=42",                 // a port
      "https://morvel.example@evil.example/player/Launch?id=42",         // user info before another host
      "https://evil.example/?next=https://morvel.example/player/Launch?id=42",  // a known link inside another
      " https://morvel.example/player/Launch?id=42",                     // anything before the scheme
      "ftp://morvel.example/player/Launch?id=42",                        // another scheme
      "HTTPS://morvel.example/player/Launch?id=42",
  };
  for (const auto& link : cases) {
    SCOPED_TRACE(link);
    std::unique_ptr<Command> command;
    // Null without an exception is the expected result, which keeps "not one of our links" apart
    // from "our link, but badly filled in".
    EXPECT_NO_THROW(command = Manager::TreatLink(LinkActivation::FromUrl(link)));
    EXPECT_EQ(command, nullptr);
  }
}

TEST(DeepLinkTable, MissingOrUnfitParametersThrow) {
  // These have a known host and command, so they fail by exception instead of giving null. Values
  // are checked after decoding: "..%2F..%2Fetc" is read as "../../etc". A bare question mark
  // counts as a query, so "/player/Code?" throws, while "/player/Launch" with none is simply not
  // recognised.
  const std::vector<std::string> cases = {
      kApp + "/player/LaunchExperience?lang=fr",      // no id
      kApp + "/player/Launch?id=",                    // an empty id
      kApp + "/player/Launch?id=..%2F..%2Fetc",       // an id that is no folder name
      kApp + "/player/Launch?id=a%2Fb",
      kApp + "/player/Launch?id=42&lang=fr%2F..",     // nor is the language
      kApp + "/player/Code?",                         // no code
      kApp + "/player/CodeConnect?code=",             // an empty code
  };
  for (const auto& link : cases) {
    SCOPED_TRACE(link);
    try {
      Manager::TreatLink(LinkActivation::FromUrl(link));
      ADD_FAILURE() << "no exception";
    } catch (const InvalidParamsException& e) {
      // Missing, empty and unfit values share one message, so the text does not say which
      // parameter was at fault.
      EXPECT_STREQ(e.what(), "The deep link call misses some parameters");
    }
  }
}

// A link without a language opens the experience in a language the catalogue has for it: a
// stored one first (launched last, then default, then any), else the default for a download.
TEST(DeepLinkTable, TheLanguageOfALinkWithoutOne) {
  using content::ExperienceLanguage;
  // The three flags are, in order, default, launched last and stored on the device.
  auto lang = [](const char* code, bool isDefault, bool last, bool local) {
    ExperienceLanguage l;
    l.Lang = code;
    l.IsDefault = isDefault;
    l.IsLastLaunched = last;
    l.IsLocal = local;
    return l;
  };
  struct Case {
    const char* what;
    std::vector<ExperienceLanguage> languages;
    std::string expected;
  };
  // Being stored outweighs the other two flags: in the third case "en" is both default and
  // launched last, yet "de" is chosen because it is the one on the device.
  const std::vector<Case> cases = {
      {"the stored one launched last", {lang("en", true, false, true), lang("fr", false, true, true)}, "fr"},
      {"the stored default one", {lang("fr", false, false, true), lang("en", true, false, true)}, "en"},
      {"the only stored one", {lang("en", true, true, false), lang("de", false, false, true)}, "de"},
      {"nothing stored: the default one", {lang("fr", false, false, false), lang("en", true, false, false)}, "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    content::ExperienceMetadataLanguages entry;
    entry.Languages = c.languages;
    EXPECT_EQ(Commands::LaunchExperience::LanguageFor(entry), c.expected);
  }
  // Without a catalogue entry the language is the empty string, the same one StoreExperience uses
  // when it is given none.
  EXPECT_EQ(Commands::LaunchExperience::LanguageFor(std::nullopt), "");
}

TEST(DeepLinkTable, ReportsKeepNoQuery) {
  // The text is cut at the first question mark or hash, so codes carried in either a query or a
  // fragment stay out of reports.
  EXPECT_EQ(Manager::Redact(kApp + "/player/Code?code=SECRET#x"), kApp + "/player/Code");
  EXPECT_EQ(Manager::Redact("https://morvel.example/a#code=1"), "https://morvel.example/a");
  EXPECT_EQ(Manager::Redact(kApp + "/player/Launch"), kApp + "/player/Launch");
  // The configured hosts form a regular expression, one group of alternatives with the dots
  // escaped; this is why "morvelXexample" is refused above.
  EXPECT_EQ(Manager::LinkDomain(), "(morvel\\.example|dev\\.morvel\\.example|app\\.morvel\\.example)");
}

// ---- in the shell ----

class DeepLinkShell : public app_test::AppFixture {
 protected:
  void TearDown() override {
    Manager::Reset();
    AppFixture::TearDown();
  }
  std::string PopupTitle() {
    auto* o = app::PopUpManager::currentPopUp();
    auto* p = o ? o->GetComponentInChildren<app::Popup>(true) : nullptr;
    return p && p->popupMainText ? p->popupMainText->text() : "<none>";
  }
  std::shared_ptr<model::ExperienceEssentials> Document(const std::string& id, bool isPublic) {
    return std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(
        R"({"experience":{"id":")" + id + R"(","Title":"T","GroupName":"ws-9","isPublic":)" +
        (isPublic ? "true" : "false") +
        R"(,"Worlds":[{"Id":"w","Type":"Void","Topics":[]}]},"resourceManifest":{"resources":{}}})"));
  }
  // A write that times out fails the test but returns from this helper alone, so the caller still
  // runs on.
  void StoreExperience(const std::string& id, bool isPublic, const std::string& lang = "") {
    auto write = content::StorageHelper::WriteExperienceDataAsync(id, lang, Document(id, isPublic));
    ASSERT_TRUE(StepUntilReal([&] { return write.IsCompleted(); }, 5));
  }
  // The catalogue lists the experience in one language, stored on the device or not.
  void List(const std::string& id, const std::string& lang, bool local) {
    auto record = content::ExperienceMetadataLanguages::FromExperience(*Document(id, true)->Experience);
    auto language = content::ExperienceLanguage::GetNewLanguage(id, lang, true);
    // LanguageFor prefers a stored language, so this flag has to agree with whether the document
    // was really written.
    language.IsLocal = local;
    record.Languages = {language};
    app::Statics::Queries().UpdateLocalTables(record);
  }
  // Returns without waiting; the caller has to step the engine until the task completes.
  engine::Task<void> Open(const std::string& link) { return Manager::ExecuteLink(LinkActivation::FromUrl(link)); }
};

TEST_F(DeepLinkShell, AMissingParameterFailsAtOnceAnUnknownCommandOnceLoaded) {
  engine::Log::Capture log;
  services->holdMigration.emplace();  // the start-up waits in its migration step
  Build();
  // Both links are opened while the start-up is held. The first names a known command without its
  // id and can be refused from its text alone; the second is reported after loading.
  auto missing = Open(kApp + "/player/LaunchExperience?lang=fr");
  auto unknown = Open(kApp + "/player/Launch/x?id=42&secret=1");
  Step();
  EXPECT_FALSE(main()->AppLoaded);
  EXPECT_EQ(PopupTitle(), "Error") << "before the start-up has ended";
  EXPECT_TRUE(missing.IsCompleted());
  // Five more frames give the second link a chance to finish too early, so the check below means
  // something.
  Step(5);
  EXPECT_FALSE(unknown.IsCompleted()) << "waits for the start-up";
  services->holdMigration->TrySetResult();
  ASSERT_TRUE(StepUntil([&] { return unknown.IsCompleted(); }, 100));
  EXPECT_TRUE(main()->AppLoaded);
  EXPECT_EQ(PopupTitle(), "Error");
  // Both links end in a popup titled "Error", so the logged address is what identifies the second
  // failure.
  EXPECT_TRUE(log.Contains("Error opening a deeplink: " + kApp + "/player/Launch/x"));
  EXPECT_FALSE(log.Contains("secret")) << "reports carry no query";
}

TEST_F(DeepLinkShell, OfflineLinksDecideOnWhatIsStored) {
  struct Case {
    const char* what;
    bool stored, isPublic;
    std::string popup;  // "" : the experience launches
    // When set, the document is also stored under this language, if it is stored at all.
    std::optional<std::string> listedIn{};  // the catalogue's language for it
  };
  const std::vector<Case> cases = {
      {"listed, not stored", false, false, Commands::LaunchExperience::OfflineTitle, "en"},
      {"an id the device never heard of", false, false, Commands::LaunchExperience::UnknownTitle},
      {"a stored public experience plays offline", true, true, ""},
      {"a stored private experience and nobody signed in", true, false, Commands::LaunchExperience::UnauthorizedTitle},
      {"stored in one language, the link gives none", true, true, "", "en"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = "exp" + std::to_string(++n);
    Launch(false);
    // Comes before List, which writes to the local tables through the shared queries.
    content::Databases::InitializeAtStart();
    if (c.listedIn) List(id, *c.listedIn, c.stored);
    // The last case stores the document under "en" and the link names no language, so it launches
    // by taking "en" from the catalogue. The third case has no entry and is stored under the empty
    // language, which is what LanguageFor gives then.
    if (c.stored) StoreExperience(id, c.isPublic, c.listedIn.value_or(""));
    auto open = Open(kApp + "/player/Launch?id=" + id);
    ASSERT_TRUE(StepUntilReal([&] { return open.IsCompleted(); }, 5));
    Step(2);
    if (c.popup.empty()) {
      EXPECT_EQ(app::MainScript::State(), app::ApplicationState::Experience);
    } else {
      EXPECT_EQ(PopupTitle(), c.popup);
      EXPECT_NE(app::MainScript::State(), app::ApplicationState::Experience);
    }
    // The shell and popup go first, then two frames pass before the static state is reset, so the
    // next case launches from a clean start.
    engine::Destroy(scene.mainScript->sceneObject());
    app::PopUpManager::DestroyPopUp();
    Step(2);
    app::MainScript::ResetStatics();
    app::Config::Reset();
  }
}

TEST_F(DeepLinkShell, ACodeLinkShowsTheAccessCodePage) {
  Launch(false);
  auto open = Open(kApp + "/player/CodeConnect?code=XYZ");
  ASSERT_TRUE(StepUntil([&] { return open.IsCompleted(); }, 10));
  Step(2);
  EXPECT_NE(Page("Code Page"), nullptr);
}

TEST_F(DeepLinkShell, ACodeLinkDuringAnExperienceAsksBeforeLeavingIt) {
  for (bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "leave" : "stay");
    Launch(false);
    StoreExperience("exp-running", true);
    main()->LaunchExperience("exp-running", "", false);
    auto* player = app::Config::experienceScript.get();
    ASSERT_NE(player, nullptr);
    // Also stops on an error, so a failed launch is reported by the next check instead of using up
    // the ten seconds.
    ASSERT_TRUE(StepUntilReal([&] { return player->IsRunning() || player->LastError.has_value(); }, 10));
    ASSERT_TRUE(app::Config::InExperience());
    auto open = Open(kApp + "/player/CodeConnect?code=XYZ");
    // The link's task ends once the question is shown; leaving the experience belongs to the
    // popup's own answer task below.
    ASSERT_TRUE(StepUntil([&] { return open.IsCompleted(); }, 10));
    Step(2);
    EXPECT_EQ(PopupTitle(), Commands::Code::LeaveTitle);
    EXPECT_TRUE(app::Config::InExperience()) << "nothing is left before the answer";
    auto* popup = app::PopUpManager::currentPopUp()->GetComponentInChildren<app::Popup>(true);
    auto answer = leave ? popup->Yes() : popup->No();
    ASSERT_TRUE(StepUntilReal([&] { return answer.IsCompleted(); }, 10));
    Step(5);
    // Yes must both end the experience and show the page, and No must do neither, so the two
    // results are always opposite.
    EXPECT_EQ(app::Config::InExperience(), !leave);
    EXPECT_EQ(Page("Code Page") != nullptr, leave) << "the code is submitted on the access-code page";
    // After "No" the experience is still running, so it is exited before the shell that hosts it
    // is destroyed.
    if (app::Config::InExperience()) {
      auto exit = main()->ExitExperienceAsync();
      StepUntilReal([&] { return exit.IsCompleted(); }, 10);
    }
    engine::Destroy(scene.mainScript->sceneObject());
    app::PopUpManager::DestroyPopUp();
    Step(2);
    app::MainScript::ResetStatics();
    app::Config::Reset();
  }
}

TEST_F(DeepLinkShell, TheLinkThePlayerStartedWithRunsOnceLoaded) {
  // The test keeps its own pointer to the source so that it can send another link once the player
  // is running.
  auto source = std::make_shared<engine::FakeDeepLinkSource>();
  source->initial = kApp + "/player/CodeConnect?code=XYZ";
  Manager::SetSource(source);
  Build();
  Manager::Register();  // as the first frame's start-up does
  Manager::Register();  // registering again does not run it again
  ASSERT_TRUE(StepUntil([&] { return main()->AppLoaded; }, 10));
  Step(3);
  EXPECT_NE(Page("Code Page"), nullptr);
  // A link that arrives while the player runs takes the same path: its empty id is refused and the
  // error popup appears.
  source->Activate(kApp + "/player/Launch?id=");
  Step(2);
  EXPECT_EQ(PopupTitle(), "Error");
}

}  // namespace
