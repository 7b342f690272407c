// The common entry point reports through the error manager once start-up installs it as the sink.
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ErrorReport.h"
#include "telemetry/ErrorManager.h"
#include "telemetry/TelemetryClient.h"

namespace common_test {
namespace {

// Both tests report errors through the common entry point and read back what reached the telemetry
// client. Set-up installs the error manager as the report sink, then an exception sink that
// appends "type: message" to a list. Tests read a copy of that list through Tracked, under the
// mutex the sink also takes. The sink captures this fixture, so teardown resets the client and
// then the manager before the members go.
class ErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    telemetry::ErrorManager::InstallAsReportSink();
    telemetry::TelemetryClient::SetExceptionSink([this](const std::string& type, const std::string& message) {
      std::lock_guard lock(m);
      tracked.push_back(type + ": " + message);
    });
  }
  void TearDown() override {
    telemetry::TelemetryClient::Reset();
    telemetry::ErrorManager::Reset();
  }
  std::vector<std::string> Tracked() {
    std::lock_guard lock(m);
    return tracked;
  }
  std::mutex m;
  std::vector<std::string> tracked;
};

TEST_F(ErrorReportTest, AnExceptionReportedBelowTelemetryBecomesExceptionTelemetry) {
  app::ErrorReport::Report(std::runtime_error("the disk is full"), std::string("while saving"));
  app::ErrorReport::Report(std::make_exception_ptr(std::logic_error("no profile")));
  const auto seen = Tracked();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].find("the disk is full"), std::string::npos) << seen[0];
  EXPECT_NE(seen[1].find("no profile"), std::string::npos) << seen[1];
}

TEST_F(ErrorReportTest, TrackingCanBeLeftOutAndTrackedAlone) {
  // With the last argument false the exception is not tracked, and neither is a plain message, so
  // the list must still be empty when TrackException adds its single entry.
  app::ErrorReport::Report(std::runtime_error("store failed"), std::nullopt, false);
  app::ErrorReport::Report("a plain message");
  EXPECT_TRUE(Tracked().empty());
  app::ErrorReport::TrackException(std::runtime_error("job failed"));
  const auto seen = Tracked();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("job failed"), std::string::npos) << seen[0];
}

}  // namespace
}  // namespace common_test
