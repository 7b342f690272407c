// The codecs of the rules.
#include "model/DocumentJson.h"

void engine::json::Codec<std::shared_ptr<model::Rule>>::Read(const Json& j, std::shared_ptr<model::Rule>& v,
                                                            Context& ctx) {
  if (!j.is_object()) ctx.Fail(std::string("expected rule object, got ") + KindName(j));
  // Has to stay alive until the function returns, so that it spans the whole of ReadPointee.
  detail::FreshScope fresh(ctx);
  v = detail::ReadPointee<model::Rule>(j, ctx);
}

engine::json::Json engine::json::Codec<std::shared_ptr<model::Rule>>::Write(const std::shared_ptr<model::Rule>& v,
                                                                           Context& ctx) {
  // A null pointer has no rule to hand to WritePointee. Read accepts objects only, so this null
  // would end in its ctx.Fail.
  if (!v) return Json(nullptr);
  return detail::WritePointee<model::Rule>(*v, ctx);
}

MODEL_JSON_INSTANTIATE(MODEL_JSON_RULES)
