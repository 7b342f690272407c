/*
 * Checks that templates and loaders registered with Resources serve later Instantiate and Load
 * calls, that loaded assets are cached, and that paths leading out of the root are refused. The
 * registrations are global, so the fixture resets them after each test. A separate test covers
 * replacing the clock.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/core/Clock.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "support/TestEngine.h"

using namespace engine;

namespace {

class ResourcesTest : public testing_support::TestEngine {
 protected:
  // The loader below refers to a local of its test body, so it must be unregistered before
  // anything could call it again.
  void TearDown() override {
    Resources::Reset();
    TestEngine::TearDown();
  }
};

TEST_F(ResourcesTest, TemplatesInstantiateUnderTheirParent) {
  Resources::RegisterTemplate("Gui/Prefabs/Page", [](Transform* parent) {
    auto* o = SceneObject::Create("Page", parent);
    o->tag = "Loading Page";
    SceneObject::Create("Title", &o->transform());
    return o;
  });
  auto* canvas = SceneObject::Create("Canvas");
  auto* page = Instantiate("Gui/Prefabs/Page", &canvas->transform());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->transform().parent(), &canvas->transform());
  EXPECT_EQ(page->transform().childCount(), 1);
  EXPECT_EQ(engine->scene().FindWithTag("Loading Page"), page);
  EXPECT_EQ(Instantiate("Gui/Prefabs/Missing"), nullptr);
}

struct Blob {
  std::string text;
};

TEST_F(ResourcesTest, LoadersAreCachedAndConfinedToTheRoot) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("morvel-resources-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "Sound");
  std::ofstream(dir / "Sound" / "pip.txt") << "pip";
  Resources::SetRoot(dir);
  int loads = 0;
  Resources::RegisterLoader<Blob>([&](const std::string& path) -> std::shared_ptr<Blob> {
    ++loads;
    auto file = Resources::Resolve(path + ".txt");
    // Resolve gives an empty path for a refused name, so that case and a missing file both end as
    // a null asset.
    if (file.empty() || !std::filesystem::exists(file)) return nullptr;
    std::ifstream in(file);
    auto b = std::make_shared<Blob>();
    std::getline(in, b->text);
    return b;
  });
  auto a = Resources::Load<Blob>("Sound/pip");
  auto b = Resources::Load<Blob>("Sound/pip");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->text, "pip");
  EXPECT_EQ(a, b);
  // The second Load returned the same object without running the loader.
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(Resources::Load<Blob>("Sound/none"), nullptr);
  EXPECT_TRUE(Resources::Resolve("../etc/passwd").empty());
  EXPECT_TRUE(Resources::Resolve("/etc/passwd").empty());
  EXPECT_EQ(Resources::Load<int>("Sound/pip"), nullptr);  // no loader for the type
  std::filesystem::remove_all(dir);
}

TEST(ClockTest, InjectableNow) {
  auto fixed = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  // The lambda reads a local by reference, so Reset has to come before the test returns.
  Clock::Set([&] { return fixed; });
  EXPECT_EQ(Clock::UtcNow(), fixed);
  Clock::Reset();
  EXPECT_GT(Clock::UtcNow(), fixed);
}

}  // namespace
