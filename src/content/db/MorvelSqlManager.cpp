#include "content/db/MorvelSqlManager.h"

#include <charconv>
#include <system_error>
#include <utility>

#include "content/storage/AtomicFile.h"

namespace content {

namespace fs = std::filesystem;

MorvelSqlManager::MorvelSqlManager(fs::path initialImage, fs::path workingFile, SQLiteConnection::Options options)
    : initialImage_(std::move(initialImage)), workingFile_(std::move(workingFile)), options_(options) {}

bool MorvelSqlManager::CreateFromImage(const fs::path& initialImage, const fs::path& workingFile) {
  if (fs::exists(workingFile)) return false;
  if (!fs::is_regular_file(initialImage))
    throw SQLiteException(SQLITE_CANTOPEN, "Initial database image not found: " + initialImage.string());
  auto bytes = AtomicFile::ReadAllBytes(initialImage);
  if (!workingFile.parent_path().empty()) fs::create_directories(workingFile.parent_path());
  // A journal left beside a vanished database belongs to another file: never replay it on the image.
  std::error_code ec;
  fs::remove(fs::path(workingFile.string() + "-wal"), ec);
  fs::remove(fs::path(workingFile.string() + "-shm"), ec);
  return AtomicFile::CreateNew(workingFile, bytes);
}

void MorvelSqlManager::Open(bool force) {
  if (!force && IsOpen()) return;
  // The connection is made outside the manager's lock and published under it: its constructor
  // takes the connection's own lock, which must never be taken while this one is held.
  CreateFromImage(initialImage_, workingFile_);
  auto fresh = std::make_shared<SQLiteConnection>(workingFile_, options_);
  std::shared_ptr<SQLiteConnection> previous;
  {
    std::lock_guard lock(openMutex_);
    if (conn_ && !force) return;  // another thread published one meanwhile; ours closes unused
    previous = std::exchange(conn_, std::move(fresh));
  }
  // previous (and an unused fresh one) close here, outside the lock.
}

bool MorvelSqlManager::IsOpen() const {
  std::lock_guard lock(openMutex_);
  return conn_ != nullptr;
}

std::shared_ptr<SQLiteConnection> MorvelSqlManager::Connection() {
  for (;;) {
    {
      std::lock_guard lock(openMutex_);
      if (conn_) return conn_;
    }
    Open(false);
  }
}

int MorvelSqlManager::MorvelDbVersion() {
  try {
    auto text = Connection()->ScalarText("SELECT Value FROM DbInfo WHERE Type = ?", {std::string("version")});
    if (!text) return 0;
    int v = 0;
    auto [p, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    if (ec != std::errc() || p != text->data() + text->size()) return 0;
    return v;
  } catch (const std::exception&) {
    return 0;
  }
}

void MorvelSqlManager::set_MorvelDbVersion(int version) { SetVersion(*Connection(), version); }

void MorvelSqlManager::SetVersion(SQLiteConnection& conn, int version) {
  int changed =
      conn.Execute("UPDATE DbInfo SET Value = ? WHERE Type = ?", {std::to_string(version), std::string("version")});
  // Without its row the version would silently stay behind and the same upgrade would run again.
  if (changed != 1) throw SQLiteException(SQLITE_NOTFOUND, "The database holds no version row");
}

}  // namespace content
