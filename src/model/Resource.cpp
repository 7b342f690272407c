/*
 * Maps resource types to names and back through one table, and lets a resource remember its parsed
 * type.
 */
#include "model/Resource.h"

#include <array>
#include <charconv>

namespace model {
namespace {

// The index is the enum value, so the order must follow ResourceType: index 6 is "Object3D".
constexpr std::array<const char*, 9> kTypeNames = {"Pic2D",    "Pic360",   "Slideshow", "Sound",          "Video2D",
                                                   "Video360", "Object3D", "Gesture",   "ExperienceScene"};

}  // namespace

// A negative value becomes a huge index when cast to size_t, so the one bound check also gives
// null for it.
const char* ResourceTypeName(ResourceType type) {
  const auto i = static_cast<std::size_t>(type);
  return i < kTypeNames.size() ? kTypeNames[i] : nullptr;
}

std::optional<ResourceType> ParseResourceType(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  for (std::size_t i = 0; i < kTypeNames.size(); ++i)
    if (*text == kTypeNames[i]) return static_cast<ResourceType>(i);
  // A decimal number names the member of that number.
  std::string_view s = *text;
  // from_chars accepts a leading minus but not a plus, so only the plus is stripped; "+3" is read
  // as 3.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    if (s.front() == '+') s.remove_prefix(1);
  }
  std::int64_t n = -1;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
  // Requiring the parse to stop at the end rejects text such as "3x".
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  if (n < 0 || n >= static_cast<std::int64_t>(kTypeNames.size())) return std::nullopt;
  return static_cast<ResourceType>(n);
}

std::optional<ResourceType> Resource::ParsedType() const {
  const auto known = parsedType_.value.load();
  if (known >= 0) return static_cast<ResourceType>(known);
  const auto parsed = ParseResourceType(Type());
  // A failed parse is not stored, so the next call tries again.
  if (parsed) parsedType_.value.store(static_cast<std::int32_t>(*parsed));
  return parsed;
}

}  // namespace model
