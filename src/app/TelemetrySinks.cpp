// The real senders on the telemetry tables of the open databases.
#include "app/SubsystemWiring.h"
#include "content/db/Databases.h"
#include "telemetry/AppInsights.h"
#include "telemetry/RealTimeTelemetry.h"
#include "telemetry/TelemetryTables.h"

namespace app {

namespace {
// A sink installed before (a tool's or a test's) is kept.
template <class Table, class Sink>
void InstallIfUnset(Table& table) {
  if (dynamic_cast<telemetry::UnavailableTelemetrySink*>(table.Sink().get())) table.SetSink(std::make_shared<Sink>());
}
}  // namespace

void SubsystemWiring::InstallSinks() {
  auto db = content::Databases::Current();
  if (!db) return;
  InstallIfUnset<telemetry::AppInsightsTelemetryTable, telemetry::AppInsightsSink>(db->AppInsightsTable());
  InstallIfUnset<telemetry::RealTimeTelemetryTable, telemetry::RealTimeTelemetrySink>(db->RealTimeTable());
  InstallIfUnset<telemetry::LMSReportingTable, telemetry::xApiTelemetrySink>(db->LMSReportingTable());
}

}  // namespace app
