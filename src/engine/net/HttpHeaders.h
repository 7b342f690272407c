#pragma once
// An ordered list of header fields; names compare in any letter case. Names and values that could
// split a header (CR, LF, NUL; a name with separators) are refused with std::invalid_argument.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class HttpHeaders {
 public:
  using Field = std::pair<std::string, std::string>;

  void Add(std::string name, std::string value);
  // Replaces every field of that name by one.
  void Set(std::string name, std::string value);
  // Removes every field of that name; whether there was one.
  bool Remove(std::string_view name);
  bool Contains(std::string_view name) const;
  // The first value of that name.
  std::optional<std::string> Get(std::string_view name) const;
  std::vector<std::string> GetAll(std::string_view name) const;

  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }
  size_t size() const { return fields_.size(); }

  static bool NamesEqual(std::string_view a, std::string_view b);
  // Adds without validation (answers as received from a server).
  void AddReceived(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
  void AppendToLast(std::string_view more);

 private:
  std::vector<Field> fields_;
};

}  // namespace engine
