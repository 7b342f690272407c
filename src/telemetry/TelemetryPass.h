#pragma once
// What one send pass of a telemetry table did, the limits of a table's store, and the table
// where rows that can never be sent are kept for diagnosis.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace content {
class SQLiteConnection;
}

namespace telemetry {

// What one pass did (tests and the log).
struct TelemetryPassResult {
  bool skipped = false;  // another pass of the table was running
  bool failed = false;   // a step failed: the pass ended early
  int steps = 0;
  int sent = 0;
  int setAside = 0;
  std::int64_t dropped = 0;  // rows dropped by the store limits
};

// The store limits: past them the oldest rows are dropped (and counted in a report). A row's age
// is measured from the time stored with it (when its item was tracked).
struct TelemetryStoreLimits {
  std::int64_t MaxStoredRows = 20000;                                // <= 0: no row limit
  std::chrono::milliseconds MaxRowAge{std::chrono::hours(24 * 30)};  // <= 0: no age limit
};

inline constexpr const char* SetAsideTableName = "TelemetrySetAside";

// The set-aside table (created by the telemetry database's upgrade). Any thread.
namespace TelemetrySetAside {

struct Row {
  std::int64_t id = -1;  // the row's id in its table; -1 for a row never stored
  std::string serializedEvent;
};

// Copies the rows into the set-aside table and deletes them from their table, in one
// transaction; keeps the newest 1000 set-aside rows.
void Move(content::SQLiteConnection& conn, const std::string& table, const std::vector<Row>& rows);
std::int64_t Count(content::SQLiteConnection& conn, const std::string& table);

}  // namespace TelemetrySetAside

}  // namespace telemetry
