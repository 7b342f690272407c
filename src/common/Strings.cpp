/*
 * Builds the table of localized entries from one key list and serves them by id or by name. The
 * list expands in the same order into KeyId and KeyInfos, and Entries follows KeyInfos, so one
 * index fits all three. The entries are made on the first Get and stay until Reset; texts with an
 * argument go through Smart to GetFilledLocalizeString.
 */
#include "common/Strings.h"

#include <stdexcept>

#include "engine/localization/Localization.h"

namespace app {

namespace {

struct KeyInfo {
  const char* key;
  bool smart;
};

// A key's place in the list decides its flag: keys passed to the second macro become smart.
const std::vector<KeyInfo>& KeyInfos() {
  static const std::vector<KeyInfo> infos = {
#define MORVEL_STRINGS_PLAIN_INFO(k) {#k, false},
#define MORVEL_STRINGS_SMART_INFO(k) {#k, true},
      MORVEL_MAIN_UI_KEYS(MORVEL_STRINGS_PLAIN_INFO, MORVEL_STRINGS_SMART_INFO)
#undef MORVEL_STRINGS_PLAIN_INFO
#undef MORVEL_STRINGS_SMART_INFO
  };
  return infos;
}

using Table = std::vector<std::unique_ptr<Strings::MainUILocalizedString>>;

// A pointer rather than the table itself, so that null can mean "not built yet" and Reset can
// bring that state back.
std::unique_ptr<Table>& Holder() {
  static std::unique_ptr<Table> table;
  return table;
}

Table& Entries() {
  auto& holder = Holder();
  if (!holder) {
    // Filled as a local first: if making an entry throws, the holder stays null and the next call
    // starts over.
    auto table = std::make_unique<Table>();
    table->reserve(KeyInfos().size());
    for (const auto& info : KeyInfos()) {
      // Smart entries must be made as the derived type, since Smart casts down without a check.
      if (info.smart) table->push_back(std::make_unique<Strings::SmartMainUILocalizedString>(info.key, 1));
      else table->push_back(std::make_unique<Strings::MainUILocalizedString>(info.key));
    }
    holder = std::move(table);
  }
  return *holder;
}

}  // namespace

Strings::MainUILocalizedString::MainUILocalizedString(std::string key) : reference_(TableName, std::move(key)) {
  // The handler captures this, so an entry must keep its address; copying is deleted and the table
  // holds entries by pointer. subscription_ is declared after reference_ and is therefore
  // destroyed first.
  subscription_ = reference_.Subscribe([this](const std::string& text) { UpdateString(text); });
}

Strings::SmartMainUILocalizedString::SmartMainUILocalizedString(std::string key, int count)
    : MainUILocalizedString(std::move(key)), argumentCount(count) {}

std::string Strings::SmartMainUILocalizedString::GetFilledLocalizeString(const std::vector<std::string>& arguments) {
  reference_.Arguments = arguments;
  // Must come before ToString, which reads the text last stored by UpdateString. If none was ever
  // delivered, the result is an empty string.
  reference_.RefreshString();
  std::string text = ToString();
  if (text.find("{0}") != std::string::npos) return engine::Localization::Format(text, arguments);
  return text;
}

Strings::MainUILocalizedString& Strings::Entry::get() const { return Strings::Get(id); }

Strings::MainUILocalizedString& Strings::Get(KeyId id) {
  auto& table = Entries();
  // A negative id becomes a huge size_t, so the one comparison below rejects both ends.
  auto i = static_cast<size_t>(id);
  if (i >= table.size()) throw std::out_of_range("No entry with this id in \"Main UI\"");
  return *table[i];
}

Strings::MainUILocalizedString& Strings::Get(std::string_view key) {
  const auto& infos = KeyInfos();
  for (size_t i = 0; i < infos.size(); ++i)
    if (key == infos[i].key) return *Entries()[i];
  throw std::out_of_range("No entry \"" + std::string(key) + "\" in \"Main UI\"");
}

const std::vector<std::string>& Strings::Keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    for (const auto& info : KeyInfos()) k.emplace_back(info.key);
    return k;
  }();
  return keys;
}

// An unknown key gives false here, whereas Get throws for it.
bool Strings::TakesArgument(std::string_view key) {
  for (const auto& info : KeyInfos())
    if (key == info.key) return info.smart;
  return false;
}

// Pass smart keys only: the cast is unchecked, and a plain entry would be undefined behaviour.
Strings::SmartMainUILocalizedString& Strings::Smart(KeyId id) {
  return static_cast<SmartMainUILocalizedString&>(Get(id));
}

std::string Strings::PluralReconnectInfo(const std::vector<std::string>& arguments) {
  return Smart(KeyId::PluralReconnectInfo).GetFilledLocalizeString(arguments);
}
std::string Strings::DownloadFileNotFoundDetail(const std::vector<std::string>& arguments) {
  return Smart(KeyId::DownloadFileNotFoundDetail).GetFilledLocalizeString(arguments);
}
std::string Strings::DownloadFileRefusedDetail(const std::vector<std::string>& arguments) {
  return Smart(KeyId::DownloadFileRefusedDetail).GetFilledLocalizeString(arguments);
}
std::string Strings::DownloadFileDamagedDetail(const std::vector<std::string>& arguments) {
  return Smart(KeyId::DownloadFileDamagedDetail).GetFilledLocalizeString(arguments);
}
std::string Strings::DownloadConnectionLostDetail(const std::vector<std::string>& arguments) {
  return Smart(KeyId::DownloadConnectionLostDetail).GetFilledLocalizeString(arguments);
}
std::string Strings::ThreeDObjectErrorDetail(const std::vector<std::string>& arguments) {
  return Smart(KeyId::ThreeDObjectErrorDetail).GetFilledLocalizeString(arguments);
}
std::string Strings::MissingResourceErrorDetail(const std::vector<std::string>& arguments) {
  return Smart(KeyId::MissingResourceErrorDetail).GetFilledLocalizeString(arguments);
}
std::string Strings::MissingResources(const std::vector<std::string>& arguments) {
  return Smart(KeyId::MissingResources).GetFilledLocalizeString(arguments);
}

// Destroys the entries, so references obtained from Get before this call dangle.
void Strings::Reset() { Holder().reset(); }

}  // namespace app
