/*
 * Normalises text and compares heard words with keywords or a reference sentence. Text is decoded
 * to code points, stripped of diacritics, lower-cased and encoded again, then split at spaces.
 * Heard and reference text take the same path, except that heard text also loses its full stops.
 * The functions share no state and build new strings.
 */
#include "model/StringHelpers.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>
#include <unordered_set>

namespace model::StringHelpers {
namespace {

using CodePoints = std::vector<utf8proc_int32_t>;

// Decodes leniently: every byte that starts no valid sequence is U+FFFD.
CodePoints Decode(std::string_view text) {
  CodePoints out;
  out.reserve(text.size());
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // Stepping one byte past a bad one keeps the loop moving: the bytes FF 61 give U+FFFD and then
    // "a".
    if (n <= 0) {
      cp = 0xFFFD;
      n = 1;
    }
    out.push_back(cp);
    p += n;
    left -= n;
  }
  return out;
}

std::string Encode(const CodePoints& cps) {
  std::string out;
  out.reserve(cps.size());
  utf8proc_uint8_t buf[4];
  for (auto cp : cps) {
    const auto n = utf8proc_encode_char(cp, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
  }
  return out;
}

// Canonical decomposition or composition of valid UTF-8.
std::string Normalize(const std::string& valid, utf8proc_option_t option) {
  utf8proc_uint8_t* result = nullptr;
  const auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                              static_cast<utf8proc_ssize_t>(valid.size()), &result,
                              static_cast<utf8proc_option_t>(option | UTF8PROC_STABLE));
  // utf8proc_map allocates the result with malloc, so it must go to free; the holder also covers
  // an exception from the string built below.
  std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(result, &std::free);
  if (n < 0) return valid;  // cannot happen for valid input; keep the text
  return std::string(reinterpret_cast<const char*>(result), static_cast<std::size_t>(n));
}

std::string RemoveChar(std::string s, char c) {
  std::erase(s, c);
  return s;
}

}  // namespace

std::string RemoveDiacritics(std::string_view text) {
  CodePoints cps = Decode(text);
  // An apostrophe becomes a space, so "l'été" later splits into "l" and "ete".
  for (auto& cp : cps)
    if (cp == '\'') cp = ' ';
  // Decomposing turns "é" into "e" plus a combining accent, a nonspacing mark that the loop below
  // drops.
  const std::string decomposed = Normalize(Encode(cps), UTF8PROC_DECOMPOSE);
  CodePoints kept;
  for (auto cp : Decode(decomposed))
    if (utf8proc_category(cp) != UTF8PROC_CATEGORY_MN) kept.push_back(cp);
  // Composing again rejoins what was split without such marks, for example Hangul syllables.
  return Normalize(Encode(kept), UTF8PROC_COMPOSE);
}

std::string ToLower(std::string_view text) {
  CodePoints cps = Decode(text);
  for (auto& cp : cps) cp = utf8proc_tolower(cp);
  return Encode(cps);
}

std::string NormalizeHeard(std::string_view text) { return RemoveChar(NormalizeReference(text), '.'); }

std::string NormalizeReference(std::string_view text) { return ToLower(RemoveDiacritics(text)); }

// Empty pieces are kept: two spaces in a row give an empty word between them, and empty text gives
// one empty word.
std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (true) {
    const auto space = text.find(' ', start);
    if (space == std::string_view::npos) {
      words.emplace_back(text.substr(start));
      return words;
    }
    words.emplace_back(text.substr(start, space - start));
    start = space + 1;
  }
}

bool MatchPrefix(std::string_view tested, std::string_view keyword) {
  // An empty keyword matches whatever was heard, since SplitWords gives at least one word and each
  // starts with it.
  const std::string key = NormalizeReference(keyword);
  for (const auto& word : SplitWords(NormalizeHeard(tested)))
    if (word.starts_with(key)) return true;
  return false;
}

float MatchingString(const std::optional<std::string>& tested, std::string_view reference) {
  if (!tested) return 0;
  const auto heard = SplitWords(NormalizeHeard(*tested));
  const auto refWords = SplitWords(NormalizeReference(reference));
  const std::unordered_set<std::string> ref(refWords.begin(), refWords.end());
  // The set counts each word once: heard "yes yes no" against the reference "yes no maybe" gives
  // 2.
  std::unordered_set<std::string> counted;
  for (const auto& w : heard)
    if (ref.contains(w)) counted.insert(w);
  return static_cast<float>(counted.size());
}

}  // namespace model::StringHelpers
