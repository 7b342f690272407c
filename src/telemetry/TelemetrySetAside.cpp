/*
 * Moves rows out of a telemetry table into a bounded side table, and counts them by source table.
 */
#include "content/db/SQLiteConnection.h"
#include "telemetry/TelemetryPass.h"
#include "telemetry/TelemetryStore.h"

namespace telemetry {

void TelemetrySetAside::Move(content::SQLiteConnection& conn, const std::string& table, const std::vector<Row>& rows) {
  // Taken once, so that rows set aside together carry the same time.
  const std::int64_t now = TelemetryStore::NowUnixMilliseconds();
  conn.RunInTransaction([&] {
    for (const auto& r : rows) {
      conn.Execute(std::string("INSERT INTO ") + SetAsideTableName +
                       " (TableName, RowId, SerializedEvent, SetAsideAt) VALUES (?, ?, ?, ?)",
                   {table, r.id, r.serializedEvent, now});
      if (r.id >= 0) conn.Execute("DELETE FROM \"" + table + "\" WHERE Id = ?", {r.id});
    }
    // SQLite needs a LIMIT before OFFSET, and -1 means no limit: with 1003 rows the three lowest
    // ids go. The cap covers all source tables together.
    conn.Execute(std::string("DELETE FROM ") + SetAsideTableName + " WHERE Id IN (SELECT Id FROM " + SetAsideTableName +
                 " ORDER BY Id DESC LIMIT -1 OFFSET 1000)");
  });
}

std::int64_t TelemetrySetAside::Count(content::SQLiteConnection& conn, const std::string& table) {
  return conn.ScalarInt(std::string("SELECT COUNT(*) FROM ") + SetAsideTableName + " WHERE TableName = ?", {table})
      .value_or(0);
}

}  // namespace telemetry
