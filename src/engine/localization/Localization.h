#pragma once
// The localization service: string tables per locale, the selected locale and its change event.
//
// Tables live in <folder>/<locale code>.json, one JSON object per table name, each mapping entry
// keys to texts:  { "Main UI": { "Close": "Fermer", ... } }.
// English ("en") holds every key; a key missing from the selected locale falls back to English.
// The service loads every file of the folder at Initialize (lazily at the first lookup when nobody
// called it) and is used on the main thread only.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Event.h"

namespace engine {

struct Locale {
  std::string code;  // identifier code, the file name: "en", "fr", "pt-BR"
  std::string name;  // "English (en)", "French (fr)"
};

class Localization {
 public:
  static constexpr const char* kFallbackCode = "en";

  // Loads the tables of folder (default: <resources>/localization). Files that are not valid
  // tables are logged and skipped; the rest load. Selects English, or the first locale, unless a
  // locale with the previously selected code still exists.
  static void Initialize();
  static void Initialize(const std::filesystem::path& folder);
  static bool IsInitialized();

  // In code order, English first.
  static const std::vector<Locale>& AvailableLocales();
  // The selected locale, or none when no locale was loaded.
  static const Locale* SelectedLocale();
  // Selects the locale with this code; false (and no change) when there is none.
  static bool SetSelectedLocale(const std::string& code);
  static const Locale* GetLocale(const std::string& code);
  // Raised after the selected locale changed (and after Initialize).
  static Event<>& SelectedLocaleChanged();

  // The entry's text in the selected locale (English when missing there); none when missing in
  // both.
  static std::optional<std::string> Find(const std::string& table, const std::string& key);
  // Like Find, with the service's missing-entry text when there is no entry, then filled with
  // the arguments (see Format).
  static std::string GetString(const std::string& table, const std::string& key,
                               const std::vector<std::string>& arguments = {});
  static std::string MissingEntryText(const std::string& table, const std::string& key);

  // Composite formatting: "{0}" takes arguments[0], "{{" and "}}" are literal braces. A
  // placeholder without an argument, or malformed, stays as written.
  static std::string Format(const std::string& text, const std::vector<std::string>& arguments);

  // The English name of a language code ("fr" -> "French"), or the code itself.
  static std::string LanguageName(const std::string& code);

  // Forgets every table and the selection (tests). Subscribers stay subscribed.
  static void Reset();
};

}  // namespace engine
