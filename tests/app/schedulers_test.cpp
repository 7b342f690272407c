// Timed background jobs and the manager that adds, replaces and removes them on the main object.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/AppFixture.h"
#include "app/MainScript.h"
#include "app/ScheduleTaskManager.h"
#include "common/BaseScheduler.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "telemetry/TelemetryClient.h"

namespace {

using engine::json::TimeSpan;

// Records when each background job runs and compares that with the schedule it asked for, stepping
// the engine through simulated time rather than waiting. The jobs sit on one hand-built main
// object, either added directly or through the ScheduleTaskManager of the script beside them. Run
// notes the time before it may throw, so failed runs count too.
struct CountingJob : app::BaseScheduler {
  std::vector<double> runs;
  bool fail = false;
  void Run() override {
    runs.push_back(engine::Engine::Get().time());
    if (fail) throw std::runtime_error("job failed");
  }
};

struct IntervalJob : CountingJob {
  // Five minutes: the arguments are days, hours, minutes and seconds.
  void Start() override { ScheduleAtInterval(TimeSpan(0, 0, 5, 0)); }
};

class SchedulersTest : public app_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Set before any job exists, so every tracked failure lands in the list.
    telemetry::TelemetryClient::SetExceptionSink(
        [this](const std::string&, const std::string& message) { tracked.push_back(message); });
    holder = engine::SceneObject::Create("Main");
    mainScript = holder->AddComponent<app::MainScript>(services);
  }
  // Steps whole seconds at 10 frames per second.
  void Seconds(double s) {
    // Adding 0.5 rounds to the nearest frame, so a product just below a whole number loses none:
    // 2.9 s gives 29 steps.
    for (int i = 0; i < static_cast<int>(s * 10 + 0.5); ++i) engine->Step(0.1f);
  }
  engine::SceneObject* holder = nullptr;
  app::MainScript* mainScript = nullptr;
  std::vector<std::string> tracked;
};

TEST_F(SchedulersTest, IntervalRunsAtOnceThenEveryPeriod) {
  auto* job = holder->AddComponent<IntervalJob>();
  Seconds(0.1);
  ASSERT_EQ(job->runs.size(), 1u);
  Seconds(15 * 60 + 1);
  // Runs at about 0, 300, 600 and 900 s fit into the 901 s stepped.
  ASSERT_EQ(job->runs.size(), 4u);
  // Measured from the first run, not the previous one, so a drift that adds up would show; 0.2 s
  // is two frames.
  for (size_t i = 1; i < job->runs.size(); ++i) EXPECT_NEAR(job->runs[i] - job->runs[0], 300.0 * i, 0.2);
  EXPECT_TRUE(job->IsInvoking());
  job->StopScheduling();
  EXPECT_FALSE(job->IsInvoking());
  Seconds(600);
  EXPECT_EQ(job->runs.size(), 4u);
}

TEST_F(SchedulersTest, OnceRunsAfterItsDelayOnly) {
  auto* job = holder->AddComponent<CountingJob>();
  job->ScheduleOnce(TimeSpan::FromSeconds(3));
  EXPECT_TRUE(job->IsInvoking());
  Seconds(2.9);
  EXPECT_TRUE(job->runs.empty());
  // Brings the total to 3.1 s, one frame past the delay, as 2.9 s was one before it.
  Seconds(0.2);
  EXPECT_EQ(job->runs.size(), 1u);
  EXPECT_FALSE(job->IsInvoking());
  Seconds(10);
  EXPECT_EQ(job->runs.size(), 1u);
}

TEST_F(SchedulersTest, AFailingJobIsLoggedAndTrackedEachTimeAndKeepsItsSchedule) {
  auto* job = holder->AddComponent<CountingJob>();
  job->fail = true;
  engine::Log::Capture log;
  job->ScheduleAtInterval(TimeSpan::FromSeconds(10));
  Seconds(25);
  // Runs at about 0, 10 and 20 s: a throw neither cancels nor delays the next.
  EXPECT_EQ(job->runs.size(), 3u);
  int jobErrors = 0;
  // Counts only errors carrying the job's message, so other log lines do not matter.
  for (const auto& line : log.lines())
    if (line.level == engine::Log::Level::Error && line.text.find("job failed") != std::string::npos) ++jobErrors;
  EXPECT_EQ(jobErrors, 3);
  EXPECT_EQ(tracked, std::vector<std::string>(3, "job failed"));
  EXPECT_TRUE(job->IsInvoking());
}

TEST_F(SchedulersTest, ManagerRegistersReplacesAndDestroys) {
  app::ScheduleTaskManager& manager = mainScript->ScheduleTaskManager;
  // Nothing to destroy: nothing happens.
  manager.DestroyScheduler<IntervalJob>();

  engine::Handle<IntervalJob> first = manager.RegisterScheduler<IntervalJob>();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->sceneObject(), holder);
  Seconds(100);
  ASSERT_EQ(first->runs.size(), 1u);

  // A replacement starts its cycle again: a run at once, the next one 5 minutes later.
  engine::Handle<IntervalJob> second = manager.RegisterOrReplaceScheduler<IntervalJob>();
  Seconds(0.2);
  EXPECT_FALSE(first);
  ASSERT_TRUE(second);
  ASSERT_EQ(second->runs.size(), 1u);
  // The first job, 100 s into its cycle, would have been due after 200 s, so no run here shows
  // that its timing was not carried over.
  Seconds(250);
  EXPECT_EQ(second->runs.size(), 1u);
  Seconds(60);
  EXPECT_EQ(second->runs.size(), 2u);

  manager.DestroyScheduler<IntervalJob>();
  // The schedule stops at once, while the component itself is gone only after the next frame.
  EXPECT_FALSE(second->IsInvoking());
  Seconds(0.1);
  EXPECT_FALSE(second);
  EXPECT_EQ(holder->GetComponent<IntervalJob>(), nullptr);
}

}  // namespace
