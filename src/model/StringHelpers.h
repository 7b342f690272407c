#pragma once
// Text operations of the speech rules. Words are the pieces between single
// spaces: two spaces in a row give an empty word.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace model::StringHelpers {

// Apostrophes become spaces, then accents go: decomposition (NFD), removal of
// non-spacing marks, recomposition (NFC). Invalid UTF-8 bytes become U+FFFD.
std::string RemoveDiacritics(std::string_view text);

// Lower case, code point by code point (one culture for every device).
std::string ToLower(std::string_view text);

// Diacritics removed and lower-cased; a heard text also loses every period,
// while keywords and reference sentences keep theirs.
std::string NormalizeHeard(std::string_view text);
std::string NormalizeReference(std::string_view text);

// Split at every space.
std::vector<std::string> SplitWords(std::string_view text);

// Whether some word of the heard text starts with the whole keyword.
bool MatchPrefix(std::string_view tested, std::string_view keyword);

// The number of distinct words of the heard text found among the words of
// the reference; 0 for no text.
float MatchingString(const std::optional<std::string>& tested, std::string_view reference);

}  // namespace model::StringHelpers
