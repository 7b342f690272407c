#pragma once
#include <memory>
#include <optional>
#include <string>

namespace model {

class Rule;
class Topic;

namespace ModelHelper {

// The first rule of the tag with that name (ordinal; no name matches a rule
// without one), or null.
std::shared_ptr<Rule> GetRuleByName(const Topic& topic, const std::optional<std::string>& name);

}  // namespace ModelHelper
}  // namespace model
