/*
 * Tests text and paths before they are used on the disk. The predicates answer true or false,
 * while the Check functions and Confine turn a false answer into an UnsafePathException that shows
 * the refused value with its control characters escaped. Containment is decided on the absolute,
 * normalised text of both paths, so neither has to exist. No state is kept between calls.
 */
#include "content/storage/PathGuard.h"

#include <cctype>

namespace content::PathGuard {

namespace fs = std::filesystem;

namespace {
// Escapes controls so that a refused value cannot break up a message or log line: a newline comes
// out as the four characters \x0a.
std::string Shown(std::string_view value) {
  std::string out;
  for (char c : value) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}
}  // namespace

bool IsSafeName(std::string_view value) {
  if (value.empty() || value == "." || value == "..") return false;
  for (char c : value) {
    // Plain char may be signed. Without the cast, the bytes of a UTF-8 letter would be negative,
    // fall below 0x20 and be refused as controls.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '/' || c == '\\') return false;
  }
  return true;
}

void CheckName(std::string_view value, std::string_view what, bool allowEmpty) {
  if (value.empty() && allowEmpty) return;
  if (!IsSafeName(value))
    throw UnsafePathException("Invalid " + std::string(what) + " \"" + Shown(value) +
                              "\": it cannot be used as a file name");
}

bool IsColor(std::string_view value) {
  if (value.size() < 2 || value[0] != '#') return false;
  for (char c : value.substr(1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

void CheckColor(std::string_view value, std::string_view what) {
  if (!IsColor(value)) throw UnsafePathException("Invalid " + std::string(what) + " \"" + Shown(value) + "\"");
}

// Compares whole path elements, not characters, so "/a/bc" is not inside "/a/b". Normalising first
// folds "..", so "/a/b/../c" is compared as "/a/c".
bool IsInside(const fs::path& root, const fs::path& path) {
  fs::path r = fs::absolute(root).lexically_normal();
  fs::path p = fs::absolute(path).lexically_normal();
  auto ri = r.begin(), re = r.end();
  auto pi = p.begin(), pe = p.end();
  // A trailing separator leaves an empty last element: ignore it.
  if (ri != re && std::prev(re)->empty()) --re;
  // A path that ends before the root does is outside; one that ends together with it is the root
  // itself and counts as inside.
  for (; ri != re; ++ri, ++pi)
    if (pi == pe || *ri != *pi) return false;
  return true;
}

fs::path Confine(const fs::path& root, const fs::path& path) {
  if (!IsInside(root, path))
    throw UnsafePathException("The path " + Shown(path.string()) + " lies outside " + root.string());
  return fs::absolute(path).lexically_normal();
}

bool IsWebUrl(const std::string& url) {
  std::string lower;
  for (char c : url.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::size_t rest = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
  if (rest == 0 || url.size() <= rest) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f) return false;  // no spaces or controls
  return true;
}

bool IsSafeExperienceKey(const std::string& text, bool allowEmpty) {
  if (text.empty()) return allowEmpty;
  if (text.size() > 128) return false;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

}  // namespace content::PathGuard
