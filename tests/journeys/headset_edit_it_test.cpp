// The headset's controller in the real program: the fake OpenXR runtime stands for the headset
// and the script moves its right controller (aim, trigger, grip, thumbstick, out of reach).
// Signing in through the in-scene keyboard; and, signed in on the screen before, opening a tour
// in the editor in VR, picking each mode on the radial menu held before the eyes, moving,
// turning and resizing a picture tag, then saving from the editor's menu, where the fake service
// receives the operations in the order they were made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/Journey.h"

namespace {

using testing_support::Describe;
using testing_support::Journey;
using testing_support::PlayerRun;

std::vector<double> Xyz(const nlohmann::json& v) {
  double x = 0, y = 0, z = 0;
  if (v.is_string()) std::sscanf(v.get<std::string>().c_str(), "%lf,%lf,%lf", &x, &y, &z);
  return {x, y, z};
}

// The pixels of an eye image that pass a test, and where they are on average.
struct Area {
  int count = 0;
  double x = 0, y = 0;
};
Area Find(const engine::ImageData& eye, const std::function<bool(engine::Color32)>& is, int x0 = 0, int y0 = 0,
          int x1 = 1 << 20, int y1 = 1 << 20) {
  Area a;
  for (int y = std::max(0, y0); y < std::min(eye.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(eye.width, x1); ++x)
      if (is(eye.At(x, y))) {
        ++a.count;
        a.x += x;
        a.y += y;
      }
  if (a.count) a.x /= a.count, a.y /= a.count;
  return a;
}

TEST(Journeys, AHeadsetUserMovesTurnsAndResizesAPictureWithTheController) {
  Journey j("headset-edit");
  j.WithHeadset();
  j.Online("editing-hands");
  const PlayerRun setup = j.Play("edit-hands-vr-setup");
  ASSERT_TRUE(setup.ok()) << setup.Summary();
  const PlayerRun run = j.Play("edit-hands-vr");
  ASSERT_TRUE(run.ok()) << run.Summary();
  EXPECT_TRUE(run.Logged("OpenXR session FOCUSED")) << run.Summary();

  // One save, carrying the three changes in the order they were made.
  const auto patches = j.service().RequestsTo("/api/experienceEdition/patch");
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(j.service().PatchedProperties(), (std::vector<std::string>{"position", "rotation", "size"}));
  const auto ops = patches[0]["body"].value("patchOperations", nlohmann::json::array());
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].value("currentValue", ""), "0,1.6,-3");
  const auto moved = Xyz(ops[0]["newValue"]);
  EXPECT_GT(moved[0], 0.6) << "the controller turned right carried it right";
  EXPECT_NEAR(moved[1], 1.6, 0.1) << "a level turn keeps its height";
  EXPECT_NEAR(std::hypot(moved[0], moved[2]), 3.0, 0.2) << "held at the grab's distance";
  // The grip held while the controller turned 30 degrees right turned the tag about its vertical.
  EXPECT_NEAR(Xyz(ops[1]["newValue"])[1], -30, 2) << ops[1].dump();
  // Two slides of the thumb up the stick grew it, keeping its shape.
  const auto size = Xyz(ops[2]["newValue"]);
  EXPECT_GT(size[0], 1.3) << ops[2].dump();
  EXPECT_EQ(size[0], size[1]) << "a proportional picture keeps its shape";

  // What the headset showed (both eyes, 64 x 64): the top sector of the radial menu lit while the
  // thumb held it, then the move toggle on; the picture (green) ahead, then right of it, then
  // larger.
  auto lit = [](engine::Color32 c) { return testing_support::Near(c, engine::Color32(0x40, 0x6b, 0xc7, 255), 24); };
  auto toggled = [](engine::Color32 c) { return testing_support::Near(c, engine::Color32(0x21, 0x73, 0x44, 255), 24); };
  auto green = [](engine::Color32 c) { return c.g > c.r + 20 && c.g > c.b; };
  for (int e = 0; e < 2; ++e) {
    SCOPED_TRACE(e == 0 ? "left eye" : "right eye");
    const auto holding = j.EyeShot("radial-holding", e), on = j.EyeShot("radial-move", e);
    const auto before = j.EyeShot("before", e), after = j.EyeShot("moved", e), grown = j.EyeShot("resized", e);
    ASSERT_FALSE(holding.empty() || on.empty() || before.empty() || after.empty() || grown.empty());
    // The ring's top sector, in front of the eyes: about the upper middle of each eye.
    const Area top = Find(holding, lit);
    EXPECT_GE(top.count, 15) << Describe(holding.At(42, 26));
    EXPECT_LT(top.y, holding.height / 2.0) << "the lit sector is the top one, above the ring's centre";
    EXPECT_GE(Find(on, toggled, static_cast<int>(top.x) - 4, static_cast<int>(top.y) - 4, static_cast<int>(top.x) + 5,
                   static_cast<int>(top.y) + 5)
                  .count,
              15)
        << Describe(on.At(static_cast<int>(top.x), static_cast<int>(top.y)));
    EXPECT_LT(Find(on, lit).count, 5) << "the sector is no longer only lit";

    const Area a = Find(before, green), b = Find(after, green), c = Find(grown, green);
    EXPECT_GE(a.count, 40) << "the picture is in view";
    EXPECT_GE(b.x - a.x, 5) << "moved right: " << a.x << " -> " << b.x;
    EXPECT_NEAR(b.y, a.y, 2);
    EXPECT_GE(c.count, 2 * b.count) << "grown: " << b.count << " -> " << c.count << " pixels";
  }
}

// In VR each field types through its own in-scene keyboard, pressed key by key with the
// controller; the password is masked until its eye reveals it. The service accepts only the
// right password, so the sign-in reaching the workspaces says what was typed.
TEST(Journeys, AHeadsetUserSignsInThroughTheInSceneKeyboard) {
  Journey j("headset-sign-in-keyboard");
  j.WithHeadset();
  j.Online("training");
  const PlayerRun run = j.Play("headset-sign-in-keyboard");
  ASSERT_TRUE(run.ok()) << run.Summary();
  EXPECT_FALSE(run.Logged(" error ")) << run.Summary();
  EXPECT_EQ(j.service().RequestsTo("/MorvelToken").size(), 1u) << "one sign-in, right the first time";
  EXPECT_FALSE(j.service().RequestsTo("/Home/ListAllExperiences").empty());

  // What the eyes saw: the keyboard (its red close key) under the form while a field was
  // selected, gone once the form was sent. (At the fake headset's 64 x 64 the field's text is a
  // few pixels; what it shows was read on the page: masked, in clear, masked again.)
  auto red = [](engine::Color32 c) { return testing_support::Near(c, engine::Color32(0xfc, 0x2a, 0x42, 255), 30); };
  for (int e = 0; e < 2; ++e) {
    SCOPED_TRACE(e == 0 ? "left eye" : "right eye");
    const auto keyboard = j.EyeShot("keyboard", e), group = j.EyeShot("group", e);
    ASSERT_FALSE(keyboard.empty() || group.empty());
    EXPECT_GE(Find(keyboard, red).count, 2);
    EXPECT_EQ(Find(group, red).count, 0);
  }
}

// A desktop headset's controller out of the headset's sight (still connected, its pose
// unlocated): its ray stays where it was. Out of reach (disconnected, as the runtime reports it):
// no ray, its trigger does nothing, and no notice appears on this headset family's kit. Once back
// it works as before.
TEST(Journeys, ADesktopHeadsetsControllerGoesOutOfSightAndReachAndComesBack) {
  Journey j("headset-controller-lost");
  j.WithHeadset();
  const PlayerRun run = j.Play("headset-controller-lost");
  ASSERT_TRUE(run.ok()) << run.Summary();
  EXPECT_FALSE(run.Logged(" error ")) << run.Summary();
  // Its trigger opened nothing while it was away; back, it opened Samples.
  const size_t back = run.log.find("xr return right");
  ASSERT_NE(back, std::string::npos) << run.Summary();
  EXPECT_EQ(run.log.rfind("Page now: Samples", back), std::string::npos) << run.Summary();
  EXPECT_NE(run.log.find("Page now: Samples", back), std::string::npos) << run.Summary();
  // The eyes: the ray where it was while the controller was out of sight; none hanging where it
  // left it while out of reach; then its ray again.
  auto ray = [](engine::Color32 c) { return testing_support::Near(c, engine::Color32(0x33, 0x80, 0xff, 255), 30); };
  for (int e = 0; e < 2; ++e) {
    SCOPED_TRACE(e == 0 ? "left eye" : "right eye");
    const auto seen = j.EyeShot("seen", e), unseen = j.EyeShot("unseen", e);
    const auto away = j.EyeShot("dropped", e), again = j.EyeShot("back", e);
    ASSERT_FALSE(seen.empty() || unseen.empty() || away.empty() || again.empty());
    const Area before = Find(seen, ray), after = Find(unseen, ray);
    EXPECT_GE(before.count, 5);
    EXPECT_NEAR(after.count, before.count, 2 + before.count / 5);
    EXPECT_NEAR(after.x, before.x, 1.5);
    EXPECT_NEAR(after.y, before.y, 1.5);
    EXPECT_EQ(Find(away, ray).count, 0);
    EXPECT_GE(Find(again, ray).count, 5);
  }
}

}  // namespace
