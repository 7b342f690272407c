// The experience catalogue: upserts, queries, last language, local values and the sync with
// the user's and the device's experience lists.
#include <gtest/gtest.h>

#include "content/StorageFixture.h"
#include "content/db/Queries.h"
#include "content/storage/StorageHelper.h"
#include "model/Experience.h"

namespace {

using namespace content;
using content_test::DatabaseFixture;
using content_test::WriteFile;
using Status = ObfuscationHelper::ObfuscationStatus;
namespace fs = std::filesystem;
namespace SH = content::StorageHelper;

// The tests drive the shared Queries object and the two experience tables against real databases
// and files in a temporary data folder. Record builds the input, UpdateLocalTables upserts it,
// StoreFiles then puts a file on disk and refreshes the language row, and RunSync applies a whole
// user or device list. The upsert comes before StoreFiles, because the local values belong to a
// language row that has to exist. Results are read back from the tables and compared with the
// folders on disk.
engine::json::DateTime Day(int d) { return engine::json::DateTime::FromParts(2024, 1, d, 0, 0, 0, 0, engine::json::DateTimeKind::Utc); }

// The first entry of langs becomes the default language, so order matters: {"fr", "en"} makes fr
// the default. In {"de", "de"} only the first "de" carries the flag. changedDay is a day of
// January 2024 and matters where query results are ordered.
ExperienceMetadataLanguages Record(const std::string& id, std::vector<std::string> langs, int changedDay = 1,
                                   const std::string& workspace = "ws") {
  ExperienceMetadataLanguages r;
  r.Metadata.ExperienceId = id;
  r.Metadata.GroupName = workspace;
  r.Metadata.Title = "Title of " + id;
  r.Metadata.ChangedDateTime = Day(changedDay);
  for (size_t i = 0; i < langs.size(); ++i) r.Languages.push_back(ExperienceLanguage::GetNewLanguage(id, langs[i], i == 0));
  return r;
}

class CatalogueTest : public DatabaseFixture {
 protected:
  Queries& q = Queries::Shared();
  ExperienceMetadataTable& meta() { return db->ExperienceMetadataTable(); }
  ExperienceLanguageTable& langs() { return db->ExperienceLanguageTable(); }
  // Writing the file does not touch the database; UpdateLocalValues carries the folder's state
  // into IsLocal and LocalSize. The file name is fixed, so a second call for the same language
  // replaces the file instead of adding to the size.
  void StoreFiles(const std::string& id, const std::string& lang, size_t bytes = 100) {
    WriteFile(fs::path(SH::GetExperienceDirectory(id, lang)) / "Pic2D" / "m._png", std::string(bytes, 'x'));
    langs().UpdateLocalValues(id, lang);
  }
  // Reads the rows anew at each call, so the copy it returns goes stale after the next update.
  // Tests that dereference the result directly rely on the row being there.
  std::optional<ExperienceLanguage> Lang(const std::string& id, const std::string& lang) {
    for (auto& l : langs().GetByExperienceId(id))
      if (l.Lang == lang) return l;
    return std::nullopt;
  }
  // Steps frames until the task completes, then calls Result so that a failure inside the sync
  // surfaces in the test. On a time-out the assertion leaves this helper before Result is reached.
  void RunSync(std::vector<ExperienceMetadataLanguages> list, bool isDevice) {
    auto t = q.UpdateLocalTablesAndCleanExperiencesAsync(std::move(list), isDevice);
    ASSERT_TRUE(WaitFor([&] { return t.IsCompleted(); }));
    t.Result();
  }
};

TEST_F(CatalogueTest, RecordsFromADownloadedExperience) {
  model::Experience e;
  e.Id = "e1";
  e.Title = "T";
  e.GroupName = "ws";
  e.isPublic = true;
  e.ChangedDate = Day(3);
  e.DefaultLanguage = "fr";
  e.OtherLanguages = std::vector<std::string>{"en", "de"};
  auto r = ExperienceMetadataLanguages::FromExperience(e);
  EXPECT_EQ(r.Metadata.ExperienceId, "e1");
  EXPECT_TRUE(r.Metadata.IsPublic);
  EXPECT_EQ(r.Metadata.ChangedDateTime, Day(3));
  EXPECT_FALSE(r.Metadata.IsSample || r.Metadata.UsedByUser || r.Metadata.UsedByDevice);
  // The default language comes first and the others follow in their order: fr, en, de.
  ASSERT_EQ(r.Languages.size(), 3u);
  EXPECT_EQ(r.Languages[0].Lang, "fr");
  EXPECT_TRUE(r.Languages[0].IsDefault);
  EXPECT_FALSE(r.Languages[1].IsDefault || r.Languages[1].IsLocal || r.Languages[1].IsLastLaunched);
  EXPECT_EQ(r.GetDefaultLanguage()->Lang, "fr");
  EXPECT_FALSE(r.GetLastLaunchedLanguage().has_value());

  // Without any language set, the record still gets one language row. It needs one, since the
  // queries leave out an experience that has none.
  model::Experience bare;
  bare.Id = "e2";
  auto b = ExperienceMetadataLanguages::FromExperience(bare);
  ASSERT_EQ(b.Languages.size(), 1u);
  EXPECT_EQ(b.Languages[0].Lang, "");
}

TEST_F(CatalogueTest, UpsertKeepsStoredStatusesAndLanguageRows) {
  auto r = Record("e1", {"en", "fr"});
  q.UpdateLocalTables(r);
  StoreFiles("e1", "en");
  meta().SetMediaFileStorageStatus("e1", Status::PaddingObfuscation);
  langs().SetLastLanguage("e1", "en");

  // The stored row has en as default, local and last launched, while this record names fr first.
  // All three en flags must survive, so the stored default wins over the one in the new record.
  auto again = Record("e1", {"fr", "en", "en"});  // the default changed; "en" listed twice
  again.Metadata.Title = "New title";
  again.Metadata.MediaFileStorageStatus = Status::None;  // never taken from the caller
  // Both statuses differ from the stored ones, in opposite directions: media is padded in the
  // table and None here, thumbnail is None in the table and padded here. Keeping the stored values
  // is therefore visible for each.
  again.Metadata.ThumbnailFileStorageStatus = Status::PaddingObfuscation;
  q.UpdateLocalTables(again);

  auto stored = q.GetExpMetadataLang("e1");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->Metadata.Title, "New title");
  EXPECT_EQ(stored->Metadata.MediaFileStorageStatus, Status::PaddingObfuscation);
  EXPECT_EQ(stored->Metadata.ThumbnailFileStorageStatus, Status::None);
  auto en = Lang("e1", "en");
  EXPECT_TRUE(en->IsDefault && en->IsLocal && en->IsLastLaunched);
  EXPECT_EQ(en->LocalSize, 100);
  EXPECT_FALSE(Lang("e1", "fr")->IsDefault);
  // The three languages listed, with en twice, end up as two rows.
  EXPECT_EQ(stored->Languages.size(), 2u);

  // A record listing the default language again among the others keeps its default flag.
  q.UpdateLocalTables(Record("e2", {"de", "de"}));
  // The second "de" arrives without the default flag, so letting the later duplicate overwrite the
  // row would clear it.
  EXPECT_TRUE(Lang("e2", "de")->IsDefault);
}

TEST_F(CatalogueTest, LanguagesTheExperienceNoLongerHasLoseFilesAndRows) {
  q.UpdateLocalTables(Record("e1", {"en", "fr"}));
  StoreFiles("e1", "en");
  StoreFiles("e1", "fr");
  // fr is missing from the new list and loses its row and folder; en stays with its files; de and
  // es are added. Although de is first here, en was the stored default and remains it.
  q.UpdateLocalTables(Record("e1", {"de", "en", "es"}));
  EXPECT_FALSE(Lang("e1", "fr").has_value());
  EXPECT_FALSE(fs::exists(SH::GetExperienceDirectory("e1", "fr")));
  EXPECT_TRUE(fs::exists(SH::GetExperienceDirectory("e1", "en")));
  auto en = Lang("e1", "en");
  EXPECT_TRUE(en->IsDefault && en->IsLocal);
  for (const char* l : {"de", "es"}) {
    auto row = Lang("e1", l);
    // The new languages have rows but no files yet, so they must not count as local.
    ASSERT_TRUE(row.has_value()) << l;
    EXPECT_FALSE(row->IsLocal) << l;
  }
  // The stored default comes first, so it stays the default language of the record.
  EXPECT_EQ(q.GetExpMetadataLang("e1")->GetDefaultLanguage()->Lang, "en");
}

TEST_F(CatalogueTest, QueriesByWorkspaceAndLocality) {
  q.UpdateLocalTables(Record("old", {"en"}, 1, "ws"));
  q.UpdateLocalTables(Record("new", {"en", "fr"}, 5, "ws"));
  q.UpdateLocalTables(Record("mid", {"en"}, 3, "ws"));
  q.UpdateLocalTables(Record("other", {"en"}, 9, "ws2"));
  StoreFiles("new", "fr");
  StoreFiles("old", "en");
  StoreFiles("other", "en");

  // Newest change first: days 5, 3 and 1 give new, mid, old, which is not the order of insertion.
  // The record in ws2 is left out despite its later date.
  auto all = q.GetExpMetadataLangByWorkspace("ws", false);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].Metadata.ExperienceId, "new");
  EXPECT_EQ(all[1].Metadata.ExperienceId, "mid");
  EXPECT_EQ(all[2].Metadata.ExperienceId, "old");

  // With local only, mid drops out because it has no files, and new is returned with just its fr
  // row, since en was never stored.
  auto local = q.GetExpMetadataLangByWorkspace("ws", true);
  ASSERT_EQ(local.size(), 2u);
  EXPECT_EQ(local[0].Metadata.ExperienceId, "new");
  ASSERT_EQ(local[0].Languages.size(), 1u);
  EXPECT_EQ(local[0].Languages[0].Lang, "fr");
  EXPECT_EQ(local[1].Metadata.ExperienceId, "old");

  // nullopt applies no filter and returns all 4 records across both workspaces; true matches none
  // of them; false with local only leaves new, old and other.
  EXPECT_EQ(q.GetAllExpMetadataLang(std::nullopt, false).size(), 4u);
  EXPECT_EQ(q.GetAllExpMetadataLang(true, false).size(), 0u);
  EXPECT_EQ(q.GetAllExpMetadataLang(false, true).size(), 3u);
  EXPECT_FALSE(q.GetExpMetadataLang("missing").has_value());
  // Inserted straight into the metadata table, bypassing the upsert, so no language row goes with
  // it. Both the single lookup and the full list must skip it, which keeps the count at 4.
  ExperienceMetadata orphan;
  orphan.ExperienceId = "orphan";
  meta().InsertOrReplaceSafe(orphan);
  EXPECT_FALSE(q.GetExpMetadataLang("orphan").has_value()) << "no language row";
  EXPECT_EQ(q.GetAllExpMetadataLang(std::nullopt, false).size(), 4u);
}

TEST_F(CatalogueTest, LastLaunchedLanguageIsAtMostOnePerExperience) {
  q.UpdateLocalTables(Record("e1", {"", "en", "fr"}));
  q.UpdateLocalTables(Record("e2", {"en"}));
  // e2 is marked first so that the later changes to e1 can show that clearing the old mark stays
  // within one experience.
  langs().SetLastLanguage("e2", "en");
  langs().SetLastLanguage("e1", "fr");
  langs().SetLastLanguage("e1", "");
  EXPECT_TRUE(Lang("e1", "")->IsLastLaunched);
  EXPECT_FALSE(Lang("e1", "fr")->IsLastLaunched);
  EXPECT_TRUE(Lang("e2", "en")->IsLastLaunched);
  // e1 has no row for this language. The call still clears the earlier mark and sets no new one,
  // so no last launched language remains.
  langs().SetLastLanguage("e1", "xx");
  EXPECT_FALSE(q.GetExpMetadataLang("e1")->GetLastLaunchedLanguage().has_value());
}

TEST_F(CatalogueTest, LocalValuesFollowTheDisk) {
  q.UpdateLocalTables(Record("e1", {"en"}));
  StoreFiles("e1", "en", 300);
  EXPECT_EQ(Lang("e1", "en")->LocalSize, 300);
  EXPECT_TRUE(Lang("e1", "en")->IsLocal);
  // Deleting the folder leaves the row as it was; only the next UpdateLocalValues brings the size
  // to 0 and IsLocal to false.
  fs::remove_all(SH::GetExperienceDirectory("e1", "en"));
  langs().UpdateLocalValues("e1", "en");
  EXPECT_EQ(Lang("e1", "en")->LocalSize, 0);
  EXPECT_FALSE(Lang("e1", "en")->IsLocal);
}

// The stored catalogue of a sync case: flags per experience, files in its "en" folder.
struct StoredExperience {
  // The cases fill these fields by position: {"sample", true, false, true} is a sample used by the
  // user and not by the device. Inserting a field in the middle would shift the meaning of every
  // case.
  std::string id;
  bool user = false;
  bool device = false;
  bool sample = false;
  bool launchedWithCode = false;
};
// The user and device values are compared only when kept is true; for a deleted experience they
// are placeholders.
struct Outcome {
  std::string id;
  bool kept;
  bool user;
  bool device;
};

TEST_F(CatalogueTest, SyncWithTheUserAndDeviceLists) {
  struct Case {
    const char* name;
    std::vector<StoredExperience> stored;
    std::vector<std::string> list;
    bool isDevice;
    std::vector<Outcome> expected;
  };
  // A sync changes only the flag of its own list. With an empty user list, "both" goes from user
  // and device to device only and stays, while "userOnly" has no flag left and is deleted. An
  // empty device list likewise removes "dev" but only unflags "both". Samples and code-launched
  // experiences survive without being listed, and the sample even keeps its user flag. "none",
  // with no flag at all, is deleted too.
  const std::vector<Case> cases = {
      {"a user list without an experience of the user only deletes it; one also on the device stays",
       {{"userOnly", true, false}, {"both", true, true}},
       {},
       false,
       {{"userOnly", false, false, false}, {"both", true, false, true}}},
      {"a device list after a user list keeps the user's experiences",
       {{"mine", true, false}},
       {"fromDevice"},
       true,
       {{"mine", true, true, false}, {"fromDevice", true, false, true}}},
      {"code-launched and sample experiences are never deleted",
       {{"code", false, false, false, true}, {"sample", true, false, true}, {"none", false, false}},
       {},
       false,
       {{"code", true, false, false}, {"sample", true, true, false}, {"none", false, false, false}}},
      {"an experience on both lists carries both flags",
       {{"shared", false, true}},
       {"shared", "fresh"},
       false,
       {{"shared", true, true, true}, {"fresh", true, true, false}}},
      {"a device list drops a device-only experience and keeps a user one",
       {{"dev", false, true}, {"usr", true, false}, {"both", true, true}},
       {},
       true,
       {{"dev", false, false, false}, {"usr", true, true, false}, {"both", true, true, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one database and data folder, and an id such as "both" occurs in more than
    // one, so rows, files and preferences are emptied before each.
    for (const auto& r : q.GetAllExpMetadataLang(std::nullopt, false)) q.DeleteExperienceRows(r.Metadata.ExperienceId);
    fs::remove_all(SH::ExperiencesDirectory());
    SecurePreferenceStore::Reset();
    for (const auto& s : c.stored) {
      auto r = Record(s.id, {"en"});
      r.Metadata.UsedByUser = s.user;
      r.Metadata.UsedByDevice = s.device;
      r.Metadata.IsSample = s.sample;
      q.UpdateLocalTables(r);
      // Set through the table after the upsert, because the upsert does not take statuses from the
      // record.
      meta().SetMediaFileStorageStatus(s.id, Status::PaddingObfuscation);
      StoreFiles(s.id, "en");
      if (s.launchedWithCode) SH::AddLaunchedWithCodeExperience(s.id);
    }
    std::vector<ExperienceMetadataLanguages> list;
    for (const auto& id : c.list) list.push_back(Record(id, {"en"}));
    RunSync(list, c.isDevice);

    for (const auto& e : c.expected) {
      SCOPED_TRACE(e.id);
      auto row = meta().GetElement(e.id);
      ASSERT_EQ(row.has_value(), e.kept);
      // Listed experiences that were not stored before, such as "fromDevice", gain a row but no
      // files, so the folder is expected only for those that were both kept and stored.
      bool wasStored = std::any_of(c.stored.begin(), c.stored.end(), [&](const auto& s) { return s.id == e.id; });
      EXPECT_EQ(fs::exists(SH::GetExperienceDirectory(e.id, "en")), e.kept && wasStored);
      if (!e.kept) {
        EXPECT_TRUE(langs().GetByExperienceId(e.id).empty());
        continue;
      }
      EXPECT_EQ(row->UsedByUser, e.user);
      EXPECT_EQ(row->UsedByDevice, e.device);
      EXPECT_EQ(row->MediaFileStorageStatus, wasStored ? Status::PaddingObfuscation : Status::None);
      if (wasStored) {
        EXPECT_EQ(Lang(e.id, "en")->LocalSize, 100);
      }
    }
  }
}

TEST_F(CatalogueTest, SyncKeepsSampleFlagAndStatusesOfListedExperiences) {
  auto r = Record("e1", {"en"});
  r.Metadata.IsSample = true;
  q.UpdateLocalTables(r);
  meta().SetThumbnailFileStorageStatus("e1", Status::PaddingObfuscation);
  // The incoming record has neither the sample flag nor a padded thumbnail, so both can only come
  // from the stored row; the sync itself adds the user flag.
  RunSync({Record("e1", {"en"})}, false);
  auto row = meta().GetElement("e1");
  EXPECT_TRUE(row->IsSample);
  EXPECT_TRUE(row->UsedByUser);
  EXPECT_EQ(row->ThumbnailFileStorageStatus, Status::PaddingObfuscation);
}

TEST_F(CatalogueTest, ASyncStartedWhileAnotherRunsWaitsForIt) {
  // Both syncs are started before either is awaited. The first adds a and b for the user, the
  // second lists only a, so b loses its one flag and is deleted. Run in the opposite order, b
  // would still be there at the end.
  auto first = q.UpdateLocalTablesAndCleanExperiencesAsync({Record("a", {"en"}), Record("b", {"en"})}, false);
  auto second = q.UpdateLocalTablesAndCleanExperiencesAsync({Record("a", {"en"})}, false);
  ASSERT_TRUE(WaitFor([&] { return first.IsCompleted() && second.IsCompleted(); }));
  first.Result();
  second.Result();
  EXPECT_TRUE(meta().GetElement("a").has_value());
  EXPECT_FALSE(meta().GetElement("b").has_value()) << "the second list no longer has b";
}

TEST_F(CatalogueTest, AListNamingAnExperienceTwiceChangesNothing) {
  auto stored = Record("kept", {"en"});
  stored.Metadata.UsedByUser = true;
  q.UpdateLocalTables(stored);
  StoreFiles("kept", "en");
  // "kept" is not on this user list, so a valid sync would delete it. Its survival, and the
  // absence of "a", show that the duplicate is rejected before anything is changed. The task is
  // awaited here rather than through RunSync, because Result is expected to throw.
  auto t = q.UpdateLocalTablesAndCleanExperiencesAsync({Record("a", {"en"}), Record("a", {"fr"})}, false);
  ASSERT_TRUE(WaitFor([&] { return t.IsCompleted(); }));
  EXPECT_THROW(t.Result(), std::invalid_argument);
  EXPECT_TRUE(meta().GetElement("kept").has_value());
  EXPECT_TRUE(fs::exists(SH::GetExperienceDirectory("kept", "en")));
  EXPECT_FALSE(meta().GetElement("a").has_value());
}

}  // namespace
