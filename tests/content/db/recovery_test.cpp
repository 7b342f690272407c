// A damaged database at start: moved aside, recreated from its image, the catalogue listed again
// from the stored documents, the loss reported once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "content/StorageFixture.h"
#include "content/db/Databases.h"
#include "content/db/Queries.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Log.h"
#include "engine/json/Json.h"
#include "model/DocumentJson.h"

namespace {

using namespace content;
using content_test::DataFolderFixture;
using content_test::ImagePath;
using Status = ObfuscationHelper::ObfuscationStatus;
namespace fs = std::filesystem;
namespace SH = content::StorageHelper;

class RecoveryTest : public DataFolderFixture {
 protected:
  std::shared_ptr<Databases> Start() {
    auto db = std::make_shared<Databases>(ImagePath("TelemetryDb.sqlite3"), ImagePath("ExperienceDb.sqlite3"), root);
    db->InitializeSQLite();
    return db;
  }
  // Stops the run: the connections close, the files stay.
  void Stop(std::shared_ptr<Databases>& db) {
    Queries::Shared().ResetForTests();
    Databases::Reset();
    db.reset();
  }
  // One experience stored as a download leaves it: its document and a media file per language,
  // and its catalogue rows.
  void StoreExperience(const std::string& id, const std::vector<std::string>& langs, Status media) {
    auto e = std::make_shared<model::Experience>();
    e->Id = id;
    e->Title = "Title of " + id;
    e->DefaultLanguage = langs.front();
    e->OtherLanguages = std::vector<std::string>(langs.begin() + 1, langs.end());
    model::ExperienceEssentials doc(e, std::make_shared<model::ResourceManifest>(), std::nullopt);
    auto record = ExperienceMetadataLanguages::FromExperience(*e);
    record.Metadata.UsedByUser = true;
    Queries::Shared().UpdateLocalTables(record);
    Databases::Get().ExperienceMetadataTable().SetMediaFileStorageStatus(id, media);
    Databases::Get().ExperienceMetadataTable().SetThumbnailFileStorageStatus(id, media);
    // Files as the padding layer stores them: the format's own bytes, behind the pad if padded.
    const std::string pad = media == Status::PaddingObfuscation ? std::string(128, '\x5a') : std::string();
    content_test::WriteFile(MediaHelper::GetThumbnailPath(id), pad + "\xFF\xD8\xFF\xE0 a picture");
    for (const auto& lang : langs) {
      content_test::WriteFile(SH::GetExperienceDataFileName(id, lang), engine::json::Write(doc));
      content_test::WriteFile(fs::path(SH::GetExperienceDirectory(id, lang)) / "Pic2D" / "m._png",
                              pad + "\x89PNG\r\n\x1a\n" + std::string(300, 'x'));
      Databases::Get().ExperienceLanguageTable().UpdateLocalValues(id, lang);
    }
  }
  std::vector<fs::path> MovedAside(const std::string& name) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(root))
      if (e.path().filename().string().rfind(name + ".bad-", 0) == 0 && e.path().string().find("-wal") == std::string::npos)
        out.push_back(e.path());
    return out;
  }
};

size_t Mentions(const engine::Log::Capture& log, std::string_view text) {
  size_t n = 0;
  for (const auto& line : log.lines()) n += line.text.find(text) != std::string::npos ? 1 : 0;
  return n;
}

void OverwriteWithRandomBytes(const fs::path& file) {
  std::mt19937 rng(7);
  std::string bytes(5000, '\0');
  for (auto& c : bytes) c = static_cast<char>(rng());
  fs::remove(file.string() + "-wal");
  fs::remove(file.string() + "-shm");
  content_test::WriteFile(file, bytes);
}

void TruncateToHalf(const fs::path& file) {
  // The WAL is folded into the file first, so the half cut is of the whole catalogue.
  {
    SQLiteConnection c(file);
    c.ScalarText("PRAGMA wal_checkpoint(TRUNCATE)");
    c.ScalarText("PRAGMA journal_mode=DELETE");
  }
  fs::resize_file(file, fs::file_size(file) / 2);
}

TEST_F(RecoveryTest, ADamagedCatalogueIsMovedAsideAndItsStoredExperiencesAreListedAgain) {
  struct Case {
    const char* name;
    void (*damage)(const fs::path&);
  };
  const Case cases[] = {{"random bytes", OverwriteWithRandomBytes}, {"truncated to half", TruncateToHalf}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    fs::create_directories(root);
    auto db = Start();
    StoreExperience("e1", {"en", "fr"}, Status::PaddingObfuscation);
    StoreExperience("e2", {""}, Status::None);
    // Enough rows that half the file holds a part of them.
    for (int i = 0; i < 60; ++i) {
      ExperienceMetadata filler;
      filler.ExperienceId = "gone" + std::to_string(i);
      filler.Description = std::string(400, 'd');
      ASSERT_TRUE(db->ExperienceMetadataTable().InsertOrReplaceSafe(filler));
    }
    Stop(db);
    c.damage(root / Databases::ExperienceDbName);

    engine::Log::Capture log;
    db = Start();
    ASSERT_EQ(db->Recoveries().size(), 1u);
    EXPECT_EQ(db->Recoveries()[0].file, root / Databases::ExperienceDbName);
    const auto aside = MovedAside(Databases::ExperienceDbName);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0], db->Recoveries()[0].movedTo);
    EXPECT_EQ(Mentions(log, "was damaged"), 1u);
    EXPECT_TRUE(log.Contains("rebuilt from 2 stored experience documents"));

    auto listed = Queries::Shared().GetAllExpMetadataLang(std::nullopt, true);
    ASSERT_EQ(listed.size(), 2u);
    auto e1 = Queries::Shared().GetExpMetadataLang("e1");
    ASSERT_TRUE(e1);
    EXPECT_EQ(e1->Metadata.Title, "Title of e1");
    ASSERT_EQ(e1->Languages.size(), 2u);
    for (const auto& l : e1->Languages) {
      EXPECT_TRUE(l.IsLocal) << l.Lang;
      EXPECT_EQ(l.LocalSize, static_cast<std::int64_t>(SH::GetExperienceFileSizeOnDisk("e1", l.Lang)));
    }
    EXPECT_TRUE(e1->GetDefaultLanguage()->Lang == "en");
    auto e2 = Queries::Shared().GetExpMetadataLang("e2");
    ASSERT_TRUE(e2);
    ASSERT_EQ(e2->GetLocalLanguages().size(), 1u);
    EXPECT_EQ(e2->GetLocalLanguages()[0].Lang, "");
    // The padding statuses come back, whether the damaged file still read or not.
    EXPECT_EQ(e1->Metadata.MediaFileStorageStatus, Status::PaddingObfuscation);
    EXPECT_EQ(e1->Metadata.ThumbnailFileStorageStatus, Status::PaddingObfuscation);
    EXPECT_EQ(e2->Metadata.MediaFileStorageStatus, Status::None);
    EXPECT_EQ(e2->Metadata.ThumbnailFileStorageStatus, Status::None);
    EXPECT_FALSE(db->ExperienceMetadataTable().GetElement("gone1").has_value());
    EXPECT_EQ(db->experience->MorvelDbVersion(), Databases::ExperienceDbVersion);
    Stop(db);

    // The next start finds a sound file and changes nothing.
    db = Start();
    EXPECT_TRUE(db->Recoveries().empty());
    EXPECT_EQ(Queries::Shared().GetAllExpMetadataLang(std::nullopt, true).size(), 2u);
    Stop(db);
  }
}

TEST_F(RecoveryTest, AnUnreadableTelemetryDatabaseIsRecreatedAndTheLossReported) {
  auto db = Start();
  for (int i = 0; i < 7; ++i)
    db->telemetry1->Connection()->Execute("INSERT INTO TelemetryElement (SerializedEvent) VALUES (?)",
                                          {std::string("event ") + std::to_string(i)});
  db->telemetry2->Connection()->Execute("INSERT INTO RealTimeTelemetryElement (SerializedEvent) VALUES ('rt')");
  Stop(db);

  // A damaged page inside an otherwise readable file: its rows still count.
  {
    fs::path file = root / Databases::TelemetryDbName;
    {
      SQLiteConnection c(file);
      c.ScalarText("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    auto bytes = content_test::ReadFile(file);
    ASSERT_GE(bytes.size(), 4096u * 4);
    // Page 2 (a table's root) overwritten with garbage.
    for (size_t i = 4096 + 100; i < 4096 * 2; ++i) bytes[i] = static_cast<char>(i * 31);
    content_test::WriteFile(file, bytes);
  }
  engine::Log::Capture log;
  db = Start();
  ASSERT_EQ(db->Recoveries().size(), 1u);
  EXPECT_EQ(db->Recoveries()[0].file, root / Databases::TelemetryDbName);
  EXPECT_EQ(Mentions(log, "was damaged"), 1u);
  EXPECT_EQ(db->Recoveries()[0].lostTelemetryRows, 8);
  EXPECT_TRUE(log.Contains("8 unsent telemetry rows could not be kept"));
  EXPECT_EQ(MovedAside(Databases::TelemetryDbName).size(), 1u);
  // Only the recovery's own report may be stored since; none of the old rows came back.
  EXPECT_EQ(db->telemetry1->Connection()->ScalarInt(
                "SELECT COUNT() FROM TelemetryElement WHERE SerializedEvent LIKE 'event %'"),
            0);
  EXPECT_EQ(db->telemetry1->MorvelDbVersion(), Databases::TelemetryDbVersion);
  Stop(db);

  // Nothing readable at all: the loss is reported without a number.
  OverwriteWithRandomBytes(root / Databases::TelemetryDbName);
  engine::Log::Capture log2;
  db = Start();
  ASSERT_EQ(db->Recoveries().size(), 1u);
  EXPECT_FALSE(db->Recoveries()[0].lostTelemetryRows.has_value());
  EXPECT_TRUE(log2.Contains("their number could not be read"));
  EXPECT_EQ(MovedAside(Databases::TelemetryDbName).size(), 2u);
  Stop(db);
}

TEST_F(RecoveryTest, ACatalogueRebuiltFromTheStoredDocumentsKnowsItsSamples) {
  auto db = Start();
  StoreExperience("e1", {"en"}, Status::None);
  // A bundled sample as its archive leaves it: the document names the samples workspace.
  auto doc = std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(
      R"({"experience":{"id":"sample-x","Title":"Sample","GroupName":"PublicDemos","DefaultLanguage":"en","Worlds":[]},)"
      R"("resourceManifest":{"resources":{}}})"));
  auto write = SH::WriteExperienceDataAsync("sample-x", "en", doc);
  ASSERT_TRUE(WaitFor([&] { return write.IsCompleted(); }));
  Stop(db);
  OverwriteWithRandomBytes(root / Databases::ExperienceDbName);
  db = Start();
  auto sample = Queries::Shared().GetExpMetadataLang("sample-x");
  ASSERT_TRUE(sample);
  EXPECT_TRUE(sample->Metadata.IsSample);
  auto other = Queries::Shared().GetExpMetadataLang("e1");
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->Metadata.IsSample);
  Stop(db);
}

}  // namespace
