/*
 * Binds the three row types to their tables through one shared column layout, and turns items of
 * an older store into rows ready to insert.
 */
#include "telemetry/SQLiteTelemetry.h"

namespace telemetry {

namespace {
// The columns are members of the base type while Row is the derived one, so a column changed here
// changes in all three tables at once.
template <class Row>
content::TableMapping<Row> TelemetryMapping(const char* table) {
  return content::MakeTableMapping<Row>(
      table, content::Column("Id", &SQLiteTelemetry::Id, content::PrimaryKey | content::AutoIncrement),
      content::Column("SerializedEvent", &SQLiteTelemetry::SerializedEvent),
      content::Column("StoredAt", &SQLiteTelemetry::StoredAt));
}
}  // namespace

const content::TableMapping<TelemetryElement>& TelemetryElement::Mapping() {
  // Built on the first call and then shared; C++ makes this initialisation thread-safe, and the
  // returned reference stays valid until the program ends.
  static const auto m = TelemetryMapping<TelemetryElement>("TelemetryElement");
  return m;
}

const content::TableMapping<RealTimeTelemetryElement>& RealTimeTelemetryElement::Mapping() {
  static const auto m = TelemetryMapping<RealTimeTelemetryElement>("RealTimeTelemetryElement");
  return m;
}

const content::TableMapping<LMSReportingElement>& LMSReportingElement::Mapping() {
  static const auto m = TelemetryMapping<LMSReportingElement>("LMSReportingElement");
  return m;
}

TelemetryElement TelemetryElement::FromOld(const nlohmann::ordered_json& envelope) {
  TelemetryElement row;
  row.SerializedEvent = envelope.dump();
  return row;
}

std::optional<RealTimeTelemetryElement> RealTimeTelemetryElement::FromOld(const std::optional<std::string>& json) {
  if (!json) return std::nullopt;
  RealTimeTelemetryElement row;
  row.SerializedEvent = *json;
  return row;
}

}  // namespace telemetry
