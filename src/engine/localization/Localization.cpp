/*
 * Loads one JSON file of string tables per locale, keeps track of which locale is selected, and
 * answers text lookups with a fallback to English. All state sits in one static object that the
 * static methods share. Lookups and locale queries first make sure that loading has happened, then
 * search the selected locale's tables and after them the fallback's. Loading and changing the
 * selection both end by raising the same event, after the new state is complete, so handlers can
 * query the service at once.
 */
#include "engine/localization/Localization.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"

namespace engine {

namespace {

using Table = std::map<std::string, std::string>;
using Tables = std::map<std::string, Table>;

// The locales list and the tables map hold the same codes, and selected is either empty or one of
// them. Code that changes one of these must keep the others in step.
struct State {
  bool initialized = false;
  std::vector<Locale> locales;
  std::map<std::string, Tables> tables;  // by locale code
  std::string selected;                  // code; empty when none
  Event<> changed;
};

// Built on first use, so a subscriber in another file's static initialisation can reach the event
// without depending on initialisation order.
State& S() {
  static State s;
  return s;
}

// Codes become file names and come from file names: letters, digits, '-' and '_' only.
bool ValidCode(const std::string& code) {
  if (code.empty() || code.size() > 32) return false;
  return std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

bool LoadFile(const std::filesystem::path& file, Tables& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Log::Error("Localization: cannot read {}", file.string());
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  // With exceptions turned off, a syntax error yields a discarded value, which the next test turns
  // into a logged failure.
  nlohmann::json doc = nlohmann::json::parse(ss.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    Log::Error("Localization: {} is not a JSON object of tables", file.string());
    return false;
  }
  for (auto& [tableName, entries] : doc.items()) {
    if (!entries.is_object()) {
      Log::Warning("Localization: table \"{}\" of {} is not an object; skipped", tableName, file.string());
      continue;
    }
    // The table is created only once its value is known to be an object, so a skipped table leaves
    // no empty entry. Bad entries are dropped one at a time and the rest of the table is kept.
    Table& t = out[tableName];
    for (auto& [key, value] : entries.items()) {
      if (!value.is_string()) {
        Log::Warning("Localization: entry \"{}\" of table \"{}\" in {} is not a text; skipped", key,
                     tableName, file.string());
        continue;
      }
      t[key] = value.get<std::string>();
    }
  }
  return true;
}

// The pointer refers into the stored map and is valid until the tables are cleared by Initialize
// or Reset.
const Table* FindTable(const std::string& code, const std::string& table) {
  auto l = S().tables.find(code);
  if (l == S().tables.end()) return nullptr;
  auto t = l->second.find(table);
  return t == l->second.end() ? nullptr : &t->second;
}

void EnsureInitialized() {
  if (!S().initialized) Localization::Initialize();
}

}  // namespace

void Localization::Initialize() { Initialize(Resources::Root() / "localization"); }

void Localization::Initialize(const std::filesystem::path& folder) {
  State& s = S();
  // The selection is saved before clearing so that a reload can restore it. Clearing the locales
  // also invalidates any Locale pointer handed out earlier.
  std::string previous = s.selected;
  s.locales.clear();
  s.tables.clear();
  s.selected.clear();
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) {
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(folder, ec))
      if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
      std::string code = f.stem().string();
      if (!ValidCode(code)) {
        Log::Warning("Localization: {} does not name a locale; skipped", f.string());
        continue;
      }
      Tables t;
      // A file that fails to load adds neither tables nor a locale, so it can't be selected.
      if (!LoadFile(f, t)) continue;
      s.tables[code] = std::move(t);
      s.locales.push_back({code, LanguageName(code) + " (" + code + ")"});
    }
  } else {
    Log::Warning("Localization: no table folder at {}", folder.string());
  }
  std::stable_sort(s.locales.begin(), s.locales.end(), [](const Locale& a, const Locale& b) {
    bool ea = a.code == kFallbackCode, eb = b.code == kFallbackCode;
    // When exactly one of the two is the fallback, it goes first: "de", "en", "fr" become "en",
    // "de", "fr". This also makes front() below pick English whenever it was loaded.
    if (ea != eb) return ea;
    return a.code < b.code;
  });
  if (!s.locales.empty()) {
    if (!previous.empty() && s.tables.count(previous))
      s.selected = previous;
    else
      s.selected = s.locales.front().code;
  }
  // Set before the event is raised, since a handler that looks up a text would otherwise start
  // Initialize again. It is set even when nothing was loaded, so a missing folder is not searched
  // again on each lookup.
  s.initialized = true;
  s.changed.Invoke();
}

bool Localization::IsInitialized() { return S().initialized; }

const std::vector<Locale>& Localization::AvailableLocales() {
  EnsureInitialized();
  return S().locales;
}

const Locale* Localization::GetLocale(const std::string& code) {
  EnsureInitialized();
  for (auto& l : S().locales)
    if (l.code == code) return &l;
  return nullptr;
}

const Locale* Localization::SelectedLocale() {
  EnsureInitialized();
  return S().selected.empty() ? nullptr : GetLocale(S().selected);
}

bool Localization::SetSelectedLocale(const std::string& code) {
  EnsureInitialized();
  if (!GetLocale(code)) return false;
  // Selecting the current locale again succeeds without raising the event.
  if (S().selected == code) return true;
  S().selected = code;
  S().changed.Invoke();
  return true;
}

Event<>& Localization::SelectedLocaleChanged() { return S().changed; }

std::optional<std::string> Localization::Find(const std::string& table, const std::string& key) {
  EnsureInitialized();
  for (const std::string& code : {S().selected, std::string(kFallbackCode)}) {
    if (code.empty()) continue;
    if (const Table* t = FindTable(code, table)) {
      auto it = t->find(key);
      // An entry with an empty text counts as found and stops the fallback.
      if (it != t->end()) return it->second;
    }
  }
  return std::nullopt;
}

std::string Localization::MissingEntryText(const std::string& table, const std::string& key) {
  return "No translation found for '" + key + "' in " + table;
}

std::string Localization::GetString(const std::string& table, const std::string& key,
                                    const std::vector<std::string>& arguments) {
  auto text = Find(table, key);
  if (!text) return MissingEntryText(table, key);
  // Without arguments the text skips Format, so "{{" stays doubled. The missing-entry text is
  // never formatted either.
  return arguments.empty() ? *text : Format(*text, arguments);
}

// Makes one pass from left to right and never rescans inserted arguments, so braces inside them
// are kept. "{0} of {1}" with "3" and "10" gives "3 of 10". Doubled braces are tested before
// placeholders, which is why "{{0}}" comes out as "{0}".
std::string Localization::Format(const std::string& text, const std::vector<std::string>& arguments) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    if (c == '}' && i + 1 < text.size() && text[i + 1] == '}') {
      out += '}';
      ++i;
      continue;
    }
    if (c == '{') {
      size_t j = i + 1;
      size_t index = 0;
      bool digits = false;
      // At most seven digits are read, so index cannot overflow.
      while (j < text.size() && text[j] >= '0' && text[j] <= '9' && j - i < 8) {
        index = index * 10 + static_cast<size_t>(text[j] - '0');
        digits = true;
        ++j;
      }
      if (digits && j < text.size() && text[j] == '}' && index < arguments.size()) {
        out += arguments[index];
        // Moves to the closing brace, and the loop's own increment steps past it. If the
        // placeholder was rejected, only the '{' is copied below and the rest follows as ordinary
        // characters.
        i = j;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string Localization::LanguageName(const std::string& code) {
  static const std::map<std::string, std::string> names = {
      {"ar", "Arabic"},  {"de", "German"},    {"en", "English"},    {"es", "Spanish"},
      {"fr", "French"},  {"it", "Italian"},   {"ja", "Japanese"},   {"ko", "Korean"},
      {"nl", "Dutch"},   {"pl", "Polish"},    {"pt", "Portuguese"}, {"ru", "Russian"},
      {"sv", "Swedish"}, {"tr", "Turkish"},   {"zh", "Chinese"},    {"he", "Hebrew"},
      {"el", "Greek"},   {"da", "Danish"},    {"fi", "Finnish"},    {"no", "Norwegian"},
      {"cs", "Czech"},   {"hu", "Hungarian"}, {"ro", "Romanian"},   {"uk", "Ukrainian"}};
  // Only the part before the first separator is looked up: "pt-BR" gives "pt" and so "Portuguese".
  // An unknown language returns the full code with its case unchanged.
  std::string lang = code.substr(0, code.find_first_of("-_"));
  std::transform(lang.begin(), lang.end(), lang.begin(), [](unsigned char c) { return std::tolower(c); });
  auto it = names.find(lang);
  return it == names.end() ? code : it->second;
}

// Raises no event. The next lookup loads the default folder again, whichever folder was used
// before.
void Localization::Reset() {
  State& s = S();
  s.initialized = false;
  s.locales.clear();
  s.tables.clear();
  s.selected.clear();
}

}  // namespace engine
