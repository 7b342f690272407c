// The start-up migrations from files that earlier versions left: "user.json", "data.json", old
// style members in stored documents, the stored identity's legacy token and the selected
// workspace text. Fixtures: tests/content/migration/fixtures/.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "content/StorageFixture.h"
#include "content/db/Queries.h"
#include "content/migration/MigrationHelper.h"
#include "content/migration/StyleMigration.h"
#include "content/migration/V3Update.h"
#include "content/storage/SPrefs.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Log.h"
#include "engine/platform/PlayerPrefs.h"
#include "identity/Identity.h"
#include "identity/OldUserData.h"
#include "identity/StoredIdentity.h"
#include "model/DocumentJson.h"
#include "model/ExperienceEssentials.h"
#include "model/Topic.h"
#include "model/TopicWorld.h"
#include "telemetry/TelemetryTables.h"

namespace {

namespace fs = std::filesystem;
namespace SH = content::StorageHelper;
using content::MigrationHelper::MigrateDataIfNeededAsync;
using identity::WorkspaceRights;

// Paths start at the source tree given by MORVEL_SOURCE_DIR, so the tests find their fixtures
// whatever directory they run from.
std::string Fixture(const std::string& name) {
  return content_test::ReadFile(fs::path(MORVEL_SOURCE_DIR) / "tests/content/migration/fixtures" / name);
}

// The rows of the Application Insights table that hold playback events (reports add exception
// rows of their own).
size_t PlaybackRows(content::Databases& db) {
  // Each comparison adds 0 or 1, so a row counts once however often "Launch_" occurs in it. The
  // filter keeps the count independent of the exception rows.
  size_t n = 0;
  for (const auto& row : db.AppInsightsTable().GetElements(1000)) n += row.SerializedEvent.find("Launch_") != std::string::npos;
  return n;
}

// Counts captured lines, not occurrences: a line that holds the text twice adds 1. The tests use
// it to pin how often a failure is reported, not just that it was.
size_t CountLines(const engine::Log::Capture& log, const std::string& text) {
  size_t n = 0;
  for (const auto& l : log.lines()) n += l.text.find(text) != std::string::npos;
  return n;
}

// Each test puts legacy files or preferences in place, calls Migrate() and then checks what is
// left. The flags sit in two stores: MigratedToV3 in the secure preferences, the style and
// selected-workspace flags in prefs. A test that starts twice calls Migrate() again within the
// same test, so both stores keep their values between the runs.
class MigrationsTest : public content_test::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    // IsMigrating is static and would otherwise carry its value over from an earlier test in the
    // same process.
    content::V3Update::Reset();
    // New in-memory preferences for each test, so the two flags kept there start out absent. They
    // must be handed over before the first Migrate(), which reads and writes them through
    // MigrationHelper.
    prefs = std::make_shared<engine::MemoryPlayerPrefs>();
    content::MigrationHelper::SetPrefs(prefs);
  }
  // Takes down in the reverse order of SetUp: the migration state goes first, while the database
  // fixture it works on is still up.
  void TearDown() override {
    content::MigrationHelper::Reset();
    content::V3Update::Reset();
    DatabaseFixture::TearDown();
  }
  // Runs the four migrations; the error they ended with, if any.
  std::exception_ptr Migrate() {
    // The wait is an EXPECT because gtest's ASSERT macros only work in functions that return void.
    // A fault is returned, not rethrown, so nullptr means that the whole chain ended without an
    // error escaping. Steps that log and swallow their own failures also give nullptr, so the
    // tests check flags, files and log lines as well.
    auto task = MigrateDataIfNeededAsync();
    EXPECT_TRUE(WaitFor([&] { return task.IsCompleted(); }));
    return task.IsFaulted() ? task.Exception() : nullptr;
  }
  std::shared_ptr<model::ExperienceEssentials> ReadDocument(const std::string& id, const std::string& lang) {
    auto read = SH::ReadExperienceDataAsync(id, lang, false);
    EXPECT_TRUE(WaitFor([&] { return read.IsCompleted(); }));
    return read.Result();
  }
  std::shared_ptr<engine::MemoryPlayerPrefs> prefs;
};

TEST_F(MigrationsTest, AFreshInstallationOnlySetsTheFlags) {
  ASSERT_EQ(Migrate(), nullptr);
  EXPECT_TRUE(identity::SPrefs::GetBool(identity::SecurePreferences::MigratedToV3));
  EXPECT_FALSE(content::V3Update::IsMigrating);
  EXPECT_EQ(prefs->GetInt(content::MigrationFlag::MIGRATED_TO_STYLE), 1);
  // With no legacy file to convert, the steps still mark themselves as done, so later starts have
  // nothing to repeat.
  EXPECT_EQ(prefs->GetInt(content::MigrationFlag::MIGRATED_TO_SELECTED_WORKSPACE_OBJECT), 1);
  auto selected = identity::SPrefs::GetSelectedWorkspace();
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->WorkspaceId, "");
  EXPECT_EQ(selected->IdentityType, identity::IdentityType::User);
  EXPECT_EQ(SH::ReadStoredUserIdentity(), nullptr);
}

TEST_F(MigrationsTest, TheLegacyUserBecomesTheStoredIdentityAndItsExperiencesCatalogueRows) {
  content_test::WriteFile(SH::OldUserPath(), Fixture("user.json"));
  // One of its experiences is on the device (legacy file beside the folders).
  content_test::WriteFile(fs::path(SH::ExperiencesDirectory()) / "legacy-local_fr.json", std::string(3000, 'x'));
  ASSERT_EQ(Migrate(), nullptr);

  auto user = SH::ReadStoredUserIdentity();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->Id, "u1@morvel.example");
  EXPECT_EQ(user->DisplayName, "Ada Lovelace");
  EXPECT_EQ(user->RefreshToken, "legacy-refresh");
  EXPECT_EQ(user->WorkspaceNames, (std::map<std::string, std::string>{{"w1", "Safety"}, {"w2", "Workshop"}}));
  ASSERT_TRUE(user->GroupRights);
  // w3 has rights but no entry in WorkspaceNames above: a workspace whose name is not known keeps
  // its rights all the same.
  EXPECT_EQ(*user->GroupRights, (std::map<std::string, std::vector<WorkspaceRights>>{
                                    {"w1", {WorkspaceRights::Read}},
                                    {"w2", {WorkspaceRights::Read, WorkspaceRights::ReadDraft}},
                                    {"w3", {WorkspaceRights::Read}},
                                }));
  EXPECT_EQ(user->SystemRights, (std::vector<identity::SystemRights>{identity::SystemRights::ViewAdvancedSettings}));
  // The experience list is not carried into the identity.
  EXPECT_EQ(SH::ReadStoredUserIdentity()->ToJson().find("legacy-local"), std::string::npos);
  EXPECT_FALSE(fs::exists(SH::OldUserPath()));
  EXPECT_TRUE(identity::SPrefs::GetBool(identity::SecurePreferences::MigratedToV3));

  auto local = content::Queries::Shared().GetExpMetadataLang("legacy-local");
  ASSERT_TRUE(local);
  ASSERT_EQ(local->Languages.size(), 1u);
  EXPECT_EQ(local->Languages[0].Lang, "fr");
  EXPECT_TRUE(local->Languages[0].IsLocal);
  // The size is that of the file written above, 3000 times 'x'. That text is not JSON, so the row
  // cannot depend on parsing the document.
  EXPECT_EQ(local->Languages[0].LocalSize, 3000);
  EXPECT_FALSE(local->Metadata.UsedByUser);
  auto remote = content::Queries::Shared().GetExpMetadataLang("legacy-remote");
  ASSERT_TRUE(remote);
  // Both languages are catalogued although neither has a file on the device; that is why IsLocal
  // is false for each of them.
  EXPECT_EQ(remote->Languages.size(), 2u);
  for (const auto& l : remote->Languages) EXPECT_FALSE(l.IsLocal) << l.Lang;

  // The next start does not migrate again.
  content_test::WriteFile(SH::OldUserPath(), Fixture("user.json"));
  ASSERT_EQ(Migrate(), nullptr);
  // The first run removed this file after converting it, so finding the copy still there shows
  // that the second run stopped at the MigratedToV3 flag.
  EXPECT_TRUE(fs::exists(SH::OldUserPath()));
}

TEST_F(MigrationsTest, StaffRightsNeedTheServiceDomainExactly) {
  struct Case {
    const char* id;
    bool staff;
  } cases[] = {
      {"ann@morvel.example", true},          {"Ann@MORVEL.Example", true},
      {"ann@evilmorvel.example", false},     {"ann@morvel.example.attacker.net", false},
      {"morvel.example", false},             {"ann@sub.morvel.example", false},
      {"@morvel.example", false},            {"ann@other.example@morvel.example", true},
      {"", false},
  };
  for (const auto& c : cases) {
    identity::OldUserData user;
    user.Id = c.id;
    user.Roles["w1"] = {"learner"};
    content::V3Update::ConvertIdentity(user);
    // SystemRights must be set for everyone converted: a user who is not staff gets an empty list,
    // which differs from no list at all. The assertion also guards the dereference on the next
    // line.
    ASSERT_TRUE(user.SystemRights) << c.id;
    EXPECT_EQ(!user.SystemRights->empty(), c.staff) << c.id;
  }
  // Rights the file already holds are kept as they are.
  identity::OldUserData user;
  user.Id = "ann@morvel.example";
  user.GroupRights = std::map<std::string, std::vector<WorkspaceRights>>{{"w9", {WorkspaceRights::ManageExperiences}}};
  user.Roles["w1"] = {"learner"};
  content::V3Update::ConvertIdentity(user);
  // Still only w9: merging the "learner" role would have added w1 and made it 2. Having
  // GroupRights skips the whole conversion, so SystemRights stays unset too, even for an Id in the
  // staff domain.
  EXPECT_EQ(user.GroupRights->size(), 1u);
  EXPECT_FALSE(user.SystemRights);
}

TEST_F(MigrationsTest, LegacyTelemetryMovesIntoTheTablesAndWhatFailsStaysInTheFile) {
  content_test::WriteFile(SH::StoredDataPath(), Fixture("data.json"));
  engine::Log::Capture log;
  // Events that fail to convert are logged and do not fault the task, so the run ends without an
  // error even though part of the file is left over.
  ASSERT_EQ(Migrate(), nullptr);

  EXPECT_EQ(PlaybackRows(*db), 2u);
  auto realTime = db->RealTimeTable().GetElements(10);
  ASSERT_EQ(realTime.size(), 1u);
  EXPECT_EQ(realTime[0].SerializedEvent, "{\"eventName\":\"first\"}");
  // The event that does not convert and the ones after it stay; each attempt reports once.
  ASSERT_TRUE(fs::exists(SH::StoredDataPath()));
  const auto kept = nlohmann::json::parse(content_test::ReadFile(SH::StoredDataPath()));
  EXPECT_EQ(kept["StoredData"], nlohmann::json::array());
  // The list held "first", then 42, then one more event. "first" went into the table; 42 is a
  // number where the others are strings, so conversion stops there. The valid event behind it
  // waits too, which keeps the order, and "first" is gone from the file, so a later attempt cannot
  // insert it twice.
  EXPECT_EQ(kept["RealTimeStoredData"], nlohmann::json::parse(R"([42, "{\"eventName\":\"after the bad one\"}"])"));
  EXPECT_EQ(CountLines(log, "Error while converting old data to new data model"), 2u);
  EXPECT_TRUE(identity::SPrefs::GetBool(identity::SecurePreferences::MigratedToV3));
}

TEST_F(MigrationsTest, AnUnreadableTelemetryFileIsKeptAsItIs) {
  content_test::WriteFile(SH::StoredDataPath(), "{\"StoredData\": [");
  engine::Log::Capture log;
  ASSERT_EQ(Migrate(), nullptr);
  // Compared byte for byte: a file that does not parse must be neither deleted nor rewritten with
  // empty lists, as that would lose the events in it.
  EXPECT_EQ(content_test::ReadFile(SH::StoredDataPath()), "{\"StoredData\": [");
  EXPECT_EQ(CountLines(log, "Error while converting old data to new data model"), 2u);
  EXPECT_EQ(PlaybackRows(*db), 0u);
}

TEST_F(MigrationsTest, AnUnreadableLegacyUserFileIsReportedOnceAndSetAside) {
  content_test::WriteFile(SH::OldUserPath(), "{ not json");
  engine::Log::Capture log;
  EXPECT_EQ(Migrate(), nullptr);
  EXPECT_FALSE(content::V3Update::IsMigrating) << "the loading page would say Migrating for ever";
  EXPECT_TRUE(identity::SPrefs::GetBool(identity::SecurePreferences::MigratedToV3));
  EXPECT_EQ(prefs->GetInt(content::MigrationFlag::MIGRATED_TO_STYLE), 1) << "the later steps ran";
  EXPECT_FALSE(fs::exists(SH::OldUserPath()));
  // The file is renamed with its content intact, so the user's data can still be recovered by hand
  // while the old path is free.
  EXPECT_EQ(content_test::ReadFile(SH::OldUserPath() + ".unreadable"), "{ not json");
  EXPECT_EQ(CountLines(log, "set aside"), 1u);
  // The next start has nothing more to say about it.
  engine::Log::Capture next;
  EXPECT_EQ(Migrate(), nullptr);
  EXPECT_EQ(CountLines(next, "set aside"), 0u);
}

TEST_F(MigrationsTest, TheStyleMigrationLeavesDocumentsWithoutOldMembersAlone) {
  // A document of today, with its styles, in the catalogue; the migration flags are gone (a
  // reset of the preferences).
  const std::string modern = content_test::ReadFile(fs::path(MORVEL_SOURCE_DIR) / "tests/fixtures/experiences/stored-pic360.json");
  // The fixture goes through the model and is then saved by WriteExperienceDataAsync, so the bytes
  // compared later are in the form the application itself writes.
  auto doc = std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(modern));
  model::ExperienceStyle style;
  model::CursorStyle cursor;
  cursor.Color = "#123456";
  style.Cursor = cursor;
  doc->Experience->Style = style;
  auto write = SH::WriteExperienceDataAsync("modern", "en", doc);
  ASSERT_TRUE(WaitFor([&] { return write.IsCompleted(); }));
  content::ExperienceMetadataLanguages row;
  row.Metadata.ExperienceId = "modern";
  // The row marks the "en" document as local. Without it the migration might never look at the
  // document, and the test would pass without proving anything.
  row.Languages = {content::ExperienceLanguage::GetNewLanguage("modern", "en", true)};
  content::Queries::Shared().UpdateLocalTables(row);
  const std::string before = content_test::ReadFile(SH::GetExperienceDataFileName("modern", "en"));
  ASSERT_EQ(Migrate(), nullptr);
  EXPECT_EQ(prefs->GetInt(content::MigrationFlag::MIGRATED_TO_STYLE), 1);
  // Byte equality is stricter than equal content: even a rewrite that changed only the formatting
  // would fail here.
  EXPECT_EQ(content_test::ReadFile(SH::GetExperienceDataFileName("modern", "en")), before);
  auto after = ReadDocument("modern", "en");
  ASSERT_TRUE(after && after->Experience->Style && after->Experience->Style->Cursor);
  EXPECT_EQ(after->Experience->Style->Cursor->Color, "#123456");
}

TEST_F(MigrationsTest, OldStyleMembersBecomeStructuredStyles) {
  // The user file lists legacy-local, so the V3 step of this same run creates its catalogue row
  // before the style step comes to the document.
  content_test::WriteFile(SH::OldUserPath(), Fixture("user.json"));
  content_test::WriteFile(SH::GetExperienceDataFileName("legacy-local", "fr"), Fixture("old-style-experience.json"));
  ASSERT_EQ(Migrate(), nullptr);
  EXPECT_EQ(prefs->GetInt(content::MigrationFlag::MIGRATED_TO_STYLE), 1);

  auto doc = ReadDocument("legacy-local", "fr");
  ASSERT_TRUE(doc && doc->Experience && doc->Experience->Style);
  const auto& style = *doc->Experience->Style;
  ASSERT_TRUE(style.Bubble && style.Bubble->Icon && style.Cursor);
  EXPECT_EQ(style.Bubble->Icon->IconSet, model::IconSetsEnum::Cross);
  EXPECT_EQ(style.Bubble->Icon->IconInnerColor, "#ffffff");
  EXPECT_EQ(style.Bubble->Icon->IconOuterColor, "#ff0000");
  EXPECT_EQ(style.Cursor->Color, "#00ff00");

  const auto& topics = *(*doc->Experience->Worlds)[0]->Topics;
  ASSERT_EQ(topics.size(), 3u);
  // One expected font for both places that carry it: the caption of each topic and the panel title
  // of the panel tags.
  model::FontStyle font;
  font.FontFamily = model::FontsEnum::Raleway;
  font.FontSize = 28;
  for (const auto& topic : topics) {
    SCOPED_TRACE(topic->Id);
    ASSERT_TRUE(topic->Style && topic->Style->Caption && topic->Style->Bubble);
    EXPECT_EQ(topic->Style->Caption->TextColor, "#ffffff");
    EXPECT_EQ(topic->Style->Caption->BackgroundColor, "#ff0000");
    EXPECT_EQ(topic->Style->Caption->Font, font);
    // Style is held through its base type, so the cast tells which class the migration created. It
    // must succeed for the two panel tags and give null for "door", which has a caption and a
    // bubble but no panel.
    auto* panel = dynamic_cast<model::PanelTagStyle*>(topic->Style.get());
    const bool panelTag = topic->Id != "door";
    ASSERT_EQ(panel != nullptr, panelTag);
    if (!panelTag) continue;
    ASSERT_TRUE(panel->Panel && panel->Panel->Text && panel->Panel->Title);
    EXPECT_EQ(panel->Panel->BackgroundColor, "#101010");
    EXPECT_EQ(panel->Panel->Text->TextColor, "#202020");
    EXPECT_EQ(panel->Panel->Title->TextColor, "#303030");
    EXPECT_EQ(panel->Panel->Title->Font, font);
  }

  // Once done, a later start leaves the documents alone.
  content_test::WriteFile(SH::GetExperienceDataFileName("legacy-local", "fr"), Fixture("old-style-experience.json"));
  ASSERT_EQ(Migrate(), nullptr);
  // The old-style file put back has no structured Style, and reading does not convert it, so the
  // missing Style shows that the second start left it alone.
  EXPECT_FALSE(ReadDocument("legacy-local", "fr")->Experience->Style);
}

TEST_F(MigrationsTest, AStyleMigrationThatFailsIsSwallowedAndTriedAgain) {
  content_test::WriteFile(SH::OldUserPath(), Fixture("user.json"));
  // A document folder that cannot be read as a file.
  fs::create_directories(SH::GetExperienceDataFileName("legacy-local", "fr"));
  ASSERT_EQ(Migrate(), nullptr);
  // Checks that the key is absent, not just zero: the flag is written only after success, and its
  // absence is what makes the next start try again.
  EXPECT_FALSE(prefs->HasKey(content::MigrationFlag::MIGRATED_TO_STYLE));
  // The failure does not stop the chain; the selected-workspace step still runs and sets its own
  // flag.
  EXPECT_EQ(prefs->GetInt(content::MigrationFlag::MIGRATED_TO_SELECTED_WORKSPACE_OBJECT), 1);
}

TEST_F(MigrationsTest, TheStoredIdentityTakesWhatItLacksFromItsLegacyToken) {
  // Written as raw JSON because it is the older stored form, with the token nested in the
  // identity. AccessToken is null and is to be filled from the token; ParentOrganizationId has a
  // value on both sides, to show which one wins.
  identity::SPrefs::SetString(identity::SecurePreferences::CurrentUser, R"({
    "IdentityType": "User", "Id": "u2", "RefreshToken": "", "AccessToken": null, "DisplayName": "Bo",
    "ParentOrganizationId": "kept-org",
    "AuthToken": {"access_token": "from-token", "refresh_token": "refresh-from-token",
                  "user_parent_organization_id": "org-from-token"}})");
  // Plain text under the key where GetSelectedWorkspace later expects a record; the migration has
  // to turn "w7" into the WorkspaceId of that record.
  identity::SPrefs::SetString(identity::SecurePreferences::SelectedWorkspace, "w7");
  ASSERT_EQ(Migrate(), nullptr);
  auto user = SH::ReadStoredUserIdentity();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->AccessToken, "from-token");
  EXPECT_EQ(user->RefreshToken, "refresh-from-token");
  // The identity's own value wins: "org-from-token" would appear here if the token overwrote
  // members instead of only filling gaps.
  EXPECT_EQ(user->ParentOrganizationId, "kept-org");
  EXPECT_EQ(user->DisplayName, "Bo");
  // The old selected-workspace text became the user's record.
  auto selected = identity::SPrefs::GetSelectedWorkspace();
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->WorkspaceId, "w7");
}

}  // namespace
