/*
 * Scans a tag's rules in list order, skipping null entries, so with duplicate names the earliest
 * rule wins.
 */
#include "model/ModelHelper.h"

#include "model/Rule.h"
#include "model/Topic.h"

namespace model::ModelHelper {

std::shared_ptr<Rule> GetRuleByName(const Topic& topic, const std::optional<std::string>& name) {
  if (!topic.Rules) return nullptr;
  for (const auto& rule : *topic.Rules)
    if (rule && rule->Name == name) return rule;
  return nullptr;
}

}  // namespace model::ModelHelper
