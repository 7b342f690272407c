#pragma once
// Checks for values from documents, lists and links before they become parts of a path.
// A value that fails is refused with UnsafePathException before anything touches the disk.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace content {

class UnsafePathException : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

namespace PathGuard {

// True for a value usable as one file or folder name: not empty, not "." or "..", and without
// "/", "\", NUL or any other control character. "%" is an ordinary character here: names are
// never decoded on the way to the disk (addresses escape it).
bool IsSafeName(std::string_view value);
// Throws UnsafePathException naming what the value is ("experience id", "language", ...).
// allowEmpty lets "" through (an absent language).
void CheckName(std::string_view value, std::string_view what, bool allowEmpty = false);
// A colour text: "#" followed by one or more hexadecimal digits.
bool IsColor(std::string_view value);
void CheckColor(std::string_view value, std::string_view what = "colour");
// Throws UnsafePathException unless path, normalised, is root or lies inside it; returns the
// normalised path.
std::filesystem::path Confine(const std::filesystem::path& root, const std::filesystem::path& path);
bool IsInside(const std::filesystem::path& root, const std::filesystem::path& path);
// Experience ids and languages from a door or a link become folder names: letters, digits, '-'
// and '_' only, at most 128 characters.
bool IsSafeExperienceKey(const std::string& text, bool allowEmpty);
// http:// or https:// (any case) followed by a host, without spaces or controls; nothing else is
// handed to the platform opener.
bool IsWebUrl(const std::string& url);

}  // namespace PathGuard

}  // namespace content
