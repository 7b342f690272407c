// The background download queue: one download at a time in order, settled heads dropped,
// completions announced once, a second request for a queued experience served by the first.
#include <gtest/gtest.h>

#include "content/download/DownloadFixture.h"
#include "content/download/DownloadQueue.h"
#include "engine/core/SceneObject.h"

namespace {

using content::ExperienceDownloadStatus;
using download_test::Experience;
using testing_support::FakeWebService;

// Both media have the same size, so one experience carries twice `size` in content: 60,000 bytes
// by default and 800,000 for the "slow" one below.
Experience Small(const std::string& id, size_t size = 30000) {
  Experience e;
  e.id = id;
  e.media = {{"Pic360", "sky", FakeWebService::MakeContent(size, 1)}, {"Pic2D", "panel", FakeWebService::MakeContent(size, 2)}};
  return e;
}

class DownloadQueueTest : public download_test::DownloadFixture {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    // The scene's object holds the component and the fixture keeps a plain pointer. The base SetUp
    // must run first, because it provides the engine used here.
    queue = engine->scene().CreateObject("queue")->AddComponent<content::DownloadQueue>();
    Step();
    subscription = queue->OnDownloadCompletion.Subscribe(
        [this](const content::ExperienceMetadataLanguages& e) { completed.push_back(e.Metadata.ExperienceId); });
  }
  content::DownloadQueue* queue = nullptr;
  // Kept as a member because the callback captures `this` and has to go on reporting through the
  // whole test.
  engine::Subscription subscription;
  // Ids in the order they were announced, so comparing the whole vector checks both the order and
  // that nothing was announced twice.
  std::vector<std::string> completed;
};

TEST_F(DownloadQueueTest, RunsOneDownloadAtATimeAndAnnouncesEachCompletion) {
  EXPECT_EQ(app::Config::downloadQueue.get(), queue);
  for (const char* id : {"a", "b"}) {
    Small(id).Publish(web);
    AddCatalogueRow(id);
  }
  // Slow pieces keep "a" running while the checks on the waiting queue are made.
  web.SetMediaPieceDelay(2);
  auto a = queue->Enqueue("a", "", nullptr);
  auto b = queue->Enqueue("b", "", nullptr);
  EXPECT_EQ(queue->Enqueue("a", "", nullptr), a);  // the queued one serves the second request
  EXPECT_EQ(queue->Count(), 2u);
  EXPECT_EQ(queue->GetExperienceDownloaderIfExists("b", ""), b);
  // The lookup matches id and language together: "b" was queued with an empty language, so asking
  // for "fr" finds nothing.
  EXPECT_EQ(queue->GetExperienceDownloaderIfExists("b", "fr"), nullptr);
  ASSERT_TRUE(StepUntilReal([&] { return a->IsFinished(); }));
  // Stepping stops as soon as "a" is finished. Had both run side by side, "b" would already have
  // left Queued here.
  EXPECT_EQ(b->Status(), ExperienceDownloadStatus::Queued);
  ASSERT_TRUE(StepUntilReal([&] { return b->IsFinished(); }));
  EXPECT_EQ(a->Status(), ExperienceDownloadStatus::Completed);
  EXPECT_EQ(b->Status(), ExperienceDownloadStatus::Completed);
  // A finished download and its removal from the queue are separate steps, so the count is read
  // two frames later.
  Step(2);
  EXPECT_EQ(queue->Count(), 0u);
  EXPECT_EQ(completed, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(queue->RecentDownloads.size(), 2u);

  // Enqueueing a recent one again replaces its entry when it completes.
  auto again = queue->Enqueue("a", "", nullptr);
  // "a" has settled and left the queue, so there is nothing to share and a new downloader is made.
  EXPECT_NE(again, a);
  // The old entry goes at the moment of enqueueing, 2 down to 1. Completion appends the new one,
  // leaving "b" and then "a".
  ASSERT_EQ(queue->RecentDownloads.size(), 1u);
  ASSERT_TRUE(StepUntilReal([&] { return again->IsFinished() && queue->Count() == 0; }));
  ASSERT_EQ(queue->RecentDownloads.size(), 2u);
  EXPECT_EQ(queue->RecentDownloads.back().Metadata.ExperienceId, "a");
}

TEST_F(DownloadQueueTest, SettledHeadsAreDroppedAndTheNextOneStarts) {
  Small("ok").Publish(web);
  Small("slow", 400000).Publish(web);
  web.SetMediaPieceDelay(10);
  auto failing = queue->Enqueue("missing", "", nullptr);  // no such experience: Error
  auto slow = queue->Enqueue("slow", "", nullptr);
  // This id is not published either. If the queue ran it, its document request would show up in
  // the count at the end.
  auto cancelledEarly = queue->Enqueue("never", "", nullptr);
  auto ok = queue->Enqueue("ok", "", nullptr);
  // Cancelled before it started: removed without running.
  bool resetEarly = false;
  // CancelDownload gives a coroutine, which needs some component to run it. A bare one on its own
  // object does.
  auto* holder = engine->scene().CreateObject("holder")->AddComponent<engine::Component>();
  holder->StartCoroutine(cancelledEarly->CancelDownload([&] { resetEarly = true; }));
  ASSERT_TRUE(StepUntilReal([&] { return failing->IsFinished(); }));
  EXPECT_EQ(failing->Status(), ExperienceDownloadStatus::Error);
  // Waiting for Pending makes this cancel hit a running download, unlike the one above that hits a
  // waiting one.
  ASSERT_TRUE(StepUntilReal([&] { return slow->Status() == ExperienceDownloadStatus::Pending; }));
  bool reset = false;
  holder->StartCoroutine(slow->CancelDownload([&] { reset = true; }));
  ASSERT_TRUE(StepUntilReal([&] { return ok->IsFinished(); }));
  EXPECT_TRUE(reset && resetEarly);
  EXPECT_EQ(ok->Status(), ExperienceDownloadStatus::Completed);
  EXPECT_EQ(cancelledEarly->Status(), ExperienceDownloadStatus::Canceled);
  // The three requests are those of "missing", "slow" and "ok".
  EXPECT_TRUE(web.RequestsTo("/api/Experience/GetExperienceData").size() == 3u);  // never ran "never"
}

}  // namespace
