#pragma once
// Recovery of a damaged database at start. A database file that cannot be opened, is not a
// database, or fails "PRAGMA quick_check" is moved aside as "<name>.bad-<UTC time>" (its -wal
// beside it as "<name>.bad-<UTC time>-wal"), kept for the error report, and the manager then
// recreates the file from its initial image. What the damaged file still let us read is kept:
// the count of unsent telemetry rows (to say what was lost) and the padding statuses of the
// catalogue (without them padded media would be read with their head).
//
// Busy, locked, full or failing disks are not damage: those errors raise as before and the file
// is left alone.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "content/storage/ObfuscationStatus.h"

namespace content {

struct DatabaseRecovery {
  std::filesystem::path file;
  std::filesystem::path movedTo;
  std::string reason;
  // Telemetry: the unsent rows the damaged file still counted (all of them are lost); none when
  // not even that could be read.
  std::optional<std::int64_t> lostTelemetryRows;
  // Catalogue: experience id -> (media status, home picture status), as far as still readable.
  std::map<std::string, std::pair<ObfuscationHelper::ObfuscationStatus, ObfuscationHelper::ObfuscationStatus>> statuses;

  // Why the file is damaged; none for a sound or missing file. Throws SQLiteException for other
  // failures (busy, full disk, I/O).
  static std::optional<std::string> Damage(const std::filesystem::path& file);
  // Whether a stored media file is padded, told by where its format's signature sits (at 0:
  // plain; at the pad's end: padded); none when the file shows no known signature.
  static std::optional<bool> IsPaddedBySignature(const std::filesystem::path& file);
  // Checks the file and, when damaged, salvages what it can and moves it aside.
  static std::optional<DatabaseRecovery> RecoverIfDamaged(const std::filesystem::path& file, bool telemetry);
};

}  // namespace content
