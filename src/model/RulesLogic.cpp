/*
 * Combines the conditions of other rules in the same tag, found by name through ModelHelper.
 * LoadRuleNames fills RuleNames from Data, TestNamed turns the names into results, and the AND, OR
 * and XOR kinds reduce these to one answer. RuleNOT looks up its single rule itself.
 */
#include "model/RulesLogic.h"

#include "model/DocumentJson.h"
#include "model/IExperiencePlayer.h"
#include "model/ModelHelper.h"

namespace model::RulesLogic {

void AbstractRuleLogic::LoadRuleNames() {
  const std::string what = "the \"Data\" of a logical rule is not a list of rule names";
  if (!Data) throw std::invalid_argument(what);
  try {
    const auto names = engine::json::Parse(*Data);
    if (!names.is_array()) throw std::invalid_argument(what);
    RuleNames = engine::json::FromJson<std::vector<std::string>>(names);
  } catch (const engine::json::JsonException& e) {
    throw std::invalid_argument(what + ": " + e.what());
  }
}

std::optional<std::vector<bool>> AbstractRuleLogic::TestNamed(const ITopicScript* topicScript) const {
  if (!topicScript) return std::nullopt;
  std::vector<bool> results;
  for (const auto& name : RuleNames) {
    auto rule = ModelHelper::GetRuleByName(topicScript->topic(), name);
    if (!rule) return std::nullopt;
    // IsValid is called rather than Validate, so the named rules keep their validated flags and
    // their blocks are not consulted. No result ends the loop early, so effects such as storing a
    // gesture happen even when an earlier rule already decides the answer.
    results.push_back(rule->IsValid(topicScript));
  }
  return results;
}

bool RuleAND::IsValid(const ITopicScript* topicScript) const {
  auto results = TestNamed(topicScript);
  if (!results) return false;
  for (bool r : *results)
    if (!r) return false;
  return true;
}

bool RuleOR::IsValid(const ITopicScript* topicScript) const {
  auto results = TestNamed(topicScript);
  if (!results) return false;
  for (bool r : *results)
    if (r) return true;
  return false;
}

bool RuleXOR::IsValid(const ITopicScript* topicScript) const {
  auto results = TestNamed(topicScript);
  if (!results) return false;
  std::size_t valid = 0;
  for (bool r : *results)
    if (r) ++valid;
  return valid % 2 == 0;
}

bool RuleNOT::IsValid(const ITopicScript* topicScript) const {
  if (!topicScript) return false;
  auto rule = ModelHelper::GetRuleByName(topicScript->topic(), RuleName);
  // A rule that is not found answers false, not the opposite of a failed test.
  return rule && !rule->IsValid(topicScript);
}

}  // namespace model::RulesLogic
