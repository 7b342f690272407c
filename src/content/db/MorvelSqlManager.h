#pragma once
// A database manager: one connection to one working file, created from an initial image the
// first time. The connection opens on first use (from any thread) or by a forced Open at start.
//
// Lock order: the manager's lock is only ever held alone, for a pointer read or swap. A
// connection is built and closed outside it, and nothing that holds a connection's lock calls
// back into the manager.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "content/db/SQLiteConnection.h"

namespace content {

class MorvelSqlManager {
 public:
  // workingFile: the database file; initialImage: the file copied there when it is missing.
  MorvelSqlManager(std::filesystem::path initialImage, std::filesystem::path workingFile,
                   SQLiteConnection::Options options = {});
  MorvelSqlManager(const MorvelSqlManager&) = delete;
  MorvelSqlManager& operator=(const MorvelSqlManager&) = delete;

  const std::filesystem::path& initialImage() const { return initialImage_; }
  const std::filesystem::path& workingFile() const { return workingFile_; }

  // Opens the connection; force closes an earlier one first. A missing working file is first
  // written from the initial image (an existing file is never overwritten).
  void Open(bool force = false);
  bool IsOpen() const;
  // The connection, opened on first use. Holding the pointer keeps it alive across a forced open.
  std::shared_ptr<SQLiteConnection> Connection();

  // The schema version kept in DbInfo; 0 when it cannot be read.
  int MorvelDbVersion();
  void set_MorvelDbVersion(int version);
  // The same on a connection already in hand: what code holding the connection's lock (inside
  // RunInTransaction) calls, since asking the manager again there inverts the lock order.
  static void SetVersion(SQLiteConnection& conn, int version);

  template <class T>
  int InsertOrReplace(const T& obj) {
    return Connection()->InsertOrReplace(obj);
  }
  void BeginTransaction() { Connection()->BeginTransaction(); }
  void Commit() { Connection()->Commit(); }
  void Rollback() { Connection()->Rollback(); }

  // Writes the initial image to the working file unless it exists. Returns true when it wrote.
  static bool CreateFromImage(const std::filesystem::path& initialImage, const std::filesystem::path& workingFile);

 private:
  std::filesystem::path initialImage_;
  std::filesystem::path workingFile_;
  SQLiteConnection::Options options_;
  mutable std::mutex openMutex_;
  std::shared_ptr<SQLiteConnection> conn_;
};

}  // namespace content
