#pragma once
// The localized interface texts: one entry per key of the string table "Main UI" (StringKeys.h).
// Each entry keeps the text of the selected locale and is sent the new text by the localization
// service when the locale changes, so code reads a ready text. The entries are created together
// at the first use. Main thread only.
//
//   std::string title = Strings::Close;                      // the current text ("" until delivered)
//   std::string detail = Strings::MissingResourceErrorDetail({"a.jpg, b.mp4"});
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/StringKeys.h"
#include "engine/core/Event.h"
#include "engine/localization/LocalizedString.h"

namespace app {

class Strings {
 public:
  static constexpr const char* TableName = "Main UI";

  class MainUILocalizedString {
   public:
    explicit MainUILocalizedString(std::string key);
    virtual ~MainUILocalizedString() = default;
    MainUILocalizedString(const MainUILocalizedString&) = delete;
    MainUILocalizedString& operator=(const MainUILocalizedString&) = delete;

    // The current text in the selected locale; none until the service has delivered it.
    std::optional<std::string> LocalizedString;
    // The change handler: stores each text the service delivers.
    void UpdateString(const std::string& text) { LocalizedString = text; }

    const std::string& Key() const { return reference_.TableEntryReference(); }
    std::string ToString() const { return LocalizedString.value_or(std::string()); }
    operator std::string() const { return ToString(); }

   protected:
    engine::LocalizedString reference_;
    engine::ScopedSubscription subscription_;
  };

  class SmartMainUILocalizedString : public MainUILocalizedString {
   public:
    SmartMainUILocalizedString(std::string key, int argumentCount);
    // Hands the arguments to the service's string, refreshes it, and returns its text (composite
    // formatted when it still holds "{0}").
    std::string GetFilledLocalizeString(const std::vector<std::string>& arguments);
    const int argumentCount;
  };

  enum class KeyId : int {
#define MORVEL_STRINGS_ID(k) k,
    MORVEL_MAIN_UI_KEYS(MORVEL_STRINGS_ID, MORVEL_STRINGS_ID)
#undef MORVEL_STRINGS_ID
  };

  // A plain entry, named by its key.
  struct Entry {
    KeyId id;
    MainUILocalizedString& get() const;
    const std::optional<std::string>& LocalizedString() const { return get().LocalizedString; }
    std::string ToString() const { return get().ToString(); }
    operator std::string() const { return ToString(); }
  };

#define MORVEL_STRINGS_PLAIN(k) static constexpr Entry k{KeyId::k};
#define MORVEL_STRINGS_SMART(k)
  MORVEL_MAIN_UI_KEYS(MORVEL_STRINGS_PLAIN, MORVEL_STRINGS_SMART)
#undef MORVEL_STRINGS_PLAIN
#undef MORVEL_STRINGS_SMART

  // The four entries with one argument.
  static std::string PluralReconnectInfo(const std::vector<std::string>& arguments);
  static std::string ThreeDObjectErrorDetail(const std::vector<std::string>& arguments);
  static std::string DownloadFileNotFoundDetail(const std::vector<std::string>& arguments);
  static std::string DownloadFileRefusedDetail(const std::vector<std::string>& arguments);
  static std::string DownloadFileDamagedDetail(const std::vector<std::string>& arguments);
  static std::string DownloadConnectionLostDetail(const std::vector<std::string>& arguments);
  static std::string MissingResourceErrorDetail(const std::vector<std::string>& arguments);
  static std::string MissingResources(const std::vector<std::string>& arguments);

  // Every key in declaration order.
  static const std::vector<std::string>& Keys();
  static bool TakesArgument(std::string_view key);
  // The entry of a key; std::out_of_range for a key the table does not declare.
  static MainUILocalizedString& Get(std::string_view key);
  static MainUILocalizedString& Get(KeyId id);
  // Drops the entries (tests); the next use creates them again.
  static void Reset();

 private:
  static SmartMainUILocalizedString& Smart(KeyId id);
};

}  // namespace app
