// The catalogue used from the main thread and from two pool threads at once, as downloads do:
// the main thread syncs, upserts and marks languages while the pool reads padding statuses and
// language rows. Runs under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "content/StorageFixture.h"
#include "content/db/Queries.h"
#include "content/storage/ObfuscationHelper.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/ThreadPool.h"

namespace {

using namespace content;
using content_test::DatabaseFixture;
using Status = ObfuscationHelper::ObfuscationStatus;
namespace SH = content::StorageHelper;
namespace OH = content::ObfuscationHelper;

ExperienceMetadataLanguages Record(int i) {
  ExperienceMetadataLanguages r;
  r.Metadata.ExperienceId = "e" + std::to_string(i);
  r.Metadata.Title = "Title " + std::to_string(i);
  r.Languages.push_back(ExperienceLanguage::GetNewLanguage(r.Metadata.ExperienceId, "en", true));
  r.Languages.push_back(ExperienceLanguage::GetNewLanguage(r.Metadata.ExperienceId, "fr", false));
  return r;
}

using ConcurrentCatalogueTest = DatabaseFixture;

TEST_F(ConcurrentCatalogueTest, TwoPoolThreadsReadWhileTheMainThreadUpdates) {
  constexpr int kExperiences = 30;
  auto& q = Queries::Shared();
  std::vector<ExperienceMetadataLanguages> list;
  for (int i = 0; i < kExperiences; ++i) {
    q.UpdateLocalTables(Record(i));
    // Even experiences are padded: every read from any thread must say so, through every update.
    if (i % 2 == 0) db->ExperienceMetadataTable().SetMediaFileStorageStatus("e" + std::to_string(i), Status::PaddingObfuscation);
    list.push_back(Record(i));
  }

  std::atomic<bool> done{false};
  std::atomic<int> wrong{0}, reads{0}, failures{0};
  std::latch finished(2);
  std::latch started(2);
  for (int t = 0; t < 2; ++t) {
    engine::ThreadPool::Shared().Submit([&, t] {
      started.count_down();
      try {
        for (int round = 0; !done.load() || round < 3; ++round)
          for (int i = t; i < kExperiences; i += 1) {
            const std::string id = "e" + std::to_string(i);
            const std::string media = SH::GetExperienceDirectory(id, "en") + "/Pic2D/m._png";
            if (OH::IsPaddedPath(media) != (i % 2 == 0)) ++wrong;
            if (OH::GetBlockOffsetWithDatabaseCheck(media).size() != (i % 2 == 0 ? 128u : 0u)) ++wrong;
            if (Databases::Get().ExperienceLanguageTable().GetByExperienceId(id).size() != 2) ++wrong;
            ++reads;
          }
      } catch (...) {
        ++failures;
      }
      finished.count_down();
    });
  }
  started.wait();

  // Meanwhile on the main thread: a user sync, then a device sync of the same list, last
  // languages and single upserts.
  for (bool isDevice : {false, true}) {
    auto sync = q.UpdateLocalTablesAndCleanExperiencesAsync(list, isDevice);
    ASSERT_TRUE(WaitFor([&] { return sync.IsCompleted(); }));
    sync.Result();
  }
  for (int i = 0; i < kExperiences; ++i) {
    auto row = db->ExperienceMetadataTable().GetElement("e" + std::to_string(i));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->UsedByUser && row->UsedByDevice);
  }
  for (int i = 0; i < kExperiences; ++i) {
    db->ExperienceLanguageTable().SetLastLanguage("e" + std::to_string(i), i % 3 ? "en" : "fr");
    q.UpdateLocalTables(Record(i));
  }
  EXPECT_EQ(q.GetAllExpMetadataLang(std::nullopt, false).size(), static_cast<size_t>(kExperiences));
  done = true;
  finished.wait();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GE(reads.load(), 2 * 3 * kExperiences / 2);
  for (int i = 0; i < kExperiences; ++i) {
    auto row = db->ExperienceMetadataTable().GetElement("e" + std::to_string(i));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->MediaFileStorageStatus, i % 2 == 0 ? Status::PaddingObfuscation : Status::None);
  }
}

}  // namespace
