#include "player/PlayerServices.h"

#include <cctype>
#include <filesystem>

#include "content/storage/MediaHelper.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Log.h"
#include "engine/platform/UrlOpener.h"
#include "model/ResourceManifest.h"

namespace player {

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

void SystemUrlOpener::Open(const std::string& url) {
  if (!IsWebUrl(url)) return;
  // The platform opener: no shell, stricter text checks, and the child is reaped.
  engine::XdgUrlOpener opener;
  opener.OpenURL(url);
}

}  // namespace player
