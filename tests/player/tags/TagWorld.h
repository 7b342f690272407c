/*
 * Gives a test its own data folder, fills it with small generated media and builds the experience
 * document that refers to them. SetUp creates the folder and points XDG_DATA_HOME at it, so a
 * fixture that overrides SetUp must call this one before storing anything. EveryTagWorld then
 * writes the files, records their paths in the inherited mediaPaths and returns a document, which
 * the test can adjust before passing it to Launch. TearDown undoes this in reverse, the player
 * first and the folder last.
 */
#pragma once
// One world holding every tag type, played by the headless player with its media stored in a
// temporary data folder: pictures (a wide PNG, a GIF), a panel picture, a marker picture and a
// slide show of three slides whose second does not decode. Used by the headless and GL tests.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "content/storage/MediaHelper.h"
#include "content/storage/StorageHelper.h"
#include "engine/image/ImageCodec.h"
#include "player/PlayerFixture.h"

namespace tags_test {

namespace fs = std::filesystem;

// A picture of w x h in one colour with a darker stripe on its left quarter.
inline engine::ImageData Picture(int w, int h, engine::Color32 c) {
  engine::ImageData img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Integer division sets the stripe's width: a 64-pixel picture darkens columns 0 to 15, and
      // one narrower than 4 pixels has no stripe.
      const bool stripe = x < w / 4;
      // Rows follow one another with four bytes per pixel, so pixel x=1, y=2 of a 64-wide picture
      // starts at (2*64+1)*4 = 516.
      uint8_t* p = &img.pixels[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
      p[0] = stripe ? c.r / 2 : c.r;
      p[1] = stripe ? c.g / 2 : c.g;
      p[2] = stripe ? c.b / 2 : c.b;
      // The picture is always opaque; the alpha of the colour passed in is ignored.
      p[3] = 255;
    }
  return img;
}

// "marhaban" (hello), in logical order.
inline const std::string kArabic = "\u0645\u0631\u062D\u0628\u0627";

// Every tag type, laid out on two rows in front of the camera (document Z is negated).
inline std::string EveryTagTopics() {
  // Shared by the info and score tags. It has no comma at either end, so the text before it must
  // end with one and any field after it must start with one.
  const std::string panel = R"("Style":{"Panel":{"Title":{"TextColor":"#ffffff"},"BackgroundColor":"#1e2028"}})";
  return std::string("[") +
         R"({"Id":"door","Type":"Door","HasBubble":true,"Position":"-2.4,0.9,-4","Caption":"Door","Color":"#20ff20","SecondColor":"#000000"},)"
         R"({"Id":"info","Type":"Info","HasBubble":true,"IsOpened":true,"Position":"-1.2,0.9,-4","Size":"1,0.7,1",)" + panel +
         R"(,"Content":{"Title":")" + kArabic + R"(","Text":"Latin text /n on two lines","Format":0}},)"
         R"({"Id":"info-top","Type":"Info","HasBubble":true,"IsOpened":true,"Media":"panel","Position":"0,0.9,-4","Size":"1,0.8,1",)" + panel +
         R"(,"Content":{"Title":"Top","Text":"Picture above","Format":1}},)"
         R"({"Id":"pic","Type":"Image2D","HasBubble":true,"IsOpened":true,"IsBordered":true,"KeepsProportion":true,"Media":"wide","Position":"1.2,0.9,-4","Size":"1,1,1"},)"
         R"({"Id":"gif","Type":"Image2D","HasBubble":true,"IsOpened":true,"KeepsProportion":true,"Media":"anim","Position":"2.4,0.9,-4","Size":"0.9,0.9,1"},)"
         R"({"Id":"video","Type":"Video2D","HasBubble":true,"IsOpened":true,"IsBordered":true,"Media":"clip","Position":"-2.4,-0.5,-4","Size":"1,1,1"},)"
         R"({"Id":"slides","Type":"Slides2D","HasBubble":true,"IsOpened":true,"Media":"deck","Position":"-1.2,-0.5,-4","Size":"0.9,0.9,1"},)"
         R"({"Id":"obj","Type":"Object3D","HasBubble":true,"Position":"0,-0.9,-4","Scale":"2,2,2"},)"
         R"({"Id":"quiz","Type":"QCM","HasBubble":true,"Position":"0.6,-0.5,-4","Size":"1,1,1","Answers":[{"Id":1,"Title":"Yes","Value":true}]},)"
         R"({"Id":"mic","Type":"Mic","HasBubble":true,"Position":"1.2,-0.5,-4"},)"
         R"({"Id":"audio","Type":"Audio","HasBubble":true,"Position":"1.8,-0.5,-4","Caption":"Sound"},)"
         R"({"Id":"text","Type":"Text","HasBubble":true,"Caption":"A text tag","Position":"0,-1.4,-4","Color":"#ffff00"},)"
         R"({"Id":"marker","Type":"Marker","HasBubble":true,"Media":"target","Position":"2.4,-0.5,-4"},)"
         R"({"Id":"timer","Type":"Special","Kind":"Timer","HasBubble":true,"Position":"-0.6,-0.5,-4","SpecialAttributs":{"Duration":2500}},)"
         R"({"Id":"score","Type":"Special","Kind":"Score","HasBubble":true,"Position":"-1.8,-1.4,-4",)" + panel +
         R"(,"SpecialAttributs":{"ShowTags":true,"ShowStars":true}},)"
         R"({"Id":"score-empty","Type":"Special","Kind":"Score","HasBubble":true,"Position":"1.8,-1.4,-4",)" + panel + "}" + "]";
}

class TagWorldTest : public player_test::PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    static int counter = 0;
    // The process id keeps parallel runs apart and the counter keeps tests of one process apart:
    // the third test of process 4242 uses "morvel-tags-4242-2".
    tmp = fs::temp_directory_path() / ("morvel-tags-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids are reused, so a folder left by an earlier run could have the same name.
    fs::remove_all(tmp);
    fs::create_directories(tmp / "media");
    ::setenv("XDG_DATA_HOME", tmp.c_str(), 1);
    // Comes after the variable is set, so that storage looks up its folder under the new value.
    content::StorageHelper::ResetForTests();
  }
  void TearDown() override {
    // The player is torn down while its media files still exist.
    PlayerTest::TearDown();
    ::unsetenv("XDG_DATA_HOME");
    content::StorageHelper::ResetForTests();
    std::error_code ec;
    // With an error code the removal does not throw, so a folder that can't be deleted does not
    // fail the test.
    fs::remove_all(tmp, ec);
  }

  std::string Store(const std::string& name, const engine::ImageData& img) {
    // The name serves as the file name too: "wide" becomes media/wide.png under the test's folder.
    auto path = (tmp / "media" / (name + ".png")).string();
    engine::ImageCodec::WritePng(path, img);
    return path;
  }

  // The document of the world, with its media stored and listed as the downloader would.
  std::shared_ptr<model::ExperienceEssentials> EveryTagWorld(const std::string& topics = EveryTagTopics()) {
    mediaPaths["wide"] = Store("wide", Picture(800, 400, engine::Color32(230, 120, 40, 255)));
    mediaPaths["panel"] = Store("panel", Picture(64, 32, engine::Color32(40, 200, 90, 255)));
    mediaPaths["target"] = Store("target", Picture(64, 64, engine::Color32(220, 40, 200, 255)));
    auto gif = tmp / "media" / "anim.gif";
    // A test may build several worlds, as the floor test does in its loop; without overwriting,
    // the second copy would throw because the file exists.
    fs::copy_file(fs::path(MORVEL_SOURCE_DIR) / "tests/engine/image/fixtures/anim.gif", gif,
                  fs::copy_options::overwrite_existing);
    mediaPaths["anim"] = gif.string();
    // Only the path is recorded and no file is written, so a test that plays the clip has to
    // register this path with the fake video backend.
    mediaPaths["clip"] = (tmp / "media" / "clip.mp4").string();  // played by the video tag, not drawn
    // Three slides; the middle one does not decode.
    for (int i = 0; i < 3; ++i) {
      auto id = content::MediaHelper::GetSlideMediaId("deck", i);
      if (i == 1) {
        auto bad = tmp / "media" / "deck-1.png";
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // anything reads it.
        std::ofstream(bad) << "not a picture";
        mediaPaths[id] = bad.string();
      } else {
        // The first slide is 400x200 and the last 200x200, so the deck mixes two proportions.
        mediaPaths[id] = Store(id, Picture(i == 0 ? 400 : 200, 200, engine::Color32(60, 90, 230, 255)));
      }
    }
    // "exp-tags" must match the experience id in the JSON below, and the count written must match
    // the number of slides stored above.
    auto countFile = fs::path(content::MediaHelper::GetLocalPathSlideCount("exp-tags", "en", "deck"));
    fs::create_directories(countFile.parent_path());
    std::ofstream(countFile) << "3";
    // The topics are pasted in as they are, so they must form a complete JSON array; "[]" gives a
    // world without tags.
    std::string text = R"({"experience":{"id":"exp-tags","Worlds":[{"Id":"w","Type":"Void","Topics":)" + topics +
                       R"(}]},"resourceManifest":{"resources":{"Pic2D":[)"
                       R"({"type":"Pic2D","Name":"wide","SizeInBytes":1,"Hash":null,"DurationInMs":0,"SubType":4},)"
                       R"({"type":"Pic2D","Name":"anim","SizeInBytes":1,"Hash":null,"DurationInMs":0,"SubType":5}]}}})";
    // Each call returns a separate document, so a test can change its flags without affecting
    // another.
    return std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(text));
  }

  // Searches direct children only and returns the first match, or null when there is none.
  static engine::Transform* Child(const engine::Transform& t, const std::string& name) {
    for (int i = 0; i < t.childCount(); ++i)
      if (t.GetChild(i)->sceneObject()->name == name) return t.GetChild(i);
    return nullptr;
  }
  static std::vector<std::string> Children(const engine::Transform& t) {
    std::vector<std::string> names;
    // An object whose destruction is requested can still be in the child list, so it is left out
    // of the names.
    for (int i = 0; i < t.childCount(); ++i)
      if (!t.GetChild(i)->sceneObject()->destroyRequested()) names.push_back(t.GetChild(i)->sceneObject()->name);
    return names;
  }

  fs::path tmp;
};

}  // namespace tags_test
