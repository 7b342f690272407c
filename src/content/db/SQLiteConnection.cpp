/*
 * Opens one SQLite database and runs all work on it under a recursive lock, passing statements
 * through a cache of prepared ones. A statement that may write first takes a gate shared by this
 * process's connections to the same file, and the gate goes back once SQLite reports autocommit. A
 * transaction therefore keeps the gate from its BEGIN to its end, and a checkpoint that fell due
 * meanwhile runs after the hand-over. Nested transactions are counted in a depth and become
 * savepoints.
 */
#include "content/db/SQLiteConnection.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <string>

namespace content {

// Compares ASCII ranges by hand, so the locale has no say. "fa2" passes; "2fa", "a-b" and the
// empty name do not. SQL keywords pass too, so a name still needs quoting where it could be one.
bool IsSqlIdentifier(std::string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

// Whoever is there when the gate is free takes it, so a writer that writes again at once keeps
// going without a hand-over to a sleeping thread. A writer that has waited a couple of
// milliseconds marks itself; from then on only marked writers may take the gate, so none starves.
struct SQLiteConnection::WriteGate {
  std::mutex m;
  std::condition_variable cv;
  bool held = false;
  // Number of marked waiters. Each adds itself once and must subtract itself on both ways out of
  // Take, or unmarked writers would be shut out for good.
  int starving = 0;

  bool Take(std::chrono::milliseconds timeout) {
    static constexpr auto kPatience = std::chrono::milliseconds(2);
    std::unique_lock lock(m);
    if (!held && starving == 0) return held = true;
    const auto start = std::chrono::steady_clock::now();
    bool marked = false;
    for (;;) {
      if (!held && (starving == 0 || marked)) {
        held = true;
        if (marked) --starving;
        return true;
      }
      const auto waited = std::chrono::steady_clock::now() - start;
      // Tested after the gate itself, so a gate found free at the deadline is still taken. A
      // time-out of 0 fails at once when the gate is busy, and one of 2 ms or less ends before the
      // waiter could be marked.
      if (waited >= timeout) {
        if (marked) --starving;
        cv.notify_all();  // an unmarked writer may be free to go now
        return false;
      }
      if (!marked && waited >= kPatience) {
        marked = true;
        ++starving;
      }
      // An unmarked waiter must wake by itself to get marked. With a time-out of 5000 ms it sleeps
      // until 2 ms at most, marks itself, then sleeps until 5000 ms unless notified.
      cv.wait_until(lock, marked ? start + timeout : start + std::min<std::chrono::steady_clock::duration>(kPatience, timeout));
    }
  }
  void Give() {
    {
      std::lock_guard lock(m);
      held = false;
    }
    // Wakes all, because a single wake-up could reach an unmarked waiter that has to let a marked
    // one go first.
    cv.notify_all();
  }
};

namespace {

bool InMemory(const std::filesystem::path& file) {
  const std::string name = file.string();
  return name.empty() || name == ":memory:" || name.rfind("file::memory:", 0) == 0;
}

}  // namespace

// One gate per database file of this process; a gate lives while a connection to its file does.
std::shared_ptr<SQLiteConnection::WriteGate> SQLiteConnection::GateFor(const std::filesystem::path& file) {
  static std::mutex m;
  static std::map<std::string, std::weak_ptr<WriteGate>> gates;
  std::error_code ec;
  // Different spellings of one path must give one key, or their connections would not share a
  // gate: "x/../a.db" and "a.db" meet here.
  auto canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec);
  const std::string key = ec ? file.string() : canonical.string();
  // Held from the lookup to the store, so two threads opening the same file cannot each create a
  // gate.
  std::lock_guard lock(m);
  std::erase_if(gates, [](const auto& g) { return g.second.expired(); });
  auto& slot = gates[key];
  auto gate = slot.lock();
  if (!gate) {
    gate = std::make_shared<WriteGate>();
    slot = gate;
  }
  return gate;
}

SQLiteConnection::SQLiteConnection(const std::filesystem::path& file) : SQLiteConnection(file, Options{}) {}

SQLiteConnection::SQLiteConnection(const std::filesystem::path& file, Options options)
    : path_(file), busyTimeoutMs_(options.busyTimeoutMs) {
  if (!InMemory(file)) gate_ = GateFor(file);
  // NOMUTEX leaves out SQLite's own connection lock, which makes m_ the only protection when
  // threads share this connection.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw SQLiteException(rc, "Cannot open database " + path_.string() + ": " + msg);
  }
  try {
    sqlite3_busy_timeout(db_, options.busyTimeoutMs);
    if (options.wal) {
      auto mode = ScalarText("PRAGMA journal_mode=WAL");
      if (!mode || *mode != "wal")
        throw SQLiteException(SQLITE_ERROR, "Cannot put database " + path_.string() + " in WAL mode");
      // With WAL, NORMAL keeps the file consistent through a crash of the process or the machine.
      Execute("PRAGMA synchronous=NORMAL");
      if (gate_) sqlite3_wal_hook(db_, &SQLiteConnection::OnWalCommit, this);
    }
  } catch (...) {
    // No destructor runs for a constructor that throws, so everything is undone here, statements
    // before the connection they belong to.
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    cache_.clear();
    lastStmt_ = nullptr;
    sqlite3_close_v2(db_);
    db_ = nullptr;
    if (gateHeld_) gate_->Give();
    gateHeld_ = false;
    throw;
  }
}

SQLiteConnection::~SQLiteConnection() {
  std::lock_guard lock(m_);
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  cache_.clear();
  if (db_) {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
  }
  // Last, so that the next writer wakes only after the rollback and close have let go of the
  // file's locks.
  if (gateHeld_) gate_->Give();
}

void SQLiteConnection::TakeWriteGate() {
  // Past the time-out the statement goes on, and SQLite's busy handler decides as before.
  gateHeld_ = gate_->Take(std::chrono::milliseconds(busyTimeoutMs_));
}

// Runs as each GateRelease ends, after the statement was reset. Inside a transaction it returns at
// once and the gate stays held.
void SQLiteConnection::ReleaseWriteGateWhenIdle() {
  if (!db_ || !sqlite3_get_autocommit(db_)) return;
  if (gateHeld_) {
    gateHeld_ = false;
    gate_->Give();
  }
  // SQLite's own checkpoint would run inside the commit, with the gate still held.
  if (checkpointDue_) {
    checkpointDue_ = false;
    // PASSIVE waits for no reader or writer. If it leaves pages behind, a later commit that still
    // sees 1000 or more frames makes it due again.
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
}

int SQLiteConnection::OnWalCommit(void* self, sqlite3*, const char*, int frames) {
  // SQLite's default: a checkpoint once the log holds a thousand pages.
  if (frames >= 1000) static_cast<SQLiteConnection*>(self)->checkpointDue_ = true;
  return SQLITE_OK;
}

void SQLiteConnection::Fail(int rc, std::string_view sql) {
  // Copied before throwing, since the unwinding resets the statement and may replace SQLite's
  // message.
  std::string msg = sqlite3_errmsg(db_);
  throw SQLiteException(rc, msg + " (in: " + std::string(sql) + ")");
}

sqlite3_stmt* SQLiteConnection::Prepare(std::string_view sql) {
  if (lastStmt_ && sql.size() == lastSql_.size() && (sql.data() == lastSql_.data() || sql == lastSql_)) return lastStmt_;
  auto it = cache_.find(sql);
  if (it != cache_.end()) {
    lastSql_ = it->first;
    lastStmt_ = it->second;
    return it->second;
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
  if (rc != SQLITE_OK) Fail(rc, sql);
  if (!stmt) throw SQLiteException(SQLITE_MISUSE, "Empty statement");
  // Map nodes never move, so lastSql_ can safely view the key while the cache grows. Entries stay
  // until the connection closes.
  auto [pos, added] = cache_.emplace(std::string(sql), stmt);
  lastSql_ = pos->first;
  lastStmt_ = stmt;
  return stmt;
}

void SQLiteConnection::BindParams(sqlite3_stmt* stmt, const std::vector<SqlParam>& params) {
  int expected = sqlite3_bind_parameter_count(stmt);
  // SQLite would read a placeholder left unbound as NULL without complaint, so a wrong count is
  // refused first.
  if (expected != static_cast<int>(params.size()))
    throw SQLiteException(SQLITE_RANGE, "The statement takes " + std::to_string(expected) + " values, " +
                                            std::to_string(params.size()) + " given");
  for (size_t k = 0; k < params.size(); ++k) {
    // Placeholders count from 1: params[0] goes to placeholder 1. Text is bound without a copy, so
    // params must outlive the last step.
    int i = static_cast<int>(k) + 1;
    int rc = std::visit(
        [&](const auto& v) -> int {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::nullptr_t>) return sqlite3_bind_null(stmt, i);
          else if constexpr (std::is_same_v<V, std::int64_t>) return sqlite3_bind_int64(stmt, i, v);
          else if constexpr (std::is_same_v<V, double>) return sqlite3_bind_double(stmt, i, v);
          else return sqlite3_bind_text(stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
        },
        params[k]);
    if (rc != SQLITE_OK) throw SQLiteException(rc, sqlite3_errstr(rc));
  }
}

int SQLiteConnection::Execute(std::string_view sql, const std::vector<SqlParam>& params) {
  return Run(sql, [&](sqlite3_stmt* s) { BindParams(s, params); }, NoRows{});
}

int SQLiteConnection::Execute(const content::Query& query) {
  return Execute(query.ToString(), TextParams(query.Parameters()));
}

std::vector<SqlParam> SQLiteConnection::TextParams(const std::vector<std::string>& values) {
  std::vector<SqlParam> out;
  out.reserve(values.size());
  for (const auto& v : values) out.emplace_back(v);
  return out;
}

void SQLiteConnection::ExecuteScript(const std::string& sql) {
  std::lock_guard lock(m_);
  // The script is not prepared beforehand, so the gate is taken even if it only reads.
  if (!gateHeld_ && gate_) TakeWriteGate();
  GateRelease release{this};
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw SQLiteException(sqlite3_extended_errcode(db_), msg);
  }
}

std::optional<std::int64_t> SQLiteConnection::ScalarInt(std::string_view sql, const std::vector<SqlParam>& params) {
  std::optional<std::int64_t> out;
  bool first = true;
  Run(
      sql, [&](sqlite3_stmt* s) { BindParams(s, params); },
      [&](sqlite3_stmt* s) {
        // Later rows are stepped through and dropped, so the statement always runs to its end.
        if (!first) return;
        first = false;
        if (sqlite3_column_count(s) > 0 && sqlite3_column_type(s, 0) != SQLITE_NULL) out = sqlite3_column_int64(s, 0);
      });
  return out;
}

std::optional<std::string> SQLiteConnection::ScalarText(std::string_view sql, const std::vector<SqlParam>& params) {
  std::optional<std::string> out;
  bool first = true;
  Run(
      sql, [&](sqlite3_stmt* s) { BindParams(s, params); },
      [&](sqlite3_stmt* s) {
        if (!first) return;
        first = false;
        if (sqlite3_column_count(s) > 0 && sqlite3_column_type(s, 0) != SQLITE_NULL) {
          std::string v;
          SqlValue<std::string>::Read(s, 0, v);
          out = std::move(v);
        }
      });
  return out;
}

std::int64_t SQLiteConnection::LastInsertRowId() {
  std::lock_guard lock(m_);
  return sqlite3_last_insert_rowid(db_);
}

// Asks SQLite instead of depth_, so a transaction opened by a script counts and one SQLite has
// ended does not.
bool SQLiteConnection::IsInTransaction() {
  std::lock_guard lock(m_);
  return !sqlite3_get_autocommit(db_);
}

void SQLiteConnection::BeginTransaction() {
  std::lock_guard lock(m_);
  if (depth_ > 0 && sqlite3_get_autocommit(db_)) depth_ = 0;  // SQLite rolled it back itself
  if (depth_ == 0) {
    // IMMEDIATE takes the write lock now, so two connections never deadlock upgrading a read.
    if (!gateHeld_ && gate_) TakeWriteGate();
    // If BEGIN fails, autocommit is still on and this gives the gate back; after success it does
    // nothing.
    GateRelease release{this};
    Execute("BEGIN IMMEDIATE");
  } else {
    // Named after the depth before the increase: the second level is sp1, which Commit and
    // Rollback find again as depth 2 - 1.
    Execute("SAVEPOINT sp" + std::to_string(depth_));
  }
  ++depth_;
}

void SQLiteConnection::Commit() {
  std::lock_guard lock(m_);
  if (depth_ == 0) return;
  if (sqlite3_get_autocommit(db_)) {
    // With the depth at 0, a Rollback called while handling this exception does nothing.
    depth_ = 0;
    throw SQLiteException(SQLITE_ABORT, "The transaction was rolled back by the database");
  }
  // The depth drops only once the statement went through, so a failed commit can be rolled back.
  if (depth_ == 1) Execute("COMMIT");
  else Execute("RELEASE sp" + std::to_string(depth_ - 1));
  --depth_;
}

void SQLiteConnection::Rollback() {
  std::lock_guard lock(m_);
  if (depth_ == 0) return;
  if (sqlite3_get_autocommit(db_)) {
    depth_ = 0;
    return;
  }
  if (depth_ == 1) {
    Execute("ROLLBACK");
  } else {
    std::string sp = "sp" + std::to_string(depth_ - 1);
    // ROLLBACK TO undoes the changes but leaves the savepoint open; the RELEASE removes it, so the
    // next one at this depth can reuse the name.
    Execute("ROLLBACK TO " + sp);
    Execute("RELEASE " + sp);
  }
  --depth_;
}

}  // namespace content
