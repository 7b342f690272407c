// The editor's window in the real program, the mouse standing in for the controller: opened
// from the editor's menu, its scene list with thumbnails from the fake service, a scene's medium
// chosen, a tag option, a tag added, the window pushed away and pulled closer, a 360 video
// scrubbed by its bar, played and paused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/Journey.h"

namespace {

using testing_support::Journey;
using testing_support::PlayerRun;

// Pixels of the image within tolerance of colour on every channel.
// The pixels near a colour inside a part of the shot, given in fractions of its width and height
// from the top left.
int CountNearIn(const engine::ImageData& image, engine::Color32 colour, int tolerance, float left, float top,
                float right, float bottom) {
  int n = 0;
  for (int y = static_cast<int>(top * image.height); y < static_cast<int>(bottom * image.height); ++y)
    for (int x = static_cast<int>(left * image.width); x < static_cast<int>(right * image.width); ++x) {
      const size_t i = (static_cast<size_t>(y) * image.width + x) * 4;
      const engine::Color32 c(image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], 255);
      if (testing_support::Near(c, colour, tolerance)) ++n;
    }
  return n;
}

int CountNear(const engine::ImageData& image, engine::Color32 colour, int tolerance) {
  return CountNearIn(image, colour, tolerance, 0, 0, 1, 1);
}

}  // namespace

TEST(Journeys, TheEditorWindowListsScenesSetsMediaAddsATagMovesAndPlaysAVideo) {
  Journey j("editor-window");
  j.Online("editing-window");
  {
    // The author turned the editor on in an earlier session.
    const std::filesystem::path settingsFile = j.data() / "settings.json";
    std::ifstream in(settingsFile);
    nlohmann::json settings = nlohmann::json::parse(in);
    in.close();
    settings["EnableEditor"] = true;
    std::ofstream(settingsFile) << settings.dump();
  }
  const PlayerRun run = j.Play("editor-window");
  ASSERT_TRUE(run.ok()) << run.Summary();

  // The cards show their media's thumbnails from the service: the cinema's (blue) in the list
  // as first shown; later the garden's new picture's (green) beside it. (The palette's red and
  // the tags' green are farther than the tolerance from both.)
  const engine::Color32 clipBlue(0x1e, 0x3c, 0xdc, 255), sky2Green(0x1e, 0xdc, 0x3c, 255);
  const auto list = j.Shot("scene-list");
  ASSERT_FALSE(list.empty());
  EXPECT_GT(CountNear(list, clipBlue, 20), 200) << "no thumbnail on the cinema's card";
  // Under the pictures, the cards' titles ("Add a scene", "Hall", ...) read light on the dark cards.
  EXPECT_GT(CountNearIn(list, engine::Color32(235, 237, 242, 255), 40, 0.34f, 0.465f, 0.59f, 0.49f), 30)
      << "the cards' titles cannot be read";
  const auto later = j.Shot("cards");
  ASSERT_FALSE(later.empty());
  EXPECT_GT(CountNear(later, sky2Green, 20), 100) << "the garden's card does not show its new picture";
  EXPECT_GT(CountNear(later, clipBlue, 20), 100) << "no thumbnail on the cinema's card";
  int skyThumbnails = 0;
  for (const auto& r : j.service().RequestsTo("/api/DownloadResource/GetResourceFromAzure"))
    if (r.value("query", "").ends_with("element=Thumbnail&name=sky")) ++skyThumbnails;
  EXPECT_EQ(skyThumbnails, 1);

  // Each change is a pending operation the author can save. The window, opened 1.5 m away, was
  // pushed further (0.15 m a frame along the pointer while the stick is up), then pulled closer.
  // A loaded machine may draw a single frame while the key is held, and the pointer meets the
  // handle at a slant, so one frame's push is a little under 0.15 m away from the eye.
  EXPECT_TRUE(run.Logged("Editor: tag Info_2 added to scene hall"));
  std::vector<double> placements;
  const std::string placedLine = "Editor: window placed ";
  for (size_t at = run.log.find(placedLine); at != std::string::npos; at = run.log.find(placedLine, at + 1))
    placements.push_back(std::stod(run.log.substr(at + placedLine.size())));
  ASSERT_EQ(placements.size(), 2u);
  EXPECT_GT(placements[0], 1.5 + 0.1);
  EXPECT_LT(placements[1], placements[0] - 0.1);
  EXPECT_GT(placements[1], 0.5);

  // The cinema's clip is orange for its first 3 s, purple to 5 s, teal to its end (8 s). The bar
  // dragged past its end shows the last picture with a full bar; a click at its middle goes back
  // to the purple part with the bar half filled.
  const engine::Color32 orange(0xff, 0x80, 0x00, 255), purple(0xc0, 0x40, 0xff, 255), teal(0x00, 0xa0, 0xa0, 255);
  const engine::Color32 barFill(56, 143, 242, 255);
  const auto start = j.Shot("timeline"), end = j.Shot("scrubbed-end"), middle = j.Shot("scrubbed-middle");
  ASSERT_FALSE(start.empty() || end.empty() || middle.empty());
  const int sky = static_cast<int>(start.pixels.size() / 4 / 4);  // a quarter of the screen
  EXPECT_GT(CountNear(start, orange, 40), sky) << "the clip does not show its first picture";
  EXPECT_GT(CountNear(end, teal, 40), sky) << "dragging the bar to its end did not move the picture";
  EXPECT_EQ(CountNear(end, orange, 40), 0);
  EXPECT_GT(CountNear(middle, purple, 40), sky) << "clicking the bar's middle did not move the picture";
  EXPECT_EQ(CountNear(middle, teal, 40), 0);
  const int fillStart = CountNear(start, barFill, 30), fillEnd = CountNear(end, barFill, 30),
            fillMiddle = CountNear(middle, barFill, 30);
  EXPECT_GT(fillMiddle, fillStart + 200) << "the bar did not follow the click";
  EXPECT_GT(fillEnd, fillMiddle + 200) << "the bar did not follow the drag";

  // The tag's options: one check mark (its bubble) when the window opened, two once Bordered was
  // toggled on; the tag redrawn with its border rebuilds the list, and each mark shows its own state.
  const engine::Color32 checkMark(56, 143, 242, 255);
  const auto opened = j.Shot("window-opened"), toggled = j.Shot("option-toggled");
  ASSERT_FALSE(opened.empty() || toggled.empty());
  const int oneMark = CountNearIn(opened, checkMark, 30, 0.34f, 0.38f, 0.66f, 0.52f);
  const int marks = CountNearIn(toggled, checkMark, 30, 0.34f, 0.38f, 0.66f, 0.52f);
  EXPECT_GT(oneMark, 20) << "no check mark on the bubble option";
  EXPECT_GT(marks, oneMark * 3 / 2) << "Bordered shows no check mark";
  EXPECT_LT(marks, oneMark * 5 / 2) << "options that are off show a check mark";

  // The timeline under the cinema's panels, playing then paused.
  for (const char* name : {"window-opened", "scene-media", "garden-new-sky", "option-toggled", "tag-added",
                           "window-pushed", "window-pulled", "cards", "playing", "paused"})
    EXPECT_FALSE(j.Shot(name).empty()) << name;
}
