#pragma once
// Spoken keywords: valid when enough expected keywords start words of what the
// learner said. A live rule tests the last words of the partial transcript.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/Rule.h"

namespace model {

class KeyWords {
 public:
  std::optional<std::vector<std::string>> Words;  // in order, duplicates count each time
  std::int32_t MinimalScore = 0;

  // Score: the entries of Words that prefix some heard word. No text at all
  // passes only a score of 0 or less.
  bool AreMatchedBy(const std::optional<std::string>& text) const;
  template <class Self = void>
  static auto JsonMembers();
};

class RuleMatchKeyWords : public Rule {
 public:
  static constexpr const char* TypeName = "MatchKeyWords";
  static constexpr int WordNumberToTest = 3;

  RuleMatchKeyWords() : Rule(std::string(TypeName)) {}

  // Set from Data once reading ends: its JSON text, or an empty set when it
  // is absent or unreadable.
  model::KeyWords KeyWords;

  bool IsValid(const ITopicScript* topicScript) const override;
  void LoadKeyWords();
  template <class Self = void>
  static auto JsonMembers();
};

class RuleMatchSentence : public Rule {
 public:
  static constexpr const char* TypeName = "MatchSentence";
  RuleMatchSentence() : Rule(std::string(TypeName)) {}

  // Data is the reference sentence; valid when more than 0.6 of its words
  // were heard, or at once when there is no reference.
  bool IsValid(const ITopicScript* topicScript) const override;
  template <class Self = void>
  static auto JsonMembers();
};

}  // namespace model
