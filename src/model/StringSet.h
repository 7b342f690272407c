#pragma once
// Sets that keep their first-insertion order, so every pass over them and
// every written document is deterministic.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace model {

// Distinct texts (tag ids, world ids).
class StringSet {
 public:
  using value_type = std::string;
  using const_iterator = std::vector<std::string>::const_iterator;
  using iterator = const_iterator;

  StringSet() = default;
  StringSet(std::initializer_list<std::string> items) {
    for (const auto& s : items) insert(s);
  }

  // False when the text is already there.
  bool insert(std::string s) {
    if (!index_.insert(s).second) return false;
    items_.push_back(std::move(s));
    return true;
  }
  bool contains(const std::string& s) const { return index_.contains(s); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() {
    items_.clear();
    index_.clear();
  }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  bool operator==(const StringSet& other) const { return index_ == other.index_; }

 private:
  std::vector<std::string> items_;
  std::unordered_set<std::string> index_;
};

// Worlds or tags, equal by Id.
template <class T>
class IdSet {
 public:
  using value_type = std::shared_ptr<T>;
  using const_iterator = typename std::vector<std::shared_ptr<T>>::const_iterator;

  bool insert(std::shared_ptr<T> item) {
    if (!item || !ids_.insert(item->Id).second) return false;
    items_.push_back(std::move(item));
    return true;
  }
  bool contains(const std::string& id) const { return ids_.contains(id); }
  bool contains(const T& item) const { return ids_.contains(item.Id); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  // The ids in insertion order.
  std::vector<std::string> Ids() const {
    std::vector<std::string> out;
    for (const auto& item : items_) out.push_back(item->Id);
    return out;
  }

 private:
  std::vector<std::shared_ptr<T>> items_;
  std::unordered_set<std::string> ids_;
};

}  // namespace model
