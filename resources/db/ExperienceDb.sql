-- The experience catalogue as first installed. The schema upgrades at start add
-- DbInfo and the columns MediaFileStorageStatus, ThumbnailFileStorageStatus,
-- UsedByUser and UsedByDevice. Dates are 100-nanosecond ticks (integers, so they
-- sort chronologically); flags are 0 or 1.
CREATE TABLE "ExperienceMetadata" (
  "ExperienceId" TEXT NOT NULL PRIMARY KEY,
  "CreatedDateTime" INTEGER NOT NULL DEFAULT 0,
  "ChangedDateTime" INTEGER NOT NULL DEFAULT 0,
  "ThumbnailPath" TEXT,
  "GroupName" TEXT,
  "ProgramName" TEXT,
  "Title" TEXT,
  "Description" TEXT,
  "IsPublic" INTEGER NOT NULL DEFAULT 0,
  "IsDraft" INTEGER NOT NULL DEFAULT 0,
  "IsSample" INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE "ExperienceLanguage" (
  "ExperienceId" TEXT NOT NULL,
  "Lang" TEXT NOT NULL DEFAULT '',
  "IsDefault" INTEGER NOT NULL DEFAULT 0,
  "IsLastLaunched" INTEGER NOT NULL DEFAULT 0,
  "IsLocal" INTEGER NOT NULL DEFAULT 0,
  "LocalSize" INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY ("ExperienceId", "Lang")
);
