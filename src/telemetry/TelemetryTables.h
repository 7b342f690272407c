#pragma once
// The three telemetry tables, one per sink, each on its own connection to the telemetry
// database. Their filters and row builders run on the caller's thread; the sending is the
// installed sink's (see TelemetrySink.h).
//
// Rows: the Application Insights envelope (AppInsights.h), the real-time event
// (RealTimeTelemetry.h) and the xAPI statement with its own context (xApi.h).
#include <functional>
#include <optional>
#include <string>

#include "telemetry/ATelemetryTable.h"
#include "telemetry/xApi.h"

namespace telemetry {

// Application Insights: every item; one request per step.
class AppInsightsTelemetryTable : public ATelemetryTable<TelemetryElement> {
 public:
  using ATelemetryTable::ATelemetryTable;
  std::string TableName() const override { return "TelemetryElement"; }
  bool SendByBatch() const override { return true; }
  bool ShouldTrackEvent(const BaseTelemetry& item) const override;
  std::optional<TelemetryElement> BuildFromEvent(const BaseTelemetry& item) const override;
};

// Real-time: named events of TelemetryClient's FilteredEvent; one request per step.
class RealTimeTelemetryTable : public ATelemetryTable<RealTimeTelemetryElement> {
 public:
  using ATelemetryTable::ATelemetryTable;
  std::string TableName() const override { return "RealTimeTelemetryElement"; }
  bool SendByBatch() const override { return true; }
  bool ShouldTrackEvent(const BaseTelemetry& item) const override;
  std::optional<RealTimeTelemetryElement> BuildFromEvent(const BaseTelemetry& item) const override;
};

// Learning record store: named events of FilteredEventxAPI while the signed-in learner has an
// xAPI context; a pass's step goes as one list of statements per record store.
class LMSReportingTable : public ATelemetryTable<LMSReportingElement> {
 public:
  std::string TableName() const override { return "LMSReportingElement"; }
  bool SendByBatch() const override { return false; }
  bool ShouldTrackEvent(const BaseTelemetry& item) const override;
  std::optional<LMSReportingElement> BuildFromEvent(const BaseTelemetry& item) const override;

  // The signed-in learner's xAPI context, none without a learner or a context; none installed
  // means none. Main thread (rows are built there).
  static void SetxAPIContextSource(std::function<std::optional<xApiContext>()> source);
  static std::optional<xApiContext> CurrentxAPIContext();

 protected:
  // Learners' results are not dropped for their age.
  void AfterPass() override;

 public:
  explicit LMSReportingTable(content::MorvelSqlManager& dbManager);
  // Forgets the record-store credentials no stored or unsent statement needs any more.
  void ForgetUnneededCredentials();
};

}  // namespace telemetry
