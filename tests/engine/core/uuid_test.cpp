/*
 * Draws ids on four threads at once, checks the textual layout of each and then that a set of them
 * loses none to duplicates.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "engine/core/Uuid.h"

namespace {

TEST(Uuid, VersionFourVariantOneAndNoRepeatsAcrossThreads) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::vector<std::vector<std::string>> drawn(4);
  std::vector<std::thread> threads;
  // Each thread fills only its own inner vector, so the drawing needs no lock.
  for (auto& out : drawn)
    threads.emplace_back([&out] {
      for (int i = 0; i < 500; ++i) out.push_back(engine::NewUuid());
    });
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& out : drawn)
    for (const auto& id : out) {
      EXPECT_TRUE(std::regex_match(id, form)) << id;
      all.insert(id);
    }
  EXPECT_EQ(all.size(), 2000u);
}

}  // namespace
