// Journeys of the shell's widgets: what the pages' own components let a user reach.
#include <gtest/gtest.h>

#include <string>

#include "support/Journey.h"

namespace {

using testing_support::Journey;
using testing_support::PlayerRun;

// Nine experiences fill more than the two rows the home page shows: the down button at the right
// of the list scrolls, and the ninth, out of sight at first, is played from its tile.
TEST(ShellWidgetJourneys, TheHomePageScrollsToAnExperienceOutOfSightAndPlaysIt) {
  Journey j("home-scroll");
  j.Online("many-tiles");
  const PlayerRun run = j.Play("home-scroll");
  ASSERT_TRUE(run.ok()) << run.Summary();
  const auto first = j.Shot("first-rows"), scrolled = j.Shot("scrolled");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(scrolled.empty());
  // The list moved: the rows stand elsewhere once scrolled.
  const int x0 = first.width / 4, x1 = 3 * first.width / 4, y0 = first.height / 4, y1 = 3 * first.height / 4;
  EXPECT_FALSE(testing_support::Near(testing_support::MeanColor(first, x0, y0, x1, y1),
                                     testing_support::MeanColor(scrolled, x0, y0, x1, y1), 1));
  // The experience played is the ninth.
  int ninth = 0, others = 0;
  for (const auto& r : j.service().RequestsTo("/api/Experience/GetExperienceData"))
    (r.value("query", "").find("id=t9&") != std::string::npos ? ninth : others)++;
  EXPECT_GE(ninth, 1) << run.Summary();
  EXPECT_EQ(others, 0);
}

}  // namespace
