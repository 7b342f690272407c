#pragma once
// The media of an experience grouped by resource type name, and the index of
// the groups that name a ResourceType by media name.
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/Resource.h"

namespace model {

using ResourceList = std::vector<std::shared_ptr<Resource>>;
// Groups in document order; a group may hold null.
using ResourceGroups = std::vector<std::pair<std::string, std::optional<ResourceList>>>;
using ResourceIndex = std::unordered_map<std::string, std::shared_ptr<Resource>>;

// The index cannot be built: two resources share a name, or one has none.
class ResourceIndexException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ResourceManifest {
 public:
  ResourceManifest() = default;
  explicit ResourceManifest(ResourceGroups resources) : Resources(std::move(resources)) {}
  // A copy has the same groups and builds its own index.
  ResourceManifest(const ResourceManifest& other) : Resources(other.Resources) {}
  ResourceManifest& operator=(const ResourceManifest& other) {
    if (this != &other) {
      std::lock_guard lock(indexMutex_);
      Resources = other.Resources;
      index_.reset();
    }
    return *this;
  }

  ResourceGroups Resources;

  // Built on first use and kept: each group named by a ResourceType member
  // (exact name or decimal number) gives its resources that type's name and
  // indexes them by Name. A repeated or missing name fails with
  // ResourceIndexException and leaves no index, so every later use fails the
  // same way instead of seeing part of the media.
  const ResourceIndex& ResourcesById() const;

  template <class Self = void>
  static auto JsonMembers();

 private:
  mutable std::mutex indexMutex_;
  mutable std::shared_ptr<const ResourceIndex> index_;
};

}  // namespace model
