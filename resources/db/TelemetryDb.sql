-- The store of unsent telemetry as first installed: one table per sink. Ids rise
-- with every insert and are never reused, so the oldest row has the smallest id.
-- The schema upgrade at start adds DbInfo.
CREATE TABLE "TelemetryElement" (
  "Id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "SerializedEvent" TEXT
);
CREATE TABLE "RealTimeTelemetryElement" (
  "Id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "SerializedEvent" TEXT
);
CREATE TABLE "LMSReportingElement" (
  "Id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "SerializedEvent" TEXT
);
