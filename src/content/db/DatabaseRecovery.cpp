/*
 * Checks a database file for damage and, when it is damaged, reads out what it still can and moves
 * the file aside, leaving its path free for a new one. RecoverIfDamaged runs the stages in order:
 * Damage gives the reason, Salvage fills the result through a connection of its own, and only then
 * is the file renamed. IsPaddedBySignature stands apart from that path: it inspects a stored media
 * file, not a database.
 */
#include "content/db/DatabaseRecovery.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <string_view>
#include <system_error>

#include "content/db/SQLiteConnection.h"
#include "engine/core/Clock.h"

namespace content {

namespace fs = std::filesystem;

namespace {

// SQLite's extended result codes carry the primary code in their low byte, so the mask catches the
// variants too: 267 & 0xff is 11, SQLITE_CORRUPT.
bool IsDamageCode(int code) {
  switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
    case SQLITE_FORMAT:
      return true;
    default:
      return false;
  }
}

// Read-only salvage: every failure here only means less was saved.
void Salvage(const fs::path& file, bool telemetry, DatabaseRecovery& out) {
  try {
    SQLiteConnection conn(file, {1000, false});
    if (telemetry) {
      std::int64_t rows = 0;
      for (const char* table : {"TelemetryElement", "RealTimeTelemetryElement", "LMSReportingElement"})
        rows += conn.ScalarInt(std::string("SELECT COUNT() FROM ") + table).value_or(0);
      // Assigned only after all three counts succeeded. If one table cannot be read the total
      // stays unset, so a partial sum is never given as the number lost.
      out.lostTelemetryRows = rows;
      return;
    }
    struct Row {
      std::string ExperienceId;
      std::int64_t MediaFileStorageStatus = 0;
      std::int64_t ThumbnailFileStorageStatus = 0;
      static const TableMapping<Row>& Mapping() {
        static const auto m = MakeTableMapping<Row>("ExperienceMetadata", Column("ExperienceId", &Row::ExperienceId),
                                                    Column("MediaFileStorageStatus", &Row::MediaFileStorageStatus),
                                                    Column("ThumbnailFileStorageStatus", &Row::ThumbnailFileStorageStatus));
        return m;
      }
    };
    for (const auto& r : conn.Query<Row>(
             "SELECT ExperienceId, MediaFileStorageStatus, ThumbnailFileStorageStatus FROM ExperienceMetadata"))
      out.statuses[r.ExperienceId] = {static_cast<ObfuscationHelper::ObfuscationStatus>(r.MediaFileStorageStatus),
                                      static_cast<ObfuscationHelper::ObfuscationStatus>(r.ThumbnailFileStorageStatus)};
  } catch (const std::exception&) {
    // With the map empty, the catalogue rebuild looks at the stored files themselves instead.
    if (!telemetry) out.statuses.clear();  // a partial read is not trusted: the statuses stay default
  }
}

std::string UtcStamp() {
  std::time_t t = std::chrono::system_clock::to_time_t(engine::Clock::UtcNow());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// The first bytes of the media formats the player stores.
bool HasMediaSignature(const unsigned char* b, size_t n) {
  // The length test comes first, so a short file is never compared beyond the bytes actually read.
  auto at = [&](size_t offset, std::string_view sig) {
    return n >= offset + sig.size() && std::equal(sig.begin(), sig.end(), reinterpret_cast<const char*>(b) + offset);
  };
  return at(0, "\xFF\xD8\xFF") || at(0, "\x89PNG") || at(0, "GIF8") || at(4, "ftyp") || at(0, "ID3") || at(0, "RIFF") ||
         at(0, "OggS") || at(0, "glTF") || at(0, "\x1A\x45\xDF\xA3") || at(0, "fLaC");
}

}  // namespace

// Reads 144 bytes, enough for a signature behind the pad: the furthest one, "ftyp", then ends at
// 128 + 4 + 4 = 136. A missing or empty file reads 0 bytes and gives none.
std::optional<bool> DatabaseRecovery::IsPaddedBySignature(const fs::path& file) {
  constexpr size_t kPad = 128;
  unsigned char head[kPad + 16] = {};
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const size_t n = static_cast<size_t>(in.gcount());
  if (HasMediaSignature(head, n)) return false;
  if (n > kPad && HasMediaSignature(head + kPad, n - kPad)) return true;
  return std::nullopt;
}

std::optional<std::string> DatabaseRecovery::Damage(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) return std::nullopt;
  try {
    SQLiteConnection conn(file);
    // A sound database answers with the single text "ok"; anything else is a description of a
    // problem and becomes part of the reason.
    auto verdict = conn.ScalarText("PRAGMA quick_check");
    if (!verdict || *verdict != "ok") return "quick_check: " + verdict.value_or("no answer");
    return std::nullopt;
  } catch (const SQLiteException& e) {
    if (IsDamageCode(e.code())) return std::string(e.what());
    throw;
  }
}

std::optional<DatabaseRecovery> DatabaseRecovery::RecoverIfDamaged(const fs::path& file, bool telemetry) {
  auto damage = Damage(file);
  if (!damage) return std::nullopt;
  DatabaseRecovery out;
  out.file = file;
  out.reason = *damage;
  Salvage(file, telemetry, out);

  const std::string stamp = UtcStamp();
  fs::path target = file.string() + ".bad-" + stamp;
  // The stamp counts whole seconds, so a second recovery within the same second finds the name
  // taken and gets "-1", then "-2", appended.
  for (int n = 1; fs::exists(target); ++n) target = file.string() + ".bad-" + stamp + "-" + std::to_string(n);
  fs::rename(file, target);  // throws: a file that cannot be moved aside is not replaced either
  out.movedTo = target;
  std::error_code ec;
  const fs::path wal = file.string() + "-wal";
  // SQLite pairs a -wal with its database by name. Left here, the old log would sit beside the
  // recreated file; renamed to match, it stays with the database it belongs to. The -shm is only
  // an index over the log and can be dropped.
  if (fs::exists(wal, ec)) fs::rename(wal, target.string() + "-wal", ec);
  fs::remove(file.string() + "-shm", ec);
  return out;
}

}  // namespace content
