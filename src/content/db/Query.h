#pragma once
// A small statement builder for the selects, updates and deletes of the tables. The text of a
// query holds only keywords, the table name and column names, each with a "?" placeholder; the
// values travel separately (Parameters()) and are bound as text. Table and column names must
// be plain identifiers (a select column may also be a call such as "COUNT()").
//
//   SelectQuery("ExperienceLanguage").AddCondition("ExperienceId", id).OrderBy(Query::Order::Desc, "Lang").Limit(5)
//     -> SELECT * FROM ExperienceLanguage WHERE ExperienceId = ? ORDER BY Lang DESC LIMIT 5
#include <concepts>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace content {

class Query {
 public:
  enum class Order { Cres = 0, Desc = 1 };
  enum class Separator { And = 0, Comma = 1 };
  using Pairs = std::vector<std::pair<std::string, std::string>>;

  explicit Query(std::string table);
  virtual ~Query() = default;

  Query& OrderBy(Order type, std::string column);
  Query& Limit(int limit);

  virtual std::string ToString() const = 0;
  // The values for the placeholders, in order.
  virtual std::vector<std::string> Parameters() const = 0;

  // "column = ?" pieces (or the list's items) joined with ", " (Comma) or " AND " (And).
  static std::string WriteData(const Pairs& map, Separator separator);
  static std::string WriteData(const std::vector<std::string>& list, Separator separator);

  // A number or flag as the decimal text the queries carry (flags are "0" or "1").
  template <std::integral I>
  static std::string Text(I v) {
    if constexpr (std::same_as<I, bool>) return v ? "1" : "0";
    else return std::to_string(v);
  }

 protected:
  // Throws std::invalid_argument for a column already present or a name that is not an identifier.
  static void Add(Pairs& map, std::string column, std::string value);
  std::string WhereClause(const Pairs& conditions) const;
  std::string OrderAndLimit() const;

  std::string _table;
  std::optional<int> _limit;
  std::optional<Order> _orderByType;
  std::string _orderBy;
};

class SelectQuery : public Query {
 public:
  explicit SelectQuery(std::string table) : Query(std::move(table)) {}
  SelectQuery& AddColumn(std::string column);
  SelectQuery& AddCondition(std::string column, std::string value);
  template <std::integral I>
  SelectQuery& AddCondition(std::string column, I value) {
    return AddCondition(std::move(column), Text(value));
  }
  SelectQuery& OrderBy(Order type, std::string column) {
    Query::OrderBy(type, std::move(column));
    return *this;
  }
  SelectQuery& Limit(int limit) {
    Query::Limit(limit);
    return *this;
  }
  std::string ToString() const override;
  std::vector<std::string> Parameters() const override;

 private:
  std::optional<std::vector<std::string>> _columns;
  Pairs _conditions;
};

class UpdateQuery : public Query {
 public:
  explicit UpdateQuery(std::string table) : Query(std::move(table)) {}
  UpdateQuery& AddValue(std::string column, std::string value);
  template <std::integral I>
  UpdateQuery& AddValue(std::string column, I value) {
    return AddValue(std::move(column), Text(value));
  }
  UpdateQuery& RemoveValue(const std::string& column);
  UpdateQuery& AddCondition(std::string column, std::string value);
  template <std::integral I>
  UpdateQuery& AddCondition(std::string column, I value) {
    return AddCondition(std::move(column), Text(value));
  }
  // Throws std::logic_error when no value was added.
  std::string ToString() const override;
  std::vector<std::string> Parameters() const override;

 private:
  Pairs _values;
  Pairs _conditions;
};

class DeleteQuery : public Query {
 public:
  explicit DeleteQuery(std::string table) : Query(std::move(table)) {}
  DeleteQuery& AddCondition(std::string column, std::string value);
  template <std::integral I>
  DeleteQuery& AddCondition(std::string column, I value) {
    return AddCondition(std::move(column), Text(value));
  }
  // Replaces any earlier list condition.
  DeleteQuery& AddInCondition(std::string column, std::vector<std::string> values);
  // Throws std::logic_error when both kinds of condition were added.
  std::string ToString() const override;
  std::vector<std::string> Parameters() const override;

 private:
  Pairs _conditions;
  std::optional<std::pair<std::string, std::vector<std::string>>> _inConditions;
};

}  // namespace content
