// Fonts by family through the resources, with the default family in place of a missing one.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Resources.h"
#include "engine/text/Font.h"
#include "model/FontHelper.h"

namespace {

struct FakeFont {
  std::string path;
};

// Swaps the font loader for one that serves FakeFont objects from a list of paths, so that lookup,
// fallback and caching can be checked without font files. Both static stores are reset before and
// after each test, since a font cached by one test would otherwise be served to the next.
class FontHelperTest : public testing::Test {
 protected:
  void SetUp() override {
    model::FontHelper::Reset();
    engine::Resources::Reset();
    // The lambda captures this, so it is usable only while the fixture lives. It has three
    // outcomes: an exception for Monoid, a new object for a path in available, and null for the
    // rest.
    engine::Resources::RegisterLoader<FakeFont>([this](const std::string& path) -> std::shared_ptr<FakeFont> {
      // Noted before the outcome is known, so failed and throwing loads count as well.
      loads.push_back(path);
      if (path == "Font/Monoid") throw std::runtime_error("corrupt font");
      for (const auto& have : available)
        if (path == have) return std::make_shared<FakeFont>(FakeFont{path});
      return nullptr;
    });
  }
  void TearDown() override {
    model::FontHelper::Reset();
    engine::Resources::Reset();
  }
  std::vector<std::string> available = {"Font/OpenSansSemiBold", "Font/Raleway"};
  std::vector<std::string> loads;
};

TEST_F(FontHelperTest, LoadsTheFamilyOnceAndFallsBackToTheDefault) {
  EXPECT_EQ(model::FontHelper::FontPath(model::FontsEnum::Raleway), "Font/Raleway");
  EXPECT_EQ(model::FontHelper::FontPath(model::FontsEnum::dejavu), "Font/dejavu");
  auto raleway = model::FontHelper::GetFont<FakeFont>(model::FontsEnum::Raleway);
  ASSERT_TRUE(raleway);
  EXPECT_EQ(raleway->path, "Font/Raleway");
  // Compares pointers: the loader makes a new object on each successful call, so equality shows
  // that the first one was kept.
  EXPECT_EQ(model::FontHelper::GetFont<FakeFont>(model::FontsEnum::Raleway), raleway);

  auto missing = model::FontHelper::GetFont<FakeFont>(model::FontsEnum::LatoBold);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->path, "Font/OpenSansSemiBold");
  // Taken after the first fallback, which may itself need several loads; only the repeated request
  // has to add none.
  const auto loadsSoFar = loads.size();
  EXPECT_EQ(model::FontHelper::GetFont<FakeFont>(model::FontsEnum::LatoBold), missing) << "the same object";
  EXPECT_EQ(loads.size(), loadsSoFar) << "a missing family is not loaded again";
}

TEST_F(FontHelperTest, AFailingLoadGivesTheDefaultAndNoDefaultGivesNothing) {
  // A family outside the enumeration is named after the default.
  EXPECT_EQ(model::FontHelper::FamilyName(static_cast<model::FontsEnum>(99)), "OpenSansSemiBold");
  // With the default gone too, Monoid's exception must end as a null font and not reach the
  // caller.
  available.clear();
  EXPECT_EQ(model::FontHelper::GetFont<FakeFont>(model::FontsEnum::Monoid), nullptr);
  available = {"Font/OpenSansSemiBold"};
  auto font = model::FontHelper::GetFont<FakeFont>(model::FontsEnum::Monoid);
  ASSERT_TRUE(font) << "nothing was cached while the default was missing";
  EXPECT_EQ(font->path, "Font/OpenSansSemiBold");
}

}  // namespace

namespace {

// Runs against the engine's real loader, so the outcome depends on the fonts installed on the
// machine; the fallback part runs only where MonotonRegular cannot be located.
TEST(FontHelper, EngineFontsComeFromTheFontResources) {
  model::FontHelper::Reset();
  engine::Resources::Reset();
  engine::Font::RegisterResourceLoader();
  auto semiBold = model::FontHelper::GetFont(model::FontsEnum::OpenSansSemiBold);
  ASSERT_TRUE(semiBold) << "fonts-open-sans gives Font/OpenSansSemiBold";
  // A family with no resource here takes the default, and keeps it.
  if (engine::Font::Locate("MonotonRegular").empty()) {
    auto missing = model::FontHelper::GetFont(model::FontsEnum::MonotonRegular);
    EXPECT_EQ(missing, semiBold);
    EXPECT_EQ(model::FontHelper::GetFont(model::FontsEnum::MonotonRegular), missing);
  }
  auto light = model::FontHelper::GetFont(model::FontsEnum::OpenSansLight);
  ASSERT_TRUE(light);
  // A different object from the default shows that the light family was really found and not
  // replaced by the fallback.
  EXPECT_NE(light, semiBold);
  model::FontHelper::Reset();
  engine::Resources::Reset();
}

}  // namespace
