#include "model/DocumentJson.h"

void engine::json::Codec<std::shared_ptr<model::Rule>>::Read(const Json& j, std::shared_ptr<model::Rule>& v,
                                                            Context& ctx) {
  if (!j.is_object()) ctx.Fail(std::string("expected rule object, got ") + KindName(j));
  detail::FreshScope fresh(ctx);
  v = detail::ReadPointee<model::Rule>(j, ctx);
}

engine::json::Json engine::json::Codec<std::shared_ptr<model::Rule>>::Write(const std::shared_ptr<model::Rule>& v,
                                                                           Context& ctx) {
  if (!v) return Json(nullptr);
  return detail::WritePointee<model::Rule>(*v, ctx);
}

namespace model {

void ResourceGroupsConverter::Read(const json::Json& j, ResourceGroups& groups, json::Context& ctx) {
  if (!j.is_object()) ctx.Fail(std::string("expected object of resource groups, got ") + json::KindName(j));
  ResourceGroups out;
  out.reserve(j.size());
  for (const auto& [name, value] : j.get_ref<const json::Json::object_t&>()) {
    json::Context::Scope scope(ctx, name);
    std::optional<ResourceList> list;
    json::Codec<std::optional<ResourceList>>::Read(value, list, ctx);
    out.emplace_back(name, std::move(list));
  }
  groups = std::move(out);
}

json::Json ResourceGroupsConverter::Write(const ResourceGroups& groups, json::Context& ctx) {
  json::Json out = json::Json::object();
  for (const auto& [name, list] : groups) {
    json::Context::Scope scope(ctx, name);
    out[name] = json::Codec<std::optional<ResourceList>>::Write(list, ctx);
  }
  return out;
}

}  // namespace model

#define MODEL_JSON_INSTANTIATE(T)                                  \
  template T engine::json::FromJson<T>(const engine::json::Json&); \
  template engine::json::Json engine::json::ToJson<T>(const T&);
MODEL_JSON_DOCUMENT_TYPES(MODEL_JSON_INSTANTIATE)
#undef MODEL_JSON_INSTANTIATE
