#pragma once
// The generic table base: a row type T (with its TableMapping, see SqlMapping.h) on one
// database manager. Every value travels as a bound parameter.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "content/db/MorvelSqlManager.h"
#include "content/db/Query.h"
#include "content/storage/ErrorReport.h"

namespace content {

template <class T>
class ASQLiteTable {
 public:
  explicit ASQLiteTable(MorvelSqlManager& dbManager) : DbManager(dbManager) {}
  virtual ~ASQLiteTable() = default;

  MorvelSqlManager& DbManager;

  virtual std::string TableName() const = 0;

  std::int64_t GetElementsCount() {
    auto n = DbManager.Connection()->ScalarInt(SelectQuery(TableName()).AddColumn("COUNT()"));
    return n.value_or(0);
  }

  // A plain insert; an auto-incremented key receives the new row id.
  void InsertElement(T& element) { DbManager.Connection()->Insert(element); }

  // Reports a failure and answers false instead of throwing.
  bool InsertOrReplaceSafe(const T& element) {
    try {
      DbManager.InsertOrReplace(element);
      return true;
    } catch (...) {
      ReportError(std::current_exception(), "Error inserting or replacing in database table " + TableName());
      return false;
    }
  }

  // One transaction for the whole list. On a failure the rows written before it are kept
  // (committed), the failure is reported and the answer is false.
  bool InsertOrReplaceSafe(const std::vector<T>& elements) {
    auto conn = DbManager.Connection();
    std::exception_ptr error;
    {
      std::lock_guard lock(conn->mutex());
      bool began = false;
      try {
        conn->BeginTransaction();
        began = true;
        for (const auto& e : elements) conn->InsertOrReplace(e);
        conn->Commit();
      } catch (...) {
        error = std::current_exception();
        if (began) {
          try {
            conn->Commit();
          } catch (...) {
            conn->Rollback();
          }
        }
      }
    }
    if (!error) return true;
    // Reported once the connection's lock is released: the report may write to a database.
    ReportError(error, "Error inserting or replacing in batch in database table " + TableName());
    return false;
  }

 protected:
  std::vector<T> Select(const SelectQuery& q) { return DbManager.Connection()->template Query<T>(q); }
  int Run(const Query& q) { return DbManager.Connection()->Execute(q); }
};

template <class T>
class ASQLiteUniqueKeyTable : public ASQLiteTable<T> {
 public:
  using ASQLiteTable<T>::ASQLiteTable;

  virtual std::string PrimaryKeyName() const = 0;

  std::optional<T> GetElement(const std::string& id) {
    auto rows = this->Select(SelectQuery(this->TableName()).AddCondition(PrimaryKeyName(), id).Limit(1));
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
  }

  // At most batchSize rows, smallest keys first.
  std::vector<T> GetElements(int batchSize) {
    return this->Select(
        SelectQuery(this->TableName()).OrderBy(Query::Order::Cres, PrimaryKeyName()).Limit(batchSize < 0 ? 0 : batchSize));
  }

  void DeleteElement(const std::string& id) {
    this->Run(DeleteQuery(this->TableName()).AddCondition(PrimaryKeyName(), id));
  }

  // One statement for the whole list.
  void DeleteElements(const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    this->Run(DeleteQuery(this->TableName()).AddInCondition(PrimaryKeyName(), ids));
  }
};

}  // namespace content
