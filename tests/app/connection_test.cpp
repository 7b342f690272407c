// The connection-state channel, its overlapping checks, and the canvas's recovery after an
// offline spell.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/AppFixture.h"
#include "app/GUICanvas.h"
#include "app/NetworkIconScript.h"
#include "identity/PushDeviceInformationScheduler.h"
#include "identity/net/ConnectionStateMessageBus.h"
#include "support/TestEngine.h"

namespace {

using app::ConnectionStateMessageBus;

// A probe whose answers the test gives, one pending request at a time.
struct ScriptedProbe {
  // Answered requests stay in the list, so index n is the nth probe started since it was last
  // cleared.
  std::vector<engine::TaskCompletionSource<bool>> pending;
  ConnectionStateMessageBus::Probe Get() {
    // The returned function points back to this object, which must therefore outlive whatever
    // calls it.
    return [this] {
      pending.emplace_back();
      return pending.back().GetTask();
    };
  }
};

// Records the channel's three events as words in one list, so a test can compare their exact order
// as well as their number.
class ConnectionBusTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    bus = ConnectionStateMessageBus::Create(probe.Get());
    subs.emplace_back(bus->OnConnectionCheck.Subscribe([this] { events.push_back("check"); }));
    subs.emplace_back(bus->OnConnectionUp.Subscribe([this] { events.push_back("up"); }));
    subs.emplace_back(bus->OnConnectionDown.Subscribe([this] { events.push_back("down"); }));
  }
  // Declared before the bus so that it is destroyed after it, since the bus calls into it.
  ScriptedProbe probe;
  std::shared_ptr<ConnectionStateMessageBus> bus;
  std::vector<engine::ScopedSubscription> subs;
  std::vector<std::string> events;
};

// A result is raised for each check, even when the state stays the same: two reachable answers in
// a row give "up" twice.
TEST_F(ConnectionBusTest, EveryCheckRaisesItsCheckAndItsResult) {
  EXPECT_FALSE(bus->IsConnectionUp());
  bus->RequireConnectionStateUpdate();
  // The check is announced inside the call itself, and no result follows until the probe answers.
  EXPECT_EQ(events, std::vector<std::string>{"check"});
  probe.pending[0].TrySetResult(true);
  // The answer takes effect within TrySetResult, so no frame has to pass before the state is read.
  EXPECT_TRUE(bus->IsConnectionUp());
  bus->RequireConnectionStateUpdate();
  probe.pending[1].TrySetResult(true);
  bus->RequireConnectionStateUpdate();
  probe.pending[2].TrySetResult(false);
  EXPECT_FALSE(bus->IsConnectionUp());
  EXPECT_EQ(events, (std::vector<std::string>{"check", "up", "check", "up", "check", "down"}));
}

TEST_F(ConnectionBusTest, AFailingProbeCountsAsUnreachable) {
  // Starts from up, so that the failed probe has a state to change.
  bus->ConnectionIsUp();
  bus->RequireConnectionStateUpdate();
  probe.pending[0].TrySetException(std::make_exception_ptr(std::runtime_error("no route to host")));
  EXPECT_FALSE(bus->IsConnectionUp());
  EXPECT_EQ(events.back(), "down");
}

TEST_F(ConnectionBusTest, TheMostRecentlyStartedCheckDecides) {
  struct Case {
    const char* name;
    bool olderAnswer, newerAnswer;
    bool olderFinishesFirst;
  } cases[] = {
      {"stale down arrives last", false, true, false},
      {"stale up arrives first", true, false, true},
      {"stale up arrives last", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bus lives on through all the cases, but the lists are emptied so that indices 0 and 1
    // are this round's checks.
    probe.pending.clear();
    events.clear();
    bus->RequireConnectionStateUpdate();
    bus->RequireConnectionStateUpdate();
    // Both references are taken after the second request, because adding to the vector can move
    // its elements.
    auto& older = probe.pending[0];
    auto& newer = probe.pending[1];
    if (c.olderFinishesFirst) {
      older.TrySetResult(c.olderAnswer);
      newer.TrySetResult(c.newerAnswer);
    } else {
      newer.TrySetResult(c.newerAnswer);
      older.TrySetResult(c.olderAnswer);
    }
    // In "stale down arrives last" the newer check sets up, and the older down is then dropped. In
    // "stale up arrives first" the older answer is dropped even though the newer one is still
    // pending.
    EXPECT_EQ(bus->IsConnectionUp(), c.newerAnswer);
    // One result event, the newer check's.
    EXPECT_EQ(events, (std::vector<std::string>{"check", "check", c.newerAnswer ? "up" : "down"}));
  }
}

// A direct report counts as newer than the running probe, whose later "reachable" changes neither
// the state nor the events.
TEST_F(ConnectionBusTest, ADirectReportOverridesAProbeStillUnderWay) {
  bus->RequireConnectionStateUpdate();
  bus->ConnectionIsDown();
  probe.pending[0].TrySetResult(true);
  EXPECT_FALSE(bus->IsConnectionUp());
  EXPECT_EQ(events, (std::vector<std::string>{"check", "down"}));
}

TEST_F(ConnectionBusTest, AProbeOutlivingItsListenersIsHarmless) {
  bus->RequireConnectionStateUpdate();
  subs.clear();
  std::weak_ptr<ConnectionStateMessageBus> weak = bus;
  bus.reset();
  // The check keeps the channel until its answer.
  ASSERT_FALSE(weak.expired());
  // The answer ends the check, which held the last reference, so the channel is freed here.
  probe.pending[0].TrySetResult(true);
  EXPECT_TRUE(weak.expired());
}

class OfflineRecoveryTest : public app_test::AppFixture {
 protected:
  // The push job stands for the device jobs: its presence shows that they were restarted.
  bool HasPushJob() { return scene.main->GetComponent<identity::PushDeviceInformationScheduler>() != nullptr; }
};

TEST_F(OfflineRecoveryTest, OnlyTheFirstUpAfterADownRestartsTheDeviceJobs) {
  Launch(true);
  Step(2);
  // Without a registered device the push job removes itself at its first run.
  EXPECT_FALSE(HasPushJob());
  auto* canvas = scene.guiCanvas->GetComponent<app::GUICanvas>();
  EXPECT_EQ(canvas->wasOffline, false);

  // An up at the start of the run, or after another up, restarts nothing.
  scene.connection->ConnectionIsUp();
  EXPECT_FALSE(HasPushJob());

  scene.connection->ConnectionIsDown();
  EXPECT_EQ(canvas->wasOffline, true);
  scene.connection->ConnectionIsUp();
  // Read before any frame passes, because the restarted job removes itself again once it runs.
  EXPECT_TRUE(HasPushJob());
  EXPECT_EQ(canvas->wasOffline, false);
  Step(2);
  EXPECT_FALSE(HasPushJob());
  // The first up cleared the flag, so this second one finds nothing to recover from.
  scene.connection->ConnectionIsUp();
  EXPECT_FALSE(HasPushJob());
}

TEST_F(OfflineRecoveryTest, TheSpinnerShowsOnlyWhileACheckRunsThenOneIconShows) {
  ScriptedProbe scripted;
  // Set before Build, so that the checks made during the launch already wait for the test's
  // answers.
  probe = scripted.Get();
  Build();
  Step(3);
  auto icon = [&](const char* name) {
    // Inactive objects are searched too, since an icon that is not showing must still be found.
    for (auto* script : engine->scene().FindObjectsOfType<app::NetworkIconScript>(true))
      if (script->sceneObject()->name == name) return script;
    // The cast gives both returns the same type, which the lambda needs.
    return static_cast<app::NetworkIconScript*>(nullptr);
  };
  auto* spinner = icon("WifiLoading");
  auto* ok = icon("WifiOk");
  auto* offline = icon("NoWifi");
  ASSERT_TRUE(spinner && ok && offline);
  // The phases build on each other and can't be reordered: each starts from the icons and pending
  // checks the one before left.
  struct Phase {
    const char* name;
    std::function<void()> act;
    bool spinnerShown, okShown, offlineShown;
  } phases[] = {
      // The icons start with the canvas, after the launch's checks began: no spinner yet.
      {"at start", [] {}, false, false, true},
      {"icon click checks", [&] { offline->OnClick(); }, true, false, false},
      {"older checks answer late",
       [&] {
         // Answers all but the newest check. Writing i + 1 < size also keeps an empty list from
         // wrapping around, as size - 1 would.
         for (size_t i = 0; i + 1 < scripted.pending.size(); ++i) scripted.pending[i].TrySetResult(true);
       },
       true, false, false},
      {"unreachable", [&] { scripted.pending.back().TrySetResult(false); }, false, false, true},
      {"click again", [&] { offline->OnClick(); }, true, false, false},
      {"reachable", [&] { scripted.pending.back().TrySetResult(true); }, false, true, false},
  };
  // No frame is stepped between the action and the checks, so the icons must change within the
  // event itself.
  for (const auto& phase : phases) {
    SCOPED_TRACE(phase.name);
    phase.act();
    EXPECT_EQ(spinner->shown(), phase.spinnerShown);
    EXPECT_EQ(ok->shown(), phase.okShown);
    EXPECT_EQ(offline->shown(), phase.offlineShown);
  }
}

}  // namespace
