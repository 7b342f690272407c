// The hooks the launch installs between downloads, identity and telemetry: media requests carry
// the signed-in user's token, download events become telemetry events on the tables, and
// telemetry items carry who and what device, also when built on a pool thread.
#include <gtest/gtest.h>

#include <thread>

#include "app/SubsystemWiring.h"
#include "common/Config.h"
#include "content/download/DownloadFixture.h"
#include "content/storage/SPrefs.h"
#include "content/storage/SecurePreferenceStore.h"
#include "devices/DeviceSettings.h"
#include "engine/core/MainThread.h"
#include "identity/DeviceMetadata.h"
#include "identity/Identity.h"
#include "identity/IdentityEvents.h"
#include "telemetry/TelemetryClient.h"
#include "telemetry/TelemetryStore.h"
#include "telemetry/TelemetryTables.h"

namespace {

using content::ExperienceDownloadStatus;
using download_test::Experience;
using testing_support::FakeWebService;
using namespace std::chrono_literals;

const char* kMediaPath = "/api/DownloadResource/GetResourceFromAzure";

// The id stays at the fixture's default, so a test that downloads a second experience must rename
// it, as the tests below do with exp2. Otherwise the second run would meet the files of the first.
Experience Small() {
  Experience e;
  e.media = {
      {"Pic360", "sky", FakeWebService::MakeContent(30000, 1)},
      {"Pic2D", "panel", FakeWebService::MakeContent(10000, 2)},
      {"Sound", "voice", FakeWebService::MakeContent(10000, 3)},
  };
  return e;
}

// The real wiring is installed over a fake web service and a recording sink, so a test acts at one
// end, by a sign-in or a download, and checks what comes out at the other. The signed-in user
// lives in this fixture, and the shell view reads it at each call. A change of user therefore
// takes two steps: set the member, then raise the identity event.
class SubsystemWiringTest : public download_test::DownloadFixture {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    // Telemetry counts as online here, so items go on to the sink set on the next line.
    telemetry::TelemetryStore::SetOnlineCheck([] { return true; });
    db->AppInsightsTable().SetSink(ai);
    identity::IdentityEvents::SetShellView({[this] { return user; }, [] { return true; }, {}, {}});
    wiring = std::make_unique<app::SubsystemWiring>();
    // The player component, holding no document (downloads run from the menu).
    telemetry::InsightsManager::SetPlayerSource([] { return std::optional<telemetry::InsightsPlayerContext>(telemetry::InsightsPlayerContext{}); });
  }
  // The wiring goes first, so its hooks are gone before the state behind them is reset. The
  // table's pending work must end before the store and client are reset. The identity reset has to
  // happen while the fixture lives, because the shell view's function holds a pointer to it.
  void TearDown() override {
    wiring.reset();
    db->AppInsightsTable().WaitForPendingWork(20s);
    identity::IdentityEvents::Reset();
    telemetry::TelemetryStore::ResetOnlineCheck();
    telemetry::TelemetryClient::Reset();
    DownloadFixture::TearDown();
  }
  void SignIn(const std::string& id, const std::string& token) {
    identity::Token t;
    t.user_id = id;
    t.access_token = token;
    t.user_parent_organization_id = "org-7";
    // The member is set before the event is raised, so a listener that asks the shell view already
    // gets the new user.
    user = identity::UserIdentity::FromToken(t);
    identity::IdentityEvents::UserChanged().Invoke(user);
  }
  // The download events the Application Insights sink was given, by name.
  std::vector<nlohmann::json> SentDownloadEvents() {
    // The order matters: events sent from a pool thread wait for the main thread's turn, and only
    // after that turn has the table work to finish. Reading the sink earlier could miss them.
    engine::MainThread::RunPending();
    EXPECT_TRUE(db->AppInsightsTable().WaitForPendingWork(20s));
    std::vector<nlohmann::json> out;
    for (const auto& text : ai->SentEvents()) {
      // The envelope's event: its name and properties.
      auto item = nlohmann::json::parse(text)["data"]["baseData"];
      // A search from the back limited to position 0 is a prefix test, so other telemetry that a
      // download causes does not disturb the expected lists.
      if (item.value("name", "").rfind("Download_", 0) == 0) out.push_back(item);
    }
    return out;
  }
  static std::vector<std::string> Names(const std::vector<nlohmann::json>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i["name"]);
    return out;
  }

  std::shared_ptr<identity::UserIdentity> user;
  std::shared_ptr<telemetry::RecordingTelemetrySink> ai = std::make_shared<telemetry::RecordingTelemetrySink>();
  // Held by pointer so that a test can drop the wiring midway and look at the state without hooks.
  // TearDown's second reset then does nothing.
  std::unique_ptr<app::SubsystemWiring> wiring;
};

TEST_F(SubsystemWiringTest, MediaRequestsCarryTheSignedInUsersTokenAndNoneWithoutAUser) {
  auto e = Small();
  e.Publish(web);
  SignIn("user-1", "tok-user-1");
  auto d = MakeDownloader(e.id);
  ASSERT_EQ(Run(*d), ExperienceDownloadStatus::Completed);
  auto requests = web.RequestsTo(kMediaPath);
  // The count also keeps the loop below from passing on an empty list.
  ASSERT_EQ(requests.size(), e.media.size());
  for (const auto& r : requests) EXPECT_EQ(r.Header("Authorization"), std::optional<std::string>("Bearer tok-user-1")) << r.target;

  // Signed out: the next download goes without a token.
  user.reset();
  identity::IdentityEvents::UserChanged().Invoke(nullptr);
  auto f = Small();
  f.id = "exp2";
  f.Publish(web);
  // Forgets the first download's requests, which carried a token and would fail the check below.
  web.ClearRequests();
  auto anonymous = MakeDownloader(f.id);
  ASSERT_EQ(Run(*anonymous), ExperienceDownloadStatus::Completed);
  requests = web.RequestsTo(kMediaPath);
  ASSERT_EQ(requests.size(), f.media.size());
  for (const auto& r : requests) EXPECT_FALSE(r.HasHeader("Authorization")) << r.target;
}

TEST_F(SubsystemWiringTest, ADownloadsStartSuccessAndFailureReachTheTelemetrySink) {
  SignIn("user-1", "tok");
  auto e = Small();
  e.Publish(web);
  auto good = MakeDownloader(e.id);
  ASSERT_EQ(Run(*good), ExperienceDownloadStatus::Completed);
  auto sent = SentDownloadEvents();
  ASSERT_EQ(Names(sent), (std::vector<std::string>{"Download_Start", "Download_Success"}));
  for (const auto& item : sent) {
    const auto& p = item["properties"];
    // The operation id ties each event to the one helper that ran this download, so start and
    // success can be matched.
    EXPECT_EQ(p["operationId"], good->Helper().InstanceId);
    EXPECT_EQ(p["groupId"], "ws-1");
    EXPECT_EQ(p["appVersion"], app::Config::version);
    EXPECT_EQ(p["deviceId"], identity::DeviceMetadata::DeviceUniqueId());
    EXPECT_EQ(p["parentOrganizationId"], "org-7");
  }
  // Telemetry properties are text, hence the number is compared as a string.
  EXPECT_EQ(sent[0]["properties"]["expectedMediaCount"], std::to_string(e.media.size()));
  EXPECT_EQ(sent[1]["properties"]["mediaCount"], std::to_string(e.media.size()));

  // The sink keeps all it was given, so the successful download's events must go before the
  // failing one is judged.
  ai->Clear();
  auto f = Small();
  f.id = "exp2";
  f.Publish(web);
  // Four failures of a single file are enough to end the whole download in Error, though the other
  // two media can be served.
  web.FailMedia("voice", 4);
  auto bad = MakeDownloader(f.id);
  ASSERT_EQ(Run(*bad), ExperienceDownloadStatus::Error);
  sent = SentDownloadEvents();
  // The exact order is part of the check, and the indexes below rely on it: 1 is the download's
  // failure, 2 the file's.
  ASSERT_EQ(Names(sent), (std::vector<std::string>{"Download_Start", "Download_Failure", "Download_FileRetryFailure"}));
  const auto& failure = sent[1]["properties"];
  EXPECT_EQ(failure["operationId"], bad->Helper().InstanceId);
  ASSERT_TRUE(bad->Error());
  EXPECT_EQ(failure["errorMessage"], bad->Error()->Message);
  EXPECT_NE(sent[2]["properties"]["filePath"].get<std::string>().find(kMediaPath), std::string::npos);
}

TEST_F(SubsystemWiringTest, EveryDownloadKindKeepsItsNameInTelemetry) {
  using T = content::DownloadEventType;
  // The list is written by hand, so a new event type is covered only once it is added here. Both
  // names are built from the same type and must agree, so neither side can be renamed alone.
  for (auto type : {T::Start, T::Success, T::Failure, T::Cancellation, T::AlreadyDownloaded, T::LaunchingOfflineError,
                    T::NoSpaceLeft, T::IncorrectFileSize, T::FileRetrySuccess, T::FileRetryFailure}) {
    EXPECT_EQ(telemetry::InsightsManager::GetEventName(app::SubsystemWiring::InsightsType(type)),
              std::string("Download_") + content::DownloadEventName(type));
  }
}

TEST_F(SubsystemWiringTest, AnEventFromAPoolThreadIsBuiltOnTheMainThread) {
  content::DownloadEvent event;
  event.type = content::DownloadEventType::IncorrectFileSize;
  event.downloadSessionId = "session-9";
  event.fileId = "f1";
  // The event's field ends in Inkb, while the telemetry property read below ends in InKb.
  event.expectedFileSizeInkb = 12;
  event.fileSizeInKb = 3;
  std::thread worker([&] { content::DownloadEvents::Send(event); });
  worker.join();
  // The worker has already been joined, so the event was sent and is waiting; SentDownloadEvents
  // then gives the main thread its turn.
  EXPECT_TRUE(ai->SentEvents().empty());  // not before the main thread's turn
  auto sent = SentDownloadEvents();
  ASSERT_EQ(Names(sent), std::vector<std::string>{"Download_IncorrectFileSize"});
  EXPECT_EQ(sent[0]["properties"]["operationId"], "session-9");
  EXPECT_EQ(sent[0]["properties"]["expectedFileSizeInKb"], "12");
  EXPECT_EQ(sent[0]["properties"]["fileSizeInKb"], "3");
}

TEST_F(SubsystemWiringTest, ItemsCarryTheDeviceAndTheUserAlsoFromAPoolThread) {
  // Built before any sign-in: the device is known, but the user id must be absent rather than
  // empty.
  auto before = telemetry::InsightsManager::NewEvent("Probe");
  EXPECT_EQ(before.UserId, std::nullopt);
  EXPECT_EQ(before.DeviceId, identity::DeviceMetadata::DeviceUniqueId());
  EXPECT_EQ(telemetry::TelemetryClient::GetProperty(before, "appVersion"), app::Config::version);
  EXPECT_EQ(telemetry::TelemetryClient::GetProperty(before, "deviceModel"), app::Config::DeviceSettings().DeviceModel());
  EXPECT_FALSE(before.DeviceId.empty());
  // The chosen workspace comes from the stored selection.
  identity::SPrefs::SetSelectedWorkspace("ws-9", identity::IdentityType::User);
  auto chosen = telemetry::InsightsManager::BuildUIEvent(telemetry::InsightsManager::UIEventType::GroupChosen, std::nullopt);
  EXPECT_EQ(telemetry::TelemetryClient::GetProperty(chosen, "groupId"), "ws-9");
  content::SecurePreferenceStore::Reset();

  // The user signs in; an exception built on a pool thread before any main-thread event knows it.
  SignIn("user-2", "tok");
  std::optional<std::string> poolUser;
  // The worker writes a local of this test by reference. Joining it before the comparison makes
  // that read free of a race.
  std::thread worker([&] { poolUser = telemetry::InsightsManager::NewExceptionTelemetry(std::runtime_error("x")).UserId; });
  worker.join();
  EXPECT_EQ(poolUser, std::optional<std::string>("user-2"));
  // Signed out: the pool's items name no user any more.
  user.reset();
  // Here the user leaves through LoggedOut, while the first test raises UserChanged with null;
  // both ways must clear what was remembered.
  identity::IdentityEvents::LoggedOut().Invoke(std::nullopt);
  std::thread after([&] { poolUser = telemetry::InsightsManager::NewExceptionTelemetry(std::runtime_error("y")).UserId; });
  after.join();
  EXPECT_EQ(poolUser, std::nullopt);

  // Without the wiring the hooks are gone.
  wiring.reset();
  EXPECT_EQ(telemetry::InsightsManager::NewEvent("Probe").DeviceId, "");
  EXPECT_FALSE(content::DownloadManager::InUseIdentity());
}

}  // namespace
