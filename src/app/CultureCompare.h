#pragma once
// Culture-sensitive ordering of display texts (program, experience and workspace names), by the
// collation of the selected interface locale. Main thread only.
#include <string>

namespace app::CultureCompare {

// <0, 0 or >0 as a sorts before, with or after b. Texts are UTF-8.
int Compare(const std::string& a, const std::string& b);
inline bool Less(const std::string& a, const std::string& b) { return Compare(a, b) < 0; }
// Lower-cased by the rules of the selected locale.
std::string ToLower(const std::string& text);

}  // namespace app::CultureCompare
