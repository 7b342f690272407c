#pragma once
// The stored rows of the three telemetry tables: one serialized item each. Id is given by the
// database on insert and rises with every insert (never reused), so the smallest id is the
// oldest row. StoredAt (Unix milliseconds) dates the row for the store's age cap; rows written by
// older versions have none.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "content/db/SqlMapping.h"

namespace telemetry {

struct SQLiteTelemetry {
  std::optional<std::int64_t> Id;
  std::string SerializedEvent;
  std::optional<std::int64_t> StoredAt;
};

// Application Insights rows.
struct TelemetryElement : SQLiteTelemetry {
  static const content::TableMapping<TelemetryElement>& Mapping();
  // A row of an older store's envelope.
  static TelemetryElement FromOld(const nlohmann::ordered_json& envelope);
};

// Real-time rows.
struct RealTimeTelemetryElement : SQLiteTelemetry {
  static const content::TableMapping<RealTimeTelemetryElement>& Mapping();
  static std::optional<RealTimeTelemetryElement> FromOld(const std::optional<std::string>& json);
};

// Learning-record-store rows.
struct LMSReportingElement : SQLiteTelemetry {
  static const content::TableMapping<LMSReportingElement>& Mapping();
};

}  // namespace telemetry
