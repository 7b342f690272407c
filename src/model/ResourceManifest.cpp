/*
 * Builds the lookup from media name to resource once, under a mutex, and then serves the kept one.
 * A first pass fills local containers and may throw; only after it ends are the resource types
 * written and the index published. Later edits of Resources do not reach a kept index; copy
 * assignment drops it.
 */
#include "model/ResourceManifest.h"

namespace model {

const ResourceIndex& ResourceManifest::ResourcesById() const {
  std::lock_guard lock(indexMutex_);
  if (index_) return *index_;
  // Check everything first, so a failure changes nothing.
  auto index = std::make_shared<ResourceIndex>();
  std::vector<std::pair<Resource*, const char*>> typed;
  std::unordered_map<std::string, std::string> groupOf;
  for (const auto& [group, list] : Resources) {
    const auto type = ParseResourceType(group);
    if (!type || !list) continue;
    const char* typeName = ResourceTypeName(*type);
    for (const auto& resource : *list) {
      if (!resource || !resource->Name)
        throw ResourceIndexException("A resource of the group \"" + group + "\" has no name");
      const std::string& name = *resource->Name;
      // If two groups both hold "intro", the second emplace is refused and groupOf still gives the
      // first group for the message.
      if (!index->emplace(name, resource).second)
        throw ResourceIndexException("Duplicate resource name \"" + name + "\" in the groups \"" + groupOf[name] +
                                     "\" and \"" + group + "\"");
      groupOf.emplace(name, group);
      typed.emplace_back(resource.get(), typeName);
    }
  }
  for (auto& [resource, typeName] : typed) resource->set_Type(std::string(typeName));
  index_ = std::move(index);
  return *index_;
}

}  // namespace model
