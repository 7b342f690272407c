#pragma once
// The table-mapping layer: a row class states its table and columns once, and every insert,
// insert-or-replace and select follows from that statement. Rows map to objects by column name
// (exact case first, then any case); result columns the class does not name are ignored.
//
//   struct Note { std::optional<std::int64_t> Id; std::string Text;
//                 static const content::TableMapping<Note>& Mapping(); };
//   const content::TableMapping<Note>& Note::Mapping() {
//     static const auto m = content::MakeTableMapping<Note>("Note",
//         content::Column("Id", &Note::Id, content::PrimaryKey | content::AutoIncrement),
//         content::Column("Text", &Note::Text));
//     return m;
//   }
//
// Values always travel as bound parameters; table and column names come only from the code and
// must be plain identifiers (checked when the mapping is built).
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/json/DateTime.h"

namespace content {

// An error from SQLite: the extended result code and SQLite's message (plus the statement text,
// which never holds a value).
class SQLiteException : public std::runtime_error {
 public:
  SQLiteException(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

enum ColumnFlags : unsigned { NoFlags = 0, PrimaryKey = 1u, AutoIncrement = 2u };
inline ColumnFlags operator|(ColumnFlags a, ColumnFlags b) {
  return static_cast<ColumnFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// True for names safe to place in a statement: ASCII letters, digits and "_", not starting with
// a digit.
bool IsSqlIdentifier(std::string_view name);

// How one member type is stored: bound to a parameter, read from a result column.
template <class M, class Enable = void>
struct SqlValue;

template <>
struct SqlValue<std::string> {
  // The text is bound without a copy: the caller keeps the object alive until the step ends.
  static int Bind(sqlite3_stmt* s, int i, const std::string& v) {
    return sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  }
  static void Read(sqlite3_stmt* s, int c, std::string& v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
    if (p) v.assign(p, static_cast<size_t>(sqlite3_column_bytes(s, c)));
    else v.clear();
  }
};

template <>
struct SqlValue<bool> {
  static int Bind(sqlite3_stmt* s, int i, bool v) { return sqlite3_bind_int(s, i, v ? 1 : 0); }
  static void Read(sqlite3_stmt* s, int c, bool& v) { v = sqlite3_column_int64(s, c) != 0; }
};

template <class M>
struct SqlValue<M, std::enable_if_t<std::is_integral_v<M> && !std::is_same_v<M, bool>>> {
  static int Bind(sqlite3_stmt* s, int i, M v) { return sqlite3_bind_int64(s, i, static_cast<sqlite3_int64>(v)); }
  static void Read(sqlite3_stmt* s, int c, M& v) { v = static_cast<M>(sqlite3_column_int64(s, c)); }
};

// Enums are stored as their number; a stored number the enum does not name is kept as it is.
template <class M>
struct SqlValue<M, std::enable_if_t<std::is_enum_v<M>>> {
  using U = std::underlying_type_t<M>;
  static int Bind(sqlite3_stmt* s, int i, M v) { return sqlite3_bind_int64(s, i, static_cast<sqlite3_int64>(static_cast<U>(v))); }
  static void Read(sqlite3_stmt* s, int c, M& v) { v = static_cast<M>(static_cast<U>(sqlite3_column_int64(s, c))); }
};

template <class M>
struct SqlValue<M, std::enable_if_t<std::is_floating_point_v<M>>> {
  static int Bind(sqlite3_stmt* s, int i, M v) { return sqlite3_bind_double(s, i, static_cast<double>(v)); }
  static void Read(sqlite3_stmt* s, int c, M& v) { v = static_cast<M>(sqlite3_column_double(s, c)); }
};

// Dates are stored as their ticks (an integer, so they sort chronologically) and read back as UTC.
template <>
struct SqlValue<engine::json::DateTime> {
  static int Bind(sqlite3_stmt* s, int i, const engine::json::DateTime& v) {
    return sqlite3_bind_int64(s, i, static_cast<sqlite3_int64>(v.Ticks()));
  }
  static void Read(sqlite3_stmt* s, int c, engine::json::DateTime& v) {
    std::int64_t t = sqlite3_column_int64(s, c);
    if (t < 0 || t > engine::json::DateTime::MaxTicks) t = 0;
    v = engine::json::DateTime(t, engine::json::DateTimeKind::Utc);
  }
};

// An absent optional is NULL, and NULL reads as absent.
template <class V>
struct SqlValue<std::optional<V>> {
  static int Bind(sqlite3_stmt* s, int i, const std::optional<V>& v) {
    if (!v) return sqlite3_bind_null(s, i);
    return SqlValue<V>::Bind(s, i, *v);
  }
  static void Read(sqlite3_stmt* s, int c, std::optional<V>& v) {
    if (sqlite3_column_type(s, c) == SQLITE_NULL) {
      v.reset();
      return;
    }
    V inner{};
    SqlValue<V>::Read(s, c, inner);
    v = std::move(inner);
  }
};

template <class T>
struct ColumnMapping {
  std::string Name;
  unsigned Flags = NoFlags;
  std::function<int(sqlite3_stmt*, int, const T&)> Bind;
  std::function<void(sqlite3_stmt*, int, T&)> Read;
  // Writes a row id into the member (auto-incremented keys only).
  std::function<void(T&, std::int64_t)> SetRowId;

  bool IsPrimaryKey() const { return (Flags & PrimaryKey) != 0; }
  bool IsAutoIncrement() const { return (Flags & AutoIncrement) != 0; }
};

// Column("Name", &Row::Member, flags): the member may belong to a base class of the row.
template <class C, class M>
struct ColumnSpec {
  std::string name;
  M C::*member;
  unsigned flags;
};
template <class C, class M>
ColumnSpec<C, M> Column(std::string name, M C::*member, unsigned flags = NoFlags) {
  return {std::move(name), member, flags};
}

template <class T>
class TableMapping {
 public:
  std::string TableName;
  std::vector<ColumnMapping<T>> Columns;

  // Every column but an auto-incremented key, in column order.
  const std::vector<size_t>& InsertColumns() const { return insertColumns_; }
  const ColumnMapping<T>* PrimaryKeyColumn() const { return pk_ < Columns.size() ? &Columns[pk_] : nullptr; }
  bool HasAutoIncrementedPrimaryKey() const {
    const auto* pk = PrimaryKeyColumn();
    return pk && pk->IsAutoIncrement();
  }
  // Exact name first, then any letter case; none when the row has no such column.
  const ColumnMapping<T>* FindColumn(std::string_view name) const {
    for (const auto& c : Columns)
      if (c.Name == name) return &c;
    for (const auto& c : Columns)
      if (EqualsIgnoreCase(c.Name, name)) return &c;
    return nullptr;
  }
  const std::string& InsertOrReplaceSql() const { return insertOrReplaceSql_; }
  const std::string& InsertSql() const { return insertSql_; }

  // Called once by MakeTableMapping.
  void Finish() {
    if (!IsSqlIdentifier(TableName)) throw std::logic_error("table name is not an identifier: " + TableName);
    insertColumns_.clear();
    pk_ = static_cast<size_t>(-1);
    for (size_t i = 0; i < Columns.size(); ++i) {
      if (!IsSqlIdentifier(Columns[i].Name)) throw std::logic_error("column name is not an identifier: " + Columns[i].Name);
      if (Columns[i].IsPrimaryKey() && pk_ == static_cast<size_t>(-1)) pk_ = i;
      if (!(Columns[i].IsPrimaryKey() && Columns[i].IsAutoIncrement())) insertColumns_.push_back(i);
    }
    std::string names, marks;
    for (size_t k = 0; k < insertColumns_.size(); ++k) {
      if (k) {
        names += ",";
        marks += ",";
      }
      names += "\"" + Columns[insertColumns_[k]].Name + "\"";
      marks += "?";
    }
    insertOrReplaceSql_ = "INSERT OR REPLACE INTO \"" + TableName + "\"(" + names + ") VALUES (" + marks + ")";
    insertSql_ = "INSERT INTO \"" + TableName + "\"(" + names + ") VALUES (" + marks + ")";
  }

 private:
  static bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      char x = a[i], y = b[i];
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
      if (x != y) return false;
    }
    return true;
  }
  std::vector<size_t> insertColumns_;
  size_t pk_ = static_cast<size_t>(-1);
  std::string insertOrReplaceSql_;
  std::string insertSql_;
};

namespace detail {
template <class T, class C, class M>
ColumnMapping<T> MakeColumn(const ColumnSpec<C, M>& column) {
  static_assert(std::is_base_of_v<C, T>, "a column's member must belong to the row or one of its bases");
  ColumnMapping<T> c;
  c.Name = column.name;
  c.Flags = column.flags;
  M C::*member = column.member;
  c.Bind = [member](sqlite3_stmt* s, int i, const T& row) {
    return SqlValue<M>::Bind(s, i, static_cast<const C&>(row).*member);
  };
  c.Read = [member](sqlite3_stmt* s, int col, T& row) { SqlValue<M>::Read(s, col, static_cast<C&>(row).*member); };
  if constexpr (std::is_integral_v<M> && !std::is_same_v<M, bool>) {
    c.SetRowId = [member](T& row, std::int64_t id) { static_cast<C&>(row).*member = static_cast<M>(id); };
  } else if constexpr (std::is_same_v<M, std::optional<std::int64_t>>) {
    c.SetRowId = [member](T& row, std::int64_t id) { static_cast<C&>(row).*member = id; };
  }
  return c;
}
}  // namespace detail

template <class T, class... Specs>
TableMapping<T> MakeTableMapping(std::string tableName, const Specs&... specs) {
  TableMapping<T> m;
  m.TableName = std::move(tableName);
  (m.Columns.push_back(detail::MakeColumn<T>(specs)), ...);
  for (const auto& c : m.Columns)
    if (c.IsAutoIncrement() && !c.SetRowId) throw std::logic_error("an auto-incremented column must be an integer: " + c.Name);
  m.Finish();
  return m;
}

// The statement that inserts or replaces one mapped object: the insertable columns, in order.
template <class T>
const std::string& InsertOrReplaceSql(const TableMapping<T>& mapping) {
  return mapping.InsertOrReplaceSql();
}

}  // namespace content
