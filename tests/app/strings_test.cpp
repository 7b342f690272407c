// The localized interface strings: the shipped tables, locale changes and filled entries.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "common/Strings.h"
#include "engine/localization/Localization.h"

namespace {

namespace fs = std::filesystem;
using app::Strings;

class StringsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Localization::Reset();
    Strings::Reset();
  }
  void TearDown() override {
    Strings::Reset();
    engine::Localization::Reset();
    if (!folder.empty()) fs::remove_all(folder);
  }
  // A localization folder with the given tables ("Main UI" only), one file per locale.
  void WriteTables(const std::map<std::string, nlohmann::ordered_json>& locales) {
    folder = fs::temp_directory_path() / ("morvel-strings-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (const auto& [code, table] : locales) std::ofstream(folder / (code + ".json")) << nlohmann::ordered_json{{"Main UI", table}};
    engine::Localization::Initialize(folder);
  }
  fs::path folder;
};

TEST_F(StringsTest, ShippedTablesHoldEveryKeyAndThePlaceholders) {
  ASSERT_EQ(Strings::Keys().size(), 139u);
  const fs::path dir = fs::path(MORVEL_SOURCE_DIR) / "resources" / "localization";
  for (const char* code : {"en", "fr"}) {
    SCOPED_TRACE(code);
    std::ifstream in(dir / (std::string(code) + ".json"));
    ASSERT_TRUE(in) << "missing table";
    const auto table = nlohmann::json::parse(in).at("Main UI");
    for (const auto& key : Strings::Keys()) {
      ASSERT_TRUE(table.contains(key)) << key;
      const std::string text = table.at(key).get<std::string>();
      EXPECT_FALSE(text.empty()) << key;
      EXPECT_EQ(text.find("{0}") != std::string::npos, Strings::TakesArgument(key)) << key;
    }
  }
}

// A key missing from a translation shows English on its page, half translated; every table holds
// every key of the English one, with text, and with the same placeholders.
TEST_F(StringsTest, EveryShippedTableHoldsEveryEnglishKey) {
  const fs::path dir = fs::path(MORVEL_SOURCE_DIR) / "resources" / "localization";
  auto load = [](const fs::path& file) {
    std::ifstream in(file);
    return nlohmann::json::parse(in);
  };
  const auto english = load(dir / "en.json");
  size_t tables = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".json" || entry.path().stem() == "en") continue;
    ++tables;
    SCOPED_TRACE(entry.path().filename().string());
    const auto locale = load(entry.path());
    for (const auto& [table, keys] : english.items()) {
      ASSERT_TRUE(locale.contains(table)) << table;
      for (const auto& [key, text] : keys.items()) {
        ASSERT_TRUE(locale.at(table).contains(key)) << table << " / " << key;
        const std::string translated = locale.at(table).at(key).get<std::string>();
        EXPECT_FALSE(translated.empty()) << key;
        EXPECT_EQ(translated.find("{0}") != std::string::npos, text.get<std::string>().find("{0}") != std::string::npos)
            << key;
      }
    }
  }
  EXPECT_GT(tables, 0u) << "no translation shipped";
}

TEST_F(StringsTest, EntriesFollowTheSelectedLocale) {
  // Nothing is delivered before the service is ready.
  EXPECT_FALSE(Strings::Close.LocalizedString());
  EXPECT_EQ(std::string(Strings::Close), "");

  engine::Localization::Initialize(fs::path(MORVEL_SOURCE_DIR) / "resources" / "localization");
  EXPECT_EQ(std::string(Strings::Close), "Close");
  EXPECT_EQ(Strings::Get("Close").Key(), "Close");
  ASSERT_TRUE(engine::Localization::SetSelectedLocale("fr"));
  // The entry already holds the new text; nobody looked it up again.
  EXPECT_EQ(Strings::Close.LocalizedString(), "Fermer");
  EXPECT_EQ(Strings::Of.ToString(), "sur");
  EXPECT_THROW(Strings::Get("NotAKey"), std::out_of_range);
}

TEST_F(StringsTest, FilledEntriesTakeTheirArgumentWhereTheTextHasAPlaceholder) {
  WriteTables({{"en", {{"PluralReconnectInfo", "{0} days left"}, {"MissingResourceErrorDetail", "Missing: {0}"}}},
               {"xx", {{"PluralReconnectInfo", "Reconnect soon"}}}});
  EXPECT_EQ(Strings::PluralReconnectInfo({"5"}), "5 days left");
  EXPECT_EQ(Strings::MissingResourceErrorDetail({"a.jpg, b.mp4"}), "Missing: a.jpg, b.mp4");
  EXPECT_EQ(Strings::MissingResourceErrorDetail({""}), "Missing: ");
  ASSERT_TRUE(engine::Localization::SetSelectedLocale("xx"));
  EXPECT_EQ(Strings::PluralReconnectInfo({"5"}), "Reconnect soon");
  // A key the table lacks shows the service's missing-entry text.
  EXPECT_EQ(std::string(Strings::Close), engine::Localization::MissingEntryText("Main UI", "Close"));
}

}  // namespace
