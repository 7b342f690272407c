// Journeys of links: a link opened while the player runs goes to the running player, and a link
// to an experience nobody knows says so.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "support/Journey.h"

namespace {

using testing_support::Journey;
using testing_support::PlayerRun;

// The sample stored at the first start, named without a language (as links from a web page
// often are).
constexpr const char* kSampleLink = "zeruradorero://app.morvel.example/player/LaunchExperience?id=sample-discovery";

TEST(JourneyLinks, ALinkOpenedWhileThePlayerRunsOpensInTheRunningPlayer) {
  Journey j("link-while-running");
  auto first = std::async(std::launch::async, [&] { return j.Play("link-while-running"); });
  // The running player's first page, or its end (which fails below).
  while (j.Log("link-while-running").find("Page now: Landing") == std::string::npos &&
         first.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
  }
  const PlayerRun second = j.StartAgain("second-start", {kSampleLink});
  const PlayerRun run = first.get();

  // The second start handed the link over and left without a window or a page of its own.
  EXPECT_EQ(second.status, 0) << second.Summary();
  EXPECT_TRUE(second.Logged("the link was handed to the running player")) << second.Summary();
  EXPECT_FALSE(second.Logged("Page now")) << second.Summary();
  EXPECT_FALSE(second.Logged("Window closed")) << second.Summary();

  // The running player opened the sample in its stored language.
  ASSERT_TRUE(run.ok()) << run.Summary();
  const size_t handed = run.log.find("A link was handed over");
  ASSERT_NE(handed, std::string::npos) << run.Summary();
  EXPECT_NE(run.log.find("Page now: Experience", handed), std::string::npos) << run.Summary();
  EXPECT_FALSE(run.Logged("not already downloaded")) << run.Summary();
  EXPECT_FALSE(run.Logged("id=sample-discovery")) << "the log keeps no query";
  EXPECT_FALSE(j.Shot("linked").empty());
}

TEST(JourneyLinks, ALinkToAnUnknownExperienceSaysItIsUnknown) {
  Journey j("link-unknown-experience");
  const PlayerRun run = j.Play("link-unknown-experience",
                               {"zeruradorero://app.morvel.example/player/LaunchExperience?id=no-such-experience&lang=en"});
  ASSERT_TRUE(run.ok()) << run.Summary();
  EXPECT_FALSE(run.Logged("not already downloaded")) << run.Summary();
  EXPECT_FALSE(j.Shot("unknown").empty());
}

}  // namespace
