// The codecs of the media entries and of the manifest.
#include "model/DocumentJson.h"

namespace model {

// The groups are collected in out and moved over at the end, so an exception part-way leaves the
// caller's groups as they were.
void ResourceGroupsConverter::Read(const json::Json& j, ResourceGroups& groups, json::Context& ctx) {
  if (!j.is_object()) ctx.Fail(std::string("expected object of resource groups, got ") + json::KindName(j));
  ResourceGroups out;
  out.reserve(j.size());
  for (const auto& [name, value] : j.get_ref<const json::Json::object_t&>()) {
    json::Context::Scope scope(ctx, name);
    std::optional<ResourceList> list;
    json::Codec<std::optional<ResourceList>>::Read(value, list, ctx);
    // A group read without a list is kept, so its name survives and the groups keep the order in
    // which the object is iterated.
    out.emplace_back(name, std::move(list));
  }
  groups = std::move(out);
}

json::Json ResourceGroupsConverter::Write(const ResourceGroups& groups, json::Context& ctx) {
  json::Json out = json::Json::object();
  for (const auto& [name, list] : groups) {
    json::Context::Scope scope(ctx, name);
    // Assigning by key means that of two groups with one name the later replaces the earlier.
    out[name] = json::Codec<std::optional<ResourceList>>::Write(list, ctx);
  }
  return out;
}

}  // namespace model

MODEL_JSON_INSTANTIATE(MODEL_JSON_MEDIA)
