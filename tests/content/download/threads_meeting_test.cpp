// Two pool threads and the main thread through the catalogue, the telemetry store and a running
// download's file lists at once (the lists as their contract says: written by the transfers on
// the pool, read by the main thread), with the launch's hooks in place. Runs under ThreadSanitizer in
// CI: it must be clean there, and every read here must still see whole rows.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "app/SubsystemWiring.h"
#include "content/download/DownloadFixture.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/ThreadPool.h"
#include "identity/Identity.h"
#include "identity/IdentityEvents.h"
#include "telemetry/ErrorManager.h"
#include "telemetry/TelemetryClient.h"
#include "telemetry/TelemetryStore.h"
#include "telemetry/TelemetryTables.h"

namespace {

using content::ExperienceDownloadStatus;
using download_test::Experience;
using testing_support::FakeWebService;
using namespace std::chrono_literals;

content::ExperienceMetadataLanguages Record(int i) {
  content::ExperienceMetadataLanguages r;
  r.Metadata.ExperienceId = "c" + std::to_string(i);
  r.Metadata.Title = "Title " + std::to_string(i);
  r.Languages.push_back(content::ExperienceLanguage::GetNewLanguage(r.Metadata.ExperienceId, "en", true));
  return r;
}

class ThreadsMeetingTest : public download_test::DownloadFixture {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    // Offline telemetry: every item is stored, so the store's writes meet its readers.
    telemetry::TelemetryStore::SetOnlineCheck([] { return false; });
    identity::Token t;
    t.user_id = "user-1";
    t.access_token = "tok";
    user = identity::UserIdentity::FromToken(t);
    identity::IdentityEvents::SetShellView({[this] { return user; }, [] { return true; }, {}, {}});
    wiring = std::make_unique<app::SubsystemWiring>();
    telemetry::InsightsManager::SetPlayerSource([] { return std::optional<telemetry::InsightsPlayerContext>(telemetry::InsightsPlayerContext{}); });
  }
  void TearDown() override {
    wiring.reset();
    db->AppInsightsTable().WaitForPendingWork(20s);
    db->RealTimeTable().WaitForPendingWork(20s);
    identity::IdentityEvents::Reset();
    telemetry::TelemetryStore::ResetOnlineCheck();
    telemetry::TelemetryClient::Reset();
    DownloadFixture::TearDown();
  }
  std::shared_ptr<identity::UserIdentity> user;
  std::unique_ptr<app::SubsystemWiring> wiring;
};

TEST_F(ThreadsMeetingTest, PoolThreadsAndTheMainThreadShareTheCatalogueTheTelemetryStoreAndTheDownloadLists) {
  constexpr int kRecords = 12;
  auto& q = content::Queries::Shared();
  for (int i = 0; i < kRecords; ++i) q.UpdateLocalTables(Record(i));

  Experience e;
  for (int i = 0; i < 6; ++i) e.media.push_back({i == 0 ? "Pic360" : "Pic2D", "m" + std::to_string(i), FakeWebService::MakeContent(120000, i)});
  e.Publish(web);
  web.SetMediaPieceDelay(2);
  web.FailMedia("m3", 1);  // one retry fills the retry list while the others run
  AddCatalogueRow(e.id);
  auto d = MakeDownloader(e.id);

  std::atomic<bool> done{false};
  std::atomic<int> wrong{0}, failures{0};
  std::latch started(2), finished(2);
  for (int t = 0; t < 2; ++t) {
    engine::ThreadPool::Shared().Submit([&, t] {
      started.count_down();
      try {
        for (int round = 0; !done.load() || round < 3; ++round) {
          // The catalogue, read whole.
          for (int i = 0; i < kRecords; ++i) {
            auto row = q.GetExpMetadataLang("c" + std::to_string(i));
            if (!row || row->Languages.size() != 1) ++wrong;
          }
          // The telemetry store: exceptions from this thread are stored while the other counts.
          if (t == 0) telemetry::ErrorManager::Report(std::runtime_error("pool " + std::to_string(round)), std::string("pool work"));
          else if (db->AppInsightsTable().GetElementsCount() < 0) ++wrong;
        }
      } catch (...) {
        ++failures;
      }
      finished.count_down();
    });
  }
  started.wait();

  // Meanwhile the main thread downloads (the transfers write the file records and the retry
  // list on the pool), reads those lists as the page does, updates the catalogue and tracks
  // events.
  task = d->DownloadExperienceAsync();
  int n = 0, finishedSeen = 0;
  EXPECT_TRUE(StepUntilReal([&] {
    q.UpdateLocalTables(Record(n++ % kRecords));
    telemetry::InsightsManager::UIEvent(telemetry::InsightsManager::UIEventType::RefreshList);
    // Finished first: a file that ends between the two reads must not count as missing.
    const bool finished = d->IsFinished();
    finishedSeen = 0;
    for (int i = 0; i < 6; ++i) finishedSeen += d->IsFileDownloaded("m" + std::to_string(i));
    (void)d->DownloadingProgress().BytesLoaded;
    return finished;
  }, 60));
  EXPECT_EQ(finishedSeen, 6);
  done = true;
  finished.wait();
  engine::MainThread::RunPending();

  EXPECT_EQ(d->Status(), ExperienceDownloadStatus::Completed);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(failures.load(), 0);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(d->IsFileDownloaded("m" + std::to_string(i))) << i;
  ASSERT_TRUE(db->AppInsightsTable().WaitForPendingWork(20s));
  // Every item was stored whole: the pool's exceptions and the main thread's events.
  int exceptions = 0, refreshes = 0, downloads = 0;
  for (const auto& row : db->AppInsightsTable().GetElements(100000)) {
    auto envelope = nlohmann::json::parse(row.SerializedEvent);
    const std::string name = envelope["data"]["baseData"].value("name", "");
    if (envelope.value("name", "") == "ExceptionData") ++exceptions;
    else if (name == "UnityUI_RefreshList") ++refreshes;
    else if (name.rfind("Download_", 0) == 0) ++downloads;
  }
  EXPECT_GE(exceptions, 3);
  EXPECT_EQ(refreshes, n);
  EXPECT_GE(downloads, 2);  // start and success at least
}

}  // namespace
