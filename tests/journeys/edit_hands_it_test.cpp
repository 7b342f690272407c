// The editor in the hands, from the real program: the mouse is the controller on the desktop. A
// picture tag is moved, turned and resized with the modes of the radial menu, then saved; the
// fake service receives the operations in the order they were made. The editor is switched on
// in the settings first, as a user does.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/Journey.h"

namespace {

using testing_support::Describe;
using testing_support::Journey;
using testing_support::MeanColor;
using testing_support::PlayerRun;

TEST(Journeys, EditorMoveRotateAndResizeAPictureWithTheMouseAsTheController) {
  Journey j("edit-move-rotate-resize");
  j.Online("editing-hands");
  const PlayerRun run = j.Play("edit-move-rotate-resize");
  ASSERT_TRUE(run.ok()) << run.Summary();
  EXPECT_FALSE(run.Logged(" error ")) << run.Summary();
  // One save, carrying the three changes in the order they were made.
  const auto patches = j.service().RequestsTo("/api/experienceEdition/patch");
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(j.service().PatchedProperties(), (std::vector<std::string>{"position", "rotation", "size"})) << run.Summary();
  const auto ops = patches[0]["body"].value("patchOperations", nlohmann::json::array());
  ASSERT_EQ(ops.size(), 3u);
  auto xyz = [](const nlohmann::json& v) {
    double x = 0, y = 0, z = 0;
    if (v.is_string()) std::sscanf(v.get<std::string>().c_str(), "%lf,%lf,%lf", &x, &y, &z);
    return std::vector<double>{x, y, z};
  };
  EXPECT_EQ(ops[0].value("currentValue", ""), "0,1.6,-3");
  EXPECT_GT(xyz(ops[0]["newValue"])[0], 0.4) << "the drag to the right moved it right";
  EXPECT_LT(xyz(ops[1]["newValue"])[1], -2) << "the grip turned it about its vertical";
  // The stick grows it by a step each frame, so how much a second of the key gives depends on the
  // frame rate; any growth past the first steps counts.
  EXPECT_GT(xyz(ops[2]["newValue"])[0], 1.15) << "the up key grew it";
  EXPECT_EQ(xyz(ops[2]["newValue"])[0], xyz(ops[2]["newValue"])[1]) << "a proportional picture keeps its shape";

  // What the user saw: the picture (dark green) where it stood, then right of it; the lit sector
  // of the radial menu (blue) while the thumb held it, then the mode toggled on (green); the
  // picture grown over the place below it.
  auto green = [](const engine::Color32& c) { return c.g > c.r + 20 && c.g > c.b; };
  auto blue = [](const engine::Color32& c) { return c.b > c.r + 40 && c.b > c.g; };
  const auto before = j.Shot("before"), holding = j.Shot("radial-holding"), moved = j.Shot("moved");
  const auto rotated = j.Shot("rotated"), resized = j.Shot("resized");
  ASSERT_FALSE(before.empty() || holding.empty() || moved.empty() || rotated.empty() || resized.empty());
  EXPECT_TRUE(green(MeanColor(before, 540, 300, 560, 330))) << Describe(MeanColor(before, 540, 300, 560, 330));
  EXPECT_TRUE(blue(MeanColor(before, 800, 300, 830, 330))) << Describe(MeanColor(before, 800, 300, 830, 330));
  EXPECT_TRUE(blue(MeanColor(moved, 540, 300, 560, 330))) << Describe(MeanColor(moved, 540, 300, 560, 330));
  EXPECT_TRUE(green(MeanColor(moved, 720, 300, 735, 330))) << Describe(MeanColor(moved, 720, 300, 735, 330));
  EXPECT_TRUE(blue(MeanColor(holding, 150, 120, 180, 140))) << Describe(MeanColor(holding, 150, 120, 180, 140));
  EXPECT_TRUE(green(MeanColor(moved, 150, 120, 180, 140))) << Describe(MeanColor(moved, 150, 120, 180, 140));
  EXPECT_TRUE(blue(MeanColor(rotated, 800, 492, 840, 500))) << Describe(MeanColor(rotated, 800, 492, 840, 500));
  EXPECT_TRUE(green(MeanColor(resized, 800, 492, 840, 500))) << Describe(MeanColor(resized, 800, 492, 840, 500));
}

}  // namespace
