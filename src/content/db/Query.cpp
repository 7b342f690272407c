/*
 * Assembles SQL text and its bound values side by side. Names are checked as they are added, since
 * they go straight into the text, while condition and update values are kept apart and appear
 * there only as "?". ToString writes the placeholders and Parameters lists the values, and both
 * must walk the same lists in the same order. A query's state stays unchanged by either call, so
 * they can be called in any order.
 */
#include "content/db/Query.h"

#include <stdexcept>

#include "content/db/SqlMapping.h"

namespace content {

namespace {
// Names can't be bound as parameters, so this check is what keeps other SQL out of the statement
// text.
void CheckName(const std::string& name) {
  if (!IsSqlIdentifier(name)) throw std::invalid_argument("Not a table or column name: " + name);
}
// A select column: a name, "*", or a call without arguments such as COUNT().
void CheckSelectColumn(const std::string& column) {
  if (column == "*") return;
  // For "COUNT()" the last two characters are cut off and "COUNT" must be an identifier. A call
  // with arguments doesn't end in "()" and falls through to the plain name check.
  if (column.size() > 2 && column.compare(column.size() - 2, 2, "()") == 0 &&
      IsSqlIdentifier(std::string_view(column).substr(0, column.size() - 2)))
    return;
  CheckName(column);
}
}  // namespace

// Checks the member, because the parameter has already been moved from.
Query::Query(std::string table) : _table(std::move(table)) { CheckName(_table); }

Query& Query::OrderBy(Order type, std::string column) {
  CheckName(column);
  _orderByType = type;
  _orderBy = std::move(column);
  return *this;
}

Query& Query::Limit(int limit) {
  // Zero is accepted and yields a select without rows.
  if (limit < 0) throw std::invalid_argument("A limit cannot be negative");
  _limit = limit;
  return *this;
}

// Both checks come before the append, so a refused column leaves the list as it was. Names are
// compared exactly, so "Lang" and "lang" count as different columns.
void Query::Add(Pairs& map, std::string column, std::string value) {
  CheckName(column);
  for (const auto& [c, v] : map)
    if (c == column) throw std::invalid_argument("Column already present in the query: " + column);
  map.emplace_back(std::move(column), std::move(value));
}

std::string Query::WriteData(const Pairs& map, Separator separator) {
  std::string out;
  const char* sep = separator == Separator::Comma ? ", " : " AND ";
  for (size_t i = 0; i < map.size(); ++i) {
    if (i) out += sep;
    // With columns A and B this gives "A = ?, B = ?" for Comma and "A = ? AND B = ?" for And.
    out += map[i].first + " = ?";
  }
  return out;
}

std::string Query::WriteData(const std::vector<std::string>& list, Separator separator) {
  std::string out;
  const char* sep = separator == Separator::Comma ? ", " : " AND ";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += sep;
    out += list[i];
  }
  return out;
}

std::string Query::WhereClause(const Pairs& conditions) const {
  if (conditions.empty()) return "";
  return " WHERE " + WriteData(conditions, Separator::And);
}

// SQL requires ORDER BY before LIMIT. The limit is written as digits rather than bound, so it adds
// nothing to Parameters. Cres writes no direction, which SQL reads as ascending.
std::string Query::OrderAndLimit() const {
  std::string out;
  if (_orderByType && !_orderBy.empty()) {
    out += " ORDER BY " + _orderBy;
    if (*_orderByType == Order::Desc) out += " DESC";
  }
  if (_limit) out += " LIMIT " + std::to_string(*_limit);
  return out;
}

SelectQuery& SelectQuery::AddColumn(std::string column) {
  CheckSelectColumn(column);
  if (!_columns) _columns.emplace();
  for (const auto& c : *_columns)
    if (c == column) throw std::invalid_argument("Column already present in the query: " + column);
  _columns->push_back(std::move(column));
  return *this;
}

SelectQuery& SelectQuery::AddCondition(std::string column, std::string value) {
  Add(_conditions, std::move(column), std::move(value));
  return *this;
}

std::string SelectQuery::ToString() const {
  // Without chosen columns the select takes them all.
  std::string cols = (_columns && !_columns->empty()) ? WriteData(*_columns, Separator::Comma) : "*";
  return "SELECT " + cols + " FROM " + _table + WhereClause(_conditions) + OrderAndLimit();
}

std::vector<std::string> SelectQuery::Parameters() const {
  std::vector<std::string> out;
  for (const auto& [c, v] : _conditions) out.push_back(v);
  return out;
}

UpdateQuery& UpdateQuery::AddValue(std::string column, std::string value) {
  Add(_values, std::move(column), std::move(value));
  return *this;
}

// Add refuses duplicates, so at most one entry matches and the loop can stop there. An unknown
// column is ignored, and the other values keep their order.
UpdateQuery& UpdateQuery::RemoveValue(const std::string& column) {
  for (auto it = _values.begin(); it != _values.end(); ++it)
    if (it->first == column) {
      _values.erase(it);
      break;
    }
  return *this;
}

UpdateQuery& UpdateQuery::AddCondition(std::string column, std::string value) {
  Add(_conditions, std::move(column), std::move(value));
  return *this;
}

std::string UpdateQuery::ToString() const {
  if (_values.empty()) throw std::logic_error("An update needs at least one value");
  // Without conditions the WHERE clause is empty and the update reaches every row of the table.
  return "UPDATE " + _table + " SET " + WriteData(_values, Separator::Comma) + WhereClause(_conditions);
}

std::vector<std::string> UpdateQuery::Parameters() const {
  std::vector<std::string> out;
  // Values come before conditions because the SET placeholders precede those of WHERE; swapping
  // the loops would bind them to the wrong columns.
  for (const auto& [c, v] : _values) out.push_back(v);
  for (const auto& [c, v] : _conditions) out.push_back(v);
  return out;
}

DeleteQuery& DeleteQuery::AddCondition(std::string column, std::string value) {
  Add(_conditions, std::move(column), std::move(value));
  return *this;
}

DeleteQuery& DeleteQuery::AddInCondition(std::string column, std::vector<std::string> values) {
  CheckName(column);
  _inConditions.emplace(std::move(column), std::move(values));
  return *this;
}

std::string DeleteQuery::ToString() const {
  // Checked here rather than while adding, so a mix of both kinds is refused only when the text is
  // made.
  if (_inConditions && !_conditions.empty())
    throw std::logic_error("A delete takes either equality conditions or one list condition");
  std::string out = "DELETE FROM " + _table;
  if (_inConditions) {
    // One mark per value: three values give "IN (?, ?, ?)". An empty list gives "IN ()", which
    // SQLite accepts and which matches no row.
    std::vector<std::string> marks(_inConditions->second.size(), "?");
    out += " WHERE " + _inConditions->first + " IN (" + WriteData(marks, Separator::Comma) + ")";
  } else {
    // With no condition of either kind this deletes every row of the table.
    out += WhereClause(_conditions);
  }
  return out;
}

std::vector<std::string> DeleteQuery::Parameters() const {
  // The values keep the caller's order, one for each mark written by ToString.
  if (_inConditions) return _inConditions->second;
  std::vector<std::string> out;
  for (const auto& [c, v] : _conditions) out.push_back(v);
  return out;
}

}  // namespace content
