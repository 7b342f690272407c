#pragma once
// One SQLite connection through the C API.
//
// Invariants:
//   - Every call holds the connection's own (recursive) lock while it prepares, binds, steps and
//     resets a statement, so the main thread and pool threads may share one connection: their
//     statements are serialized, never interleaved inside one another.
//   - Prepared statements are cached by their text and reset after each use.
//   - The file is in WAL mode with a busy time-out, so the connections of other managers or
//     processes on the same file wait for a lock instead of failing at once.
//   - A transaction belongs to the connection, not to a thread: a statement that another thread
//     runs while it is open becomes part of it. RunInTransaction holds the lock for the whole
//     transaction when that must not happen.
//   - Transactions nest: an inner one is a savepoint of the outer one.
//   - Connections of this process to one file take turns to write through a gate of their own
//     (held from a write, or BEGIN IMMEDIATE, until the connection is back in autocommit), so they
//     wake as soon as the writer before them is done instead of sleeping in SQLite's busy handler,
//     whose waits start at a millisecond. Other processes still meet the busy time-out.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "content/db/Query.h"
#include "content/db/SqlMapping.h"

namespace content {

using SqlParam = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

class SQLiteConnection {
 public:
  struct Options {
    int busyTimeoutMs = 5000;
    bool wal = true;
  };

  // Opens (creating when missing) the database file; SQLiteException when it cannot.
  explicit SQLiteConnection(const std::filesystem::path& file);
  SQLiteConnection(const std::filesystem::path& file, Options options);
  ~SQLiteConnection();
  SQLiteConnection(const SQLiteConnection&) = delete;
  SQLiteConnection& operator=(const SQLiteConnection&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Runs one statement with its parameters; returns the number of rows it changed.
  int Execute(std::string_view sql, const std::vector<SqlParam>& params = {});
  // Runs statements without parameters (schema scripts).
  void ExecuteScript(const std::string& sql);
  // A built update or delete (or select, whose rows are dropped).
  int Execute(const content::Query& query);
  // The first column of the first row, or none when there is no row or it is NULL.
  std::optional<std::int64_t> ScalarInt(std::string_view sql, const std::vector<SqlParam>& params = {});
  std::optional<std::string> ScalarText(std::string_view sql, const std::vector<SqlParam>& params = {});

  // The rows of a select, each mapped to T by column name.
  template <class T>
  std::vector<T> Query(std::string_view sql, const std::vector<SqlParam>& params = {});
  template <class T>
  std::vector<T> Query(const SelectQuery& query) {
    return Query<T>(query.ToString(), TextParams(query.Parameters()));
  }
  std::optional<std::int64_t> ScalarInt(const SelectQuery& query) {
    return ScalarInt(query.ToString(), TextParams(query.Parameters()));
  }

  // Inserts or replaces one mapped object; returns the changed rows. With an auto-incremented
  // key the new row id is written to rowId (when given).
  template <class T>
  int InsertOrReplace(const T& obj, std::int64_t* rowId = nullptr);
  // A plain insert; an auto-incremented key receives the new row id.
  template <class T>
  int Insert(T& obj);

  std::int64_t LastInsertRowId();

  void BeginTransaction();
  // Throws when SQLite already rolled the transaction back by itself (for example on a full disk).
  void Commit();
  void Rollback();
  bool IsInTransaction();
  // Runs fn inside a transaction holding the lock throughout; rolls back and rethrows on error.
  template <class F>
  decltype(auto) RunInTransaction(F&& fn);

  // Whether this connection holds its file's write gate (a write or a transaction is open).
  bool HoldsWriteGate() {
    std::lock_guard lock(m_);
    return gateHeld_;
  }

  std::recursive_mutex& mutex() { return m_; }
  sqlite3* handle() { return db_; }

  static std::vector<SqlParam> TextParams(const std::vector<std::string>& values);
  // Binds params to the statement's placeholders in order.
  static void BindParams(sqlite3_stmt* stmt, const std::vector<SqlParam>& params);

 private:
  // Runs one statement: bind fills the placeholders, row sees each result row.
  template <class Bind, class Row>
  int Run(std::string_view sql, Bind&& bind, Row&& row);
  struct NoRows {
    void operator()(sqlite3_stmt*) const {}
  };
  sqlite3_stmt* Prepare(std::string_view sql);
  // Resets and unbinds however the statement ends, so a cached statement holds no lock or value.
  struct StatementReset {
    sqlite3_stmt* s;
    ~StatementReset() {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
    }
  };
  [[noreturn]] void Fail(int rc, std::string_view sql);
  // The file's write gate: taken before a statement that writes (or a transaction's start),
  // given back once the connection is in autocommit again.
  struct WriteGate;
  static std::shared_ptr<WriteGate> GateFor(const std::filesystem::path& file);
  void TakeWriteGate();
  void ReleaseWriteGateWhenIdle();
  static int OnWalCommit(void* self, sqlite3* db, const char* name, int frames);
  struct GateRelease {
    SQLiteConnection* c;
    ~GateRelease() { c->ReleaseWriteGateWhenIdle(); }
  };

  std::filesystem::path path_;
  sqlite3* db_ = nullptr;
  std::recursive_mutex m_;
  std::map<std::string, sqlite3_stmt*, std::less<>> cache_;
  // The statement used last: the same text (often the same static string) skips the lookup.
  std::string_view lastSql_;
  sqlite3_stmt* lastStmt_ = nullptr;
  int depth_ = 0;
  int busyTimeoutMs_ = 0;
  std::shared_ptr<WriteGate> gate_;  // none for a database in memory
  bool gateHeld_ = false;
  bool checkpointDue_ = false;
};

template <class Bind, class Row>
int SQLiteConnection::Run(std::string_view sql, Bind&& bind, Row&& row) {
  std::lock_guard lock(m_);
  sqlite3_stmt* stmt = Prepare(sql);
  if (!gateHeld_ && gate_ && !sqlite3_stmt_readonly(stmt)) TakeWriteGate();
  GateRelease release{this};
  StatementReset reset{stmt};
  bind(stmt);
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      row(stmt);
      continue;
    }
    if (rc == SQLITE_DONE) break;
    Fail(rc, sql);
  }
  return sqlite3_changes(db_);
}

template <class T>
std::vector<T> SQLiteConnection::Query(std::string_view sql, const std::vector<SqlParam>& params) {
  const auto& mapping = T::Mapping();
  std::vector<T> out;
  std::vector<const ColumnMapping<T>*> cols;
  bool mapped = false;
  Run(
      sql, [&](sqlite3_stmt* s) { BindParams(s, params); },
      [&](sqlite3_stmt* s) {
        if (!mapped) {
          int n = sqlite3_column_count(s);
          cols.resize(static_cast<size_t>(n));
          for (int i = 0; i < n; ++i) cols[static_cast<size_t>(i)] = mapping.FindColumn(sqlite3_column_name(s, i));
          mapped = true;
        }
        T row{};
        for (size_t i = 0; i < cols.size(); ++i)
          if (cols[i]) cols[i]->Read(s, static_cast<int>(i), row);
        out.push_back(std::move(row));
      });
  return out;
}

template <class T>
int SQLiteConnection::InsertOrReplace(const T& obj, std::int64_t* rowId) {
  const auto& mapping = T::Mapping();
  std::lock_guard lock(m_);
  int changes = Run(
      mapping.InsertOrReplaceSql(),
      [&](sqlite3_stmt* s) {
        int i = 1;
        for (size_t c : mapping.InsertColumns()) {
          int rc = mapping.Columns[c].Bind(s, i++, obj);
          if (rc != SQLITE_OK) Fail(rc, mapping.InsertOrReplaceSql());
        }
      },
      NoRows{});
  if (mapping.HasAutoIncrementedPrimaryKey() && rowId) *rowId = sqlite3_last_insert_rowid(db_);
  return changes;
}

template <class T>
int SQLiteConnection::Insert(T& obj) {
  const auto& mapping = T::Mapping();
  std::lock_guard lock(m_);
  int changes = Run(
      mapping.InsertSql(),
      [&](sqlite3_stmt* s) {
        int i = 1;
        for (size_t c : mapping.InsertColumns()) {
          int rc = mapping.Columns[c].Bind(s, i++, obj);
          if (rc != SQLITE_OK) Fail(rc, mapping.InsertSql());
        }
      },
      NoRows{});
  if (mapping.HasAutoIncrementedPrimaryKey()) mapping.PrimaryKeyColumn()->SetRowId(obj, sqlite3_last_insert_rowid(db_));
  return changes;
}

template <class F>
decltype(auto) SQLiteConnection::RunInTransaction(F&& fn) {
  std::lock_guard lock(m_);
  BeginTransaction();
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
      fn();
      Commit();
    } else {
      auto r = fn();
      Commit();
      return r;
    }
  } catch (...) {
    Rollback();
    throw;
  }
}

}  // namespace content
