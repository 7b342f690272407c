// Error reports: the log line, exception telemetry, and the report that reaches the service when
// online and is not attempted offline.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

#include "common/Config.h"
#include "engine/core/Log.h"
#include "engine/core/Task.h"
#include "support/FakeWebService.h"
#include "telemetry/ErrorManager.h"
#include "telemetry/TelemetryClient.h"

namespace {

using namespace std::chrono_literals;
using telemetry::ErrorManager;
using testing_support::FakeWebService;

constexpr const char* kPath = "/api/telemetry/reportError";

class ErrorManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::PlayerSettings::SetEndpoints({prod.base(), dev.base(), "https://shadow.invalid", "https://local.invalid"});
    app::Config::set_settings(app::PlayerSettings::Defaults());
    ErrorManager::SetOnlineCheck([this] { return online.load(); });
    telemetry::TelemetryClient::SetExceptionSink([this](const std::string& type, const std::string& message) {
      std::lock_guard lock(m);
      tracked.push_back(type + ": " + message);
    });
  }
  void TearDown() override {
    ErrorManager::WaitForPendingReports(10s);
    ErrorManager::Reset();
    telemetry::TelemetryClient::Reset();
    app::Config::Reset();
    app::PlayerSettings::ResetEndpoints();
  }
  nlohmann::json OnlyReport(FakeWebService& web) {
    EXPECT_TRUE(web.WaitForRequests(kPath, 1, 10s));
    auto got = web.RequestsTo(kPath);
    EXPECT_EQ(got.size(), 1u);
    if (got.empty()) return {};
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].Header("Content-Type"), "application/json");
    return nlohmann::json::parse(got[0].body);
  }
  std::vector<std::string> Tracked() {
    std::lock_guard lock(m);
    return tracked;
  }

  FakeWebService prod, dev;
  std::atomic<bool> online{true};
  std::mutex m;
  std::vector<std::string> tracked;
};

TEST_F(ErrorManagerTest, AnExceptionIsLoggedTrackedAndReportedWhenOnline) {
  engine::Log::Capture log;
  ErrorManager::Report(std::runtime_error("disk full"), std::string("Could not send xAPI event"));
  const std::string message = "[UnityPlayer] **User just got an error**\ndisk full - Could not send xAPI event";
  EXPECT_TRUE(log.Contains(message + " - std::runtime_error"));
  EXPECT_EQ(Tracked(), std::vector<std::string>{"std::runtime_error: disk full"});

  auto report = OnlyReport(prod);
  EXPECT_EQ(report["User"], "Anonymous");
  EXPECT_EQ(report["Message"], message);
  EXPECT_TRUE(report["ExperienceId"].is_null());
  EXPECT_TRUE(report["ExperienceName"].is_null());
  EXPECT_TRUE(report["Workspace"].is_null());
  EXPECT_EQ(report["StackTrace"], "std::runtime_error");
  EXPECT_EQ(report["AppVersion"], app::Config::version);
  EXPECT_EQ(report["OS"], app::Config::OS);
  EXPECT_TRUE(report["Device"].is_string());
  std::vector<std::string> names;
  for (auto it = report.begin(); it != report.end(); ++it) names.push_back(it.key());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"AppVersion", "Device", "ExperienceId", "ExperienceName", "Message", "OS",
                                             "StackTrace", "User", "Workspace"}));
  EXPECT_TRUE(dev.Requests().empty());
}

TEST_F(ErrorManagerTest, TheReportNamesTheUserAndTheExperience) {
  ErrorManager::SetContextSource([] {
    return telemetry::ReportContext{.userId = "user-42", .experienceId = "exp-1", .experienceName = "Fire drill",
                                    .workspace = "ws-9"};
  });
  ErrorManager::Report("Checker validation failed on : exp-1 - duplicate", std::nullopt);
  auto report = OnlyReport(prod);
  EXPECT_EQ(report["User"], "user-42");
  EXPECT_EQ(report["ExperienceId"], "exp-1");
  EXPECT_EQ(report["ExperienceName"], "Fire drill");
  EXPECT_EQ(report["Workspace"], "ws-9");
  EXPECT_EQ(report["Message"], "Checker validation failed on : exp-1 - duplicate");
  EXPECT_TRUE(report["StackTrace"].is_null());
}

TEST_F(ErrorManagerTest, ExceptionMessagesAddTheExplanationOnlyWhenGiven) {
  std::logic_error e("bad state");
  EXPECT_EQ(ErrorManager::ExceptionMessage(e, std::nullopt), "[UnityPlayer] **User just got an error**\nbad state");
  EXPECT_EQ(ErrorManager::ExceptionMessage(e, std::string("Could not store event in Insights table!")),
            "[UnityPlayer] **User just got an error**\nbad state - Could not store event in Insights table!");
}

TEST_F(ErrorManagerTest, AnyHostButProductionReportsToDevelopment) {
  for (const std::string& host : {dev.base(), std::string("https://192.168.1.4:8080/")}) {
    SCOPED_TRACE(host);
    dev.ClearRequests();
    app::Config::UpdateSettings([&](app::PlayerSettings& s) { s.set_Host(host); });
    ErrorManager::Report("from " + host, std::nullopt);
    EXPECT_EQ(OnlyReport(dev)["Message"], "from " + host);
  }
  EXPECT_TRUE(prod.Requests().empty());
}

TEST_F(ErrorManagerTest, OfflineNothingIsSentButTheLogAndTelemetryRemain) {
  engine::Log::Capture log;
  online = false;
  ErrorManager::Report(std::runtime_error("offline failure"));
  ASSERT_TRUE(ErrorManager::WaitForPendingReports(10s));  // the status is read when the post would start
  // The offline mode counts as offline too, whatever the last probe said.
  online = true;
  app::Config::UpdateSettings([](app::PlayerSettings& s) { s.OfflineMode = true; });
  ErrorManager::Report("offline mode failure", std::nullopt);
  ASSERT_TRUE(ErrorManager::WaitForPendingReports(10s));
  // Before the application installs its online check nothing is sent either.
  ErrorManager::Reset();
  app::Config::UpdateSettings([](app::PlayerSettings& s) { s.OfflineMode = false; });
  ErrorManager::Report("early failure", std::nullopt);
  ASSERT_TRUE(ErrorManager::WaitForPendingReports(10s));
  EXPECT_TRUE(prod.Requests().empty());
  EXPECT_TRUE(dev.Requests().empty());
  EXPECT_TRUE(log.Contains("offline failure"));
  EXPECT_TRUE(log.Contains("offline mode failure"));
  EXPECT_TRUE(log.Contains("early failure"));
  EXPECT_EQ(Tracked().size(), 1u);
  EXPECT_FALSE(log.Contains("Could not send"));
}

TEST_F(ErrorManagerTest, ReportsNeverCarryQueryStrings) {
  engine::Log::Capture log;
  ErrorManager::Report("Download failed: GET https://cdn.example/a.jpg?sig=SECRET1&se=2030",
                       std::string("at https://user:SECRET2@h.example/x?code=SECRET3"));
  auto report = OnlyReport(prod);
  const std::string all = report.dump();
  for (const char* secret : {"SECRET1", "SECRET2", "SECRET3"}) {
    EXPECT_EQ(all.find(secret), std::string::npos) << all;
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
  }
  EXPECT_EQ(report["Message"], "Download failed: GET https://cdn.example/a.jpg");
}

TEST_F(ErrorManagerTest, AFailedPostIsLoggedAndDropped) {
  engine::Log::Capture log;
  prod.SetFault(kPath, {.status = 500});
  ErrorManager::Report("will not arrive", std::nullopt);  // returns at once, never throws
  ASSERT_TRUE(prod.WaitForRequests(kPath, 1, 10s));
  ASSERT_TRUE(ErrorManager::WaitForPendingReports(10s));
  EXPECT_TRUE(log.Contains("Could not send the error report"));
  EXPECT_TRUE(log.Contains("500"));
  EXPECT_EQ(prod.RequestsTo(kPath).size(), 1u);  // never retried
}

TEST_F(ErrorManagerTest, UncaughtFailuresOfTheEngineAreReportedHere) {
  ErrorManager::InstallAsUnhandledReporter();
  engine::ReportUnhandled(std::make_exception_ptr(std::out_of_range("no such world")), "routine");
  engine::SetUnhandledExceptionReporter({});
  auto report = OnlyReport(prod);
  EXPECT_EQ(report["Message"], "[UnityPlayer] **User just got an error**\nno such world - Unhandled failure in routine");
  EXPECT_EQ(report["StackTrace"], "std::out_of_range");
  // The telemetry store's own failures are reported without exception telemetry.
  ErrorManager::Report(std::runtime_error("insert failed"), std::string("Could not store event in Insights table!"),
                       false);
  EXPECT_EQ(Tracked(), std::vector<std::string>{"std::out_of_range: no such world"});
}

}  // namespace
