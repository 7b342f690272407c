#include "engine/json/Members.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::json::detail {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A few entries on the stack, more on the heap: most objects have fewer
// members than Inline.
template <class V, std::size_t Inline>
class Scratch {
 public:
  Scratch(std::size_t n, V fill) {
    if (n <= Inline) {
      data_ = inline_.data();
    } else {
      heap_.resize(n);
      data_ = heap_.data();
    }
    std::fill(data_, data_ + n, fill);
  }
  V& operator[](std::size_t i) { return data_[i]; }

 private:
  std::array<V, Inline> inline_;
  std::vector<V> heap_;
  V* data_;
};

}  // namespace

bool MemberIndex::Add(const std::string& name, Presence presence, bool readable, bool writable, bool omitWhenNull,
                      bool hasFill) {
  for (const auto& m : members_)
    if (m.name == name) return false;
  std::string lower(name);
  for (char& c : lower) c = Lower(c);
  members_.push_back({name, std::move(lower), presence, readable, writable, omitWhenNull, hasFill});
  const auto n = static_cast<std::uint32_t>(members_.size());
  byName_.resize(n);
  byLower_.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) byName_[i] = byLower_[i] = i;
  std::sort(byName_.begin(), byName_.end(),
            [&](std::uint32_t a, std::uint32_t b) { return members_[a].name < members_[b].name; });
  // Among names alike in any case, the first member of the table wins.
  std::stable_sort(byLower_.begin(), byLower_.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return members_[a].lower < members_[b].lower; });
  return true;
}

std::ptrdiff_t MemberIndex::Find(std::string_view key, std::size_t hint, bool& exact) const {
  // Objects usually list their members in the table's order: try the one
  // after the last match first.
  exact = true;
  if (hint < members_.size() && members_[hint].name == key) return static_cast<std::ptrdiff_t>(hint);
  auto it = std::lower_bound(byName_.begin(), byName_.end(), key,
                             [&](std::uint32_t m, std::string_view k) { return members_[m].name < k; });
  if (it != byName_.end() && members_[*it].name == key) return *it;
  exact = false;
  std::array<char, 64> buffer;
  std::string heap;
  std::string_view lower;
  if (key.size() <= buffer.size()) {
    std::transform(key.begin(), key.end(), buffer.begin(), Lower);
    lower = std::string_view(buffer.data(), key.size());
  } else {
    heap.assign(key);
    for (char& c : heap) c = Lower(c);
    lower = heap;
  }
  auto lt = std::lower_bound(byLower_.begin(), byLower_.end(), lower,
                             [&](std::uint32_t m, std::string_view k) { return members_[m].lower < k; });
  if (lt != byLower_.end() && members_[*lt].lower == lower) return *lt;
  return -1;
}

void MemberIndex::Read(const Json& j, Context& ctx, const void* table, void* obj, ReadFn read, FillFn fill) const {
  const auto& object = j.get_ref<const Json::object_t&>();
  const auto items = object.begin();  // ordered_map's [] takes keys: index through the iterator
  const std::size_t count = members_.size();
  // Per member: the key that matched its name exactly, and the last key that
  // matched it in another letter case. Per key: the member it names.
  Scratch<std::ptrdiff_t, 96> exactAt(count, -1), anyCaseAt(count, -1);
  Scratch<std::ptrdiff_t, 96> memberOf(object.size(), -1);
  std::size_t hint = 0;
  for (std::size_t k = 0; k < object.size(); ++k) {
    bool exact = false;
    const std::ptrdiff_t m = Find(items[k].first, hint, exact);
    if (m < 0) continue;
    memberOf[k] = m;
    (exact ? exactAt : anyCaseAt)[static_cast<std::size_t>(m)] = static_cast<std::ptrdiff_t>(k);
    hint = static_cast<std::size_t>(m) + 1;
  }
  // Refuse before anything is read.
  for (std::size_t i = 0; i < count; ++i) {
    const Member& d = members_[i];
    if (!d.readable || d.presence == Presence::Optional) continue;
    const std::ptrdiff_t pos = exactAt[i] >= 0 ? exactAt[i] : anyCaseAt[i];
    if (pos < 0) {
      Context::Scope s(ctx, d.name);
      ctx.Fail("Required property '" + d.name + "' not found");
    }
    if (d.presence == Presence::Required && items[static_cast<std::size_t>(pos)].second.is_null()) {
      Context::Scope s(ctx, d.name);
      ctx.Fail("Required property '" + d.name + "' expects a non-null value");
    }
  }
  // In document order; an exact match hides the keys in other cases.
  for (std::size_t k = 0; k < object.size(); ++k) {
    const std::ptrdiff_t m = memberOf[k];
    if (m < 0) continue;
    const auto i = static_cast<std::size_t>(m);
    const std::ptrdiff_t chosen = exactAt[i] >= 0 ? exactAt[i] : anyCaseAt[i];
    if (chosen != static_cast<std::ptrdiff_t>(k) || !members_[i].readable) continue;
    Context::Scope s(ctx, members_[i].name);
    Guard(ctx, [&] { read(table, i, items[k].second, obj, ctx); });
  }
  if (!ctx.fresh) return;
  for (std::size_t i = 0; i < count; ++i) {
    const Member& d = members_[i];
    if (d.readable && d.hasFill && exactAt[i] < 0 && anyCaseAt[i] < 0) {
      Context::Scope s(ctx, d.name);
      Guard(ctx, [&] { fill(table, i, obj, ctx); });
    }
  }
}

Json MemberIndex::Write(Context& ctx, const void* table, const void* obj, WriteFn write) const {
  Json j = Json::object();
  auto& out = j.get_ref<Json::object_t&>();
  out.reserve(members_.size());
  for (std::size_t i = 0; i < members_.size(); ++i) {
    const Member& d = members_[i];
    if (!d.writable) continue;
    Context::Scope s(ctx, d.name);
    Json v;
    if (!Guard(ctx, [&] { return write(table, i, obj, v, ctx); })) continue;
    if (v.is_null()) {
      if (d.presence == Presence::Required) ctx.Fail("Cannot write a null value for required property '" + d.name + "'");
      if (d.omitWhenNull) continue;
    }
    // Names are unique (checked when the table is built), so append directly.
    out.emplace_back(d.name, std::move(v));
  }
  return j;
}

}  // namespace engine::json::detail
