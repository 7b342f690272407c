/*
 * Checks what a learner said on a mic tag against keywords or a reference sentence. Both kinds
 * pass the transcript to StringHelpers, which normalises and splits it, and compare the resulting
 * count with a minimum. LoadKeyWords must run after Data is set, since RuleMatchKeyWords tests its
 * parsed KeyWords, while RuleMatchSentence reads Data directly.
 */
#include "model/RuleMatchKeyWords.h"

#include "engine/core/Log.h"
#include "model/DocumentJson.h"
#include "model/IExperiencePlayer.h"
#include "model/StringHelpers.h"

namespace model {
namespace {

constexpr const char* kNotMic = "Mic Rule attached to a non mic topic";

bool IsMicComponent(const ITopicScript* topicScript) {
  if (topicScript && topicScript->IsMic()) return true;
  engine::Log::Error(kNotMic);
  return false;
}

}  // namespace

bool KeyWords::AreMatchedBy(const std::optional<std::string>& text) const {
  if (!text) return MinimalScore <= 0;
  // Words "hel", "hel" and "wor" against "hello there" score 2, so a MinimalScore of 2 passes and
  // 3 does not.
  std::int64_t score = 0;
  if (Words)
    for (const auto& word : *Words)
      if (StringHelpers::MatchPrefix(*text, word)) ++score;
  return score >= MinimalScore;
}

void RuleMatchKeyWords::LoadKeyWords() {
  KeyWords = model::KeyWords{};
  if (!Data) return;
  try {
    KeyWords = engine::json::Read<model::KeyWords>(*Data);
  } catch (const std::exception&) {
    KeyWords = model::KeyWords{};
  }
}

bool RuleMatchKeyWords::IsValid(const ITopicScript* topicScript) const {
  if (!IsMicComponent(topicScript)) return false;
  if (!IsLive()) return KeyWords.AreMatchedBy(topicScript->Result());
  const auto words = StringHelpers::SplitWords(topicScript->liveResult().value_or(""));
  constexpr auto kLast = static_cast<std::size_t>(WordNumberToTest);
  // Five words give first = 2 and keep the last three; the size test stops the unsigned
  // subtraction from wrapping when there are fewer.
  const std::size_t first = words.size() > kLast ? words.size() - kLast : 0;
  std::string lastWords;
  for (std::size_t i = first; i < words.size(); ++i) {
    lastWords += words[i];
    lastWords += ' ';
  }
  return KeyWords.AreMatchedBy(lastWords);
}

bool RuleMatchSentence::IsValid(const ITopicScript* topicScript) const {
  if (!Data) return true;
  if (!IsMicComponent(topicScript)) return false;
  const float common = StringHelpers::MatchingString(topicScript->Result(), *Data);
  // SplitWords gives at least one word, so needed is at least 0.6 and an absent Result, which
  // counts 0, fails.
  const auto referenceWords = static_cast<float>(StringHelpers::SplitWords(*Data).size());
  // Single precision on purpose: 5 reference words need 4 heard, 10 need 7.
  const float needed = 0.6f * referenceWords;
  return common > needed;
}

}  // namespace model
