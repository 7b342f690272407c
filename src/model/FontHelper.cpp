/*
 * Finds the font of a family, falling back to the default font, and remembers the result by font
 * type and family. One mutex guards the cache and is held through lookup, loading and insertion,
 * so two threads never load the same entry twice, but a loader must not call back into FontHelper.
 */
#include "model/FontHelper.h"

#include <array>

#include "engine/text/Font.h"

namespace model {
namespace {

// Indexed by the numeric value of FontsEnum, so the order must follow the enumeration.
constexpr std::array<const char*, 21> kFamilies = {
    "ShareTechRegular",  "Raleway",           "RalewaySemiBold",    "OpenSansLight",         "OpenSansRegular",
    "OpenSansSemiBold",  "BungeeRegular",     "LatoBold",           "LatoRegular",           "MontserratBold",
    "MontserratRegular", "MuktaMalarSemiBold", "NunitoRegular",     "OpenSansCondensedBold", "MonotonRegular",
    "RobotoMonoRegular", "Monoid",            "dejavu",             "karla",                 "spartan",
    "FranklinGothicBook"};

std::mutex g_mutex;
// The type belongs in the key because the stored pointers are untyped and GetFont casts them back
// without a check.
std::map<std::pair<std::type_index, FontsEnum>, std::shared_ptr<void>> g_cache;

std::shared_ptr<void> TryLoad(const std::function<std::shared_ptr<void>(const std::string&)>& load,
                              const std::string& path) {
  try {
    return load(path);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

std::string FontHelper::FamilyName(FontsEnum family) {
  // A negative value becomes a huge index here and so also gets the default.
  const auto i = static_cast<std::size_t>(family);
  return i < kFamilies.size() ? kFamilies[i] : DEFAULT_FONT;
}

std::string FontHelper::FontPath(FontsEnum family) { return "Font/" + FamilyName(family); }

std::shared_ptr<void> FontHelper::GetFontAny(std::type_index type, FontsEnum family, const Loader& load) {
  std::lock_guard lock(g_mutex);
  const auto key = std::make_pair(type, family);
  if (auto it = g_cache.find(key); it != g_cache.end()) return it->second;
  auto font = TryLoad(load, FontPath(family));
  if (!font) font = TryLoad(load, std::string("Font/") + DEFAULT_FONT);
  // A fallback is stored under the requested family. A total failure is not stored, so the next
  // call tries again.
  if (font) g_cache.emplace(key, font);
  return font;
}

std::shared_ptr<engine::Font> FontHelper::GetFont(FontsEnum family) { return GetFont<engine::Font>(family); }

void FontHelper::Reset() {
  std::lock_guard lock(g_mutex);
  g_cache.clear();
}

}  // namespace model
