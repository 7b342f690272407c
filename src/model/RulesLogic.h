#pragma once
// Rules that combine other rules of the same tag by name. The document reader
// does not build them: "AND", "OR", "XOR" and "NOT" read as DefaultRule.
// Built in code, AND, OR and XOR take their names from Data (a JSON array of
// strings, LoadRuleNames); NOT names its rule in RuleName.
#include <optional>
#include <string>
#include <vector>

#include "model/Rule.h"

namespace model::RulesLogic {

class AbstractRuleLogic : public Rule {
 public:
  std::vector<std::string> RuleNames;
  // std::invalid_argument when Data is not a JSON array of strings.
  void LoadRuleNames();

 protected:
  using Rule::Rule;
  // The named rules of the holding tag, each tested; nothing when a name is
  // not found.
  std::optional<std::vector<bool>> TestNamed(const ITopicScript* topicScript) const;
};

// Every named rule is valid (no names: valid).
class RuleAND : public AbstractRuleLogic {
 public:
  static constexpr const char* TypeName = "AND";
  RuleAND() : AbstractRuleLogic(std::string(TypeName)) {}
  bool IsValid(const ITopicScript* topicScript) const override;
  template <class Self = void>
  static auto JsonMembers();
};

// At least one named rule is valid (no names: not valid).
class RuleOR : public AbstractRuleLogic {
 public:
  static constexpr const char* TypeName = "OR";
  RuleOR() : AbstractRuleLogic(std::string(TypeName)) {}
  bool IsValid(const ITopicScript* topicScript) const override;
  template <class Self = void>
  static auto JsonMembers();
};

// An even number of the named rules is valid, zero included.
class RuleXOR : public AbstractRuleLogic {
 public:
  static constexpr const char* TypeName = "XOR";
  RuleXOR() : AbstractRuleLogic(std::string(TypeName)) {}
  bool IsValid(const ITopicScript* topicScript) const override;
  template <class Self = void>
  static auto JsonMembers();
};

// The named rule exists and is not valid.
class RuleNOT : public Rule {
 public:
  static constexpr const char* TypeName = "NOT";
  RuleNOT() : Rule(std::string(TypeName)) {}
  std::optional<std::string> RuleName;
  bool IsValid(const ITopicScript* topicScript) const override;
  template <class Self = void>
  static auto JsonMembers();
};

}  // namespace model::RulesLogic
