/*
 * Exercises the localization service against small JSON tables written to a temporary directory. A
 * test writes its locale files, calls Localization::Initialize on the directory, selects a locale
 * and then looks texts up directly or through a LocalizedString. A lookup goes to the selected
 * locale first, then to English, and ends in a marker text when neither has the entry. The service
 * is static and shared by all tests, so the fixture resets it before and after each one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/localization/Localization.h"
#include "engine/localization/LocalizedString.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Gives each test its own directory with an English and a French table. French lacks "Only" and
// the whole "Other" group on purpose, so that the fallback has something to do.
class LocalizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps tests that run in parallel processes out of each other's
    // files.
    dir = fs::temp_directory_path() / ("morvel-l10n-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    Write("en.json", R"({"Main UI": {"Close": "Close", "Days": "{0} days left", "Only": "English only"},
                         "Other": {"Close": "Other close"}})");
    Write("fr.json", R"({"Main UI": {"Close": "Fermer", "Days": "Plus que {0} jours"}})");
    // Reset but not initialised: each test calls Initialize itself, after adding any extra files.
    Localization::Reset();
  }
  void TearDown() override {
    Localization::Reset();
    fs::remove_all(dir);
  }
  // The stream is a temporary, so the file is flushed and closed at the end of the statement and
  // can be read straight afterwards. Writing an existing name replaces the file.
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
  fs::path dir;
};

}  // namespace

TEST_F(LocalizationTest, LocalesAreListedEnglishFirstWithNames) {
  Write("de.json", R"({"Main UI": {"Close": "Schließen"}})");
  Localization::Initialize(dir);
  // The order is en, de, fr: English comes first although "de" sorts before it. English is also
  // what is selected before any explicit choice.
  auto& locales = Localization::AvailableLocales();
  ASSERT_EQ(locales.size(), 3u);
  EXPECT_EQ(locales[0].code, "en");
  EXPECT_EQ(locales[0].name, "English (en)");
  EXPECT_EQ(locales[1].code, "de");
  EXPECT_EQ(locales[2].name, "French (fr)");
  ASSERT_TRUE(Localization::SelectedLocale());
  EXPECT_EQ(Localization::SelectedLocale()->code, "en");
}

TEST_F(LocalizationTest, LookupsFollowTheSelectedLocaleAndFallBackToEnglish) {
  Localization::Initialize(dir);
  int changes = 0;
  auto sub = Localization::SelectedLocaleChanged().Subscribe([&] { ++changes; });
  EXPECT_TRUE(Localization::SetSelectedLocale("fr"));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Localization::GetString("Main UI", "Close"), "Fermer");
  // French has no "Only", so the English text is returned. The next lookup does the same for a
  // whole missing group.
  EXPECT_EQ(Localization::GetString("Main UI", "Only"), "English only");
  EXPECT_EQ(Localization::GetString("Other", "Close"), "Other close");
  // GetString returns a visible marker for an entry that no table has, while Find reports the
  // absence with an empty result.
  EXPECT_EQ(Localization::GetString("Main UI", "Nope"), Localization::MissingEntryText("Main UI", "Nope"));
  EXPECT_FALSE(Localization::Find("Main UI", "Nope"));
  // An unknown code returns false, leaves French selected and raises no event, so the count below
  // is still 1.
  EXPECT_FALSE(Localization::SetSelectedLocale("xx"));
  EXPECT_TRUE(Localization::SetSelectedLocale("fr"));  // already selected: no event
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Localization::SelectedLocale()->code, "fr");
  sub.Unsubscribe();
}

// Subscribing before the service is ready delivers nothing at first. Initialize then delivers the
// English text, and each change of locale delivers again, which gives the three entries.
TEST_F(LocalizationTest, LocalizedStringDeliversAtOnceAndOnEveryChange) {
  std::vector<std::string> seen;
  LocalizedString close("Main UI", "Close");
  auto sub = close.Subscribe([&](const std::string& t) { seen.push_back(t); });
  EXPECT_TRUE(seen.empty());  // the service has not loaded yet
  Localization::Initialize(dir);
  Localization::SetSelectedLocale("fr");
  Localization::SetSelectedLocale("en");
  EXPECT_EQ(seen, (std::vector<std::string>{"Close", "Fermer", "Close"}));

  std::vector<std::string> late;
  // A copy can be subscribed to on its own, and its subscription outlives the end of the first
  // one.
  LocalizedString copy = close;
  auto sub2 = copy.Subscribe([&](const std::string& t) { late.push_back(t); });
  EXPECT_EQ(late, (std::vector<std::string>{"Close"}));  // ready: delivered at once
  sub.Unsubscribe();
  Localization::SetSelectedLocale("fr");
  // The ended subscription gets no fourth text, while the one on the copy still receives "Fermer".
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(late.back(), "Fermer");
}

TEST_F(LocalizationTest, ArgumentsFillPlaceholders) {
  Localization::Initialize(dir);
  LocalizedString days("Main UI", "Days");
  days.Arguments = {"5"};
  EXPECT_EQ(days.GetLocalizedString(), "5 days left");
  // The arguments stay with the object and the pattern is looked up afresh, so the same string
  // follows the locale.
  Localization::SetSelectedLocale("fr");
  EXPECT_EQ(days.GetLocalizedString(), "Plus que 5 jours");

  struct Case {
    std::string text;
    std::vector<std::string> args;
    std::string expected;
  };
  // An index may repeat or come out of order. Doubled braces stand for literal ones, so "{{0}}"
  // gives "{0}". A placeholder without a matching argument, a name that is not a number and an
  // unclosed brace stay in the text as they are.
  std::vector<Case> cases = {
      {"{0} and {0}", {"a"}, "a and a"},
      {"{1}{0}", {"a", "b"}, "ba"},
      {"no placeholder", {"a"}, "no placeholder"},
      {"{{0}} literal", {"a"}, "{0} literal"},
      {"{1} missing", {"a"}, "{1} missing"},
      {"{x} {", {"a"}, "{x} {"},
      {"{0", {"a"}, "{0"},
  };
  for (auto& c : cases) EXPECT_EQ(Localization::Format(c.text, c.args), c.expected) << c.text;
}

// A file that does not parse and one with an unsuitable name are left out of the list. Italian
// still loads, because a wrong value or group inside a valid file costs only that entry.
TEST_F(LocalizationTest, BadFilesAreSkippedWithAnError) {
  Write("es.json", "{ not json");
  Write("it.json", R"({"Main UI": {"Close": 3, "Ok": "Va bene"}, "Broken": []})");
  Write("bad name!.json", R"({"Main UI": {}})");
  // Has to exist before Initialize, since that is when the error is logged.
  Log::Capture capture;
  Localization::Initialize(dir);
  std::vector<std::string> codes;
  for (auto& l : Localization::AvailableLocales()) codes.push_back(l.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"en", "fr", "it"}));
  EXPECT_TRUE(capture.Contains("es.json"));
  Localization::SetSelectedLocale("it");
  EXPECT_EQ(Localization::GetString("Main UI", "Ok"), "Va bene");
  EXPECT_EQ(Localization::GetString("Main UI", "Close"), "Close");  // the bad value is skipped
}

// A second Initialize keeps "fr" as long as its file is there. Once the file is gone the selection
// drops back to English.
TEST_F(LocalizationTest, ReinitialisingKeepsTheSelectionWhenItStillExists) {
  Localization::Initialize(dir);
  Localization::SetSelectedLocale("fr");
  Localization::Initialize(dir);
  EXPECT_EQ(Localization::SelectedLocale()->code, "fr");
  fs::remove(dir / "fr.json");
  Localization::Initialize(dir);
  EXPECT_EQ(Localization::SelectedLocale()->code, "en");
}
