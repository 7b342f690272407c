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

// The list's up and down buttons take a press that wanders as their own: a drag that starts on
// the down button leaves the list where it was, where it used to drag the list under it.
TEST(ShellWidgetJourneys, ADragStartedOnAScrollButtonLeavesTheListInPlace) {
  Journey j("scroll-button-drag");
  j.Online("many-tiles");
  const PlayerRun run = j.Play("scroll-button-drag");
  ASSERT_TRUE(run.ok()) << run.Summary();
  const auto before = j.Shot("before-drag"), dragged = j.Shot("after-drag"), clicked = j.Shot("clicked");
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(dragged.empty());
  ASSERT_FALSE(clicked.empty());
  const int x0 = before.width / 4, x1 = 3 * before.width / 4, y0 = before.height / 4, y1 = 3 * before.height / 4;
  const auto mean = [&](const auto& shot) { return testing_support::MeanColor(shot, x0, y0, x1, y1); };
  EXPECT_TRUE(testing_support::Near(mean(before), mean(dragged), 1));
  // The same button clicked still scrolls.
  EXPECT_FALSE(testing_support::Near(mean(before), mean(clicked), 1));
}

}  // namespace
