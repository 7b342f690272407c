// A writer killed with SIGKILL in the middle of its work leaves every file old or new, never
// half written, and both databases intact.
//
// The test runs this executable again as the writer (MORVEL_KILL_WRITER set): a global test
// environment then loops over document, settings and catalogue writes until it is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "content/StorageFixture.h"
#include "content/db/Queries.h"
#include "content/storage/AtomicFile.h"
#include "content/storage/StorageHelper.h"
#include "model/DocumentJson.h"
#include "support/ChildProcess.h"

namespace {

using namespace content;
using content_test::DataFolderFixture;
using content_test::ImagePath;
namespace fs = std::filesystem;
namespace SH = content::StorageHelper;

// The writer stores this many rows in one call, and the reader accepts no other count for a batch.
constexpr int kBatchRows = 20;

// A document whose every part says which round wrote it, so a mix of two rounds shows.
std::string DocumentText(int round) {
  std::string r = std::to_string(round);
  std::string worlds;
  // 400 worlds bring the text to about 12 kB. Each name repeats the title, so in round 3 a single
  // world saying "round 2" gives a mixed file away.
  for (int w = 0; w < 400; ++w) {
    if (w) worlds += ",";
    worlds += "{\"Id\":\"w" + std::to_string(w) + "\",\"Name\":\"round " + r + "\"}";
  }
  return "{\"experience\":{\"id\":\"doc\",\"Title\":\"round " + r + "\",\"Worlds\":[" + worlds +
         "]},\"resourceManifest\":{\"resources\":{}}}";
}

// The loop has no way out, so the process ends only from outside or by an error.
[[noreturn]] void RunWriter() {
  auto db = std::make_shared<Databases>(ImagePath("TelemetryDb.sqlite3"), ImagePath("ExperienceDb.sqlite3"), SH::Root());
  db->InitializeSQLite();
  const std::string docPath = SH::GetExperienceDataFileName("doc", "en");
  fs::create_directories(SH::GetExperienceDirectory("doc", "en"));
  auto settings = app::PlayerSettings::Defaults();
  // Each new writer starts at 0 again and so rewrites batch0, batch1 and so on. Replacing the same
  // keys keeps those batches at 20 rows.
  for (int round = 0;; ++round) {
    AtomicFile::WriteAllText(docPath, DocumentText(round));
    settings.ProxyInput = "proxy-" + std::to_string(round);
    SH::SaveSettings(settings);

    ExperienceMetadataLanguages record;
    // Seven ids take turns, so from round 7 on existing records are replaced: round 9 writes e2
    // again, with "r9" as its second language.
    record.Metadata.ExperienceId = "e" + std::to_string(round % 7);
    record.Metadata.Title = "round " + std::to_string(round);
    record.Languages = {ExperienceLanguage::GetNewLanguage(record.Metadata.ExperienceId, "en", true),
                        ExperienceLanguage::GetNewLanguage(record.Metadata.ExperienceId, "r" + std::to_string(round), false)};
    Queries::Shared().UpdateLocalTables(record);
    db->ExperienceLanguageTable().SetLastLanguage(record.Metadata.ExperienceId, "en");

    std::vector<ExperienceLanguage> batch;
    for (int i = 0; i < kBatchRows; ++i)
      batch.push_back(ExperienceLanguage::GetNewLanguage("batch" + std::to_string(round), "l" + std::to_string(i), i == 0));
    db->ExperienceLanguageTable().InsertOrReplaceSafe(batch);

    // Written after rounds 0, 1 and 2 are complete. By then each kind of file exists and at least
    // three batches are stored.
    if (round == 2) AtomicFile::WriteAllText(SH::Root() + "/writer-ready", "ready");
  }
}

class WriterEnvironment : public testing::Environment {
 public:
  // Environments are set up before the first test, and RunWriter does not return, so the child
  // never runs a test itself.
  void SetUp() override {
    if (std::getenv("MORVEL_KILL_WRITER")) RunWriter();
  }
};
// Registered during static initialization, ahead of the test run. GoogleTest takes ownership of
// the object, so it is not deleted here.
[[maybe_unused]] testing::Environment* const g_writer = testing::AddGlobalTestEnvironment(new WriterEnvironment);

class KillTest : public DataFolderFixture {
 protected:
  pid_t StartWriter() {
    return testing_support::SpawnSelf("MORVEL_KILL_WRITER=1", "KillTest.*");
  }
};

TEST_F(KillTest, AKilledWriterLeavesEveryFileOldOrNew) {
  // The fixed seed repeats the same series of pauses from run to run.
  std::mt19937 rng(12345);
  const fs::path ready = root / "writer-ready";
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    // A marker left by the previous writer would end the wait below before the new one had written
    // anything.
    fs::remove(ready);
    pid_t pid = StartWriter();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(ready); }, std::chrono::seconds(30))) << "the writer did not start";
    // The writer keeps looping during the pause, so the kill lands at varying points of a round.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(1, 120)(rng)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    // Waiting reaps the child and makes sure that it is gone, with its file locks, before its
    // files are opened here.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A writer that had crashed or exited by itself would prove nothing about the kill.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // The document: whole, and all of one round.
    auto doc = engine::json::Read<model::ExperienceEssentials>(
        AtomicFile::ReadAllText(SH::GetExperienceDataFileName("doc", "en")));
    const std::string title = doc.Experience->Title.value_or("");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(title.rfind("round ", 0), 0u);
    ASSERT_EQ(doc.Experience->Worlds->size(), 400u);
    for (const auto& w : *doc.Experience->Worlds) ASSERT_EQ(w->Name.value_or(""), title);
    // The settings: whole.
    auto settings = SH::ReadSettings();
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->ProxyInput.value_or("").rfind("proxy-", 0), 0u);

    // The databases: intact, and every transaction all there or not at all.
    auto db = std::make_shared<Databases>(ImagePath("TelemetryDb.sqlite3"), ImagePath("ExperienceDb.sqlite3"), root);
    db->InitializeSQLite();
    for (auto* manager : {db->experience.get(), db->telemetry1.get()})
      EXPECT_EQ(manager->Connection()->ScalarText("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(db->experience->MorvelDbVersion(), 3);
    std::map<std::string, int> perBatch;
    for (const auto& l : db->ExperienceLanguageTable().GetAllLanguages(false))
      if (l.ExperienceId.rfind("batch", 0) == 0) ++perBatch[l.ExperienceId];
    // Batches have no stored documents, so a catalogue recreated from its image would lack them.
    // Without this check it could pass as intact.
    EXPECT_FALSE(perBatch.empty());
    for (const auto& [id, count] : perBatch) EXPECT_EQ(count, kBatchRows) << id;
    for (const auto& r : Queries::Shared().GetAllExpMetadataLang(std::nullopt, false)) {
      if (r.Metadata.ExperienceId.rfind("batch", 0) == 0) continue;
      int last = 0;
      for (const auto& l : r.Languages) last += l.IsLastLaunched ? 1 : 0;
      // None is allowed as well as one: the kill may fall between UpdateLocalTables and
      // SetLastLanguage.
      EXPECT_LE(last, 1) << r.Metadata.ExperienceId;
    }
    // Lets go of the shared instance so that the next round opens the files afresh after its own
    // kill.
    Databases::Reset();
  }
}

}  // namespace
