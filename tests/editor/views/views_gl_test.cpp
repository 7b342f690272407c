// Editable tag views through the GL backend: a picture with its measured proportions, a picture
// without media showing the packaged placeholder, the placeholder slide show with both buttons
// and a text tag showing its bubble. The frame goes to
// build/test-output/editor-views.png; pixels are checked on the picture, the slide and the bubble.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "content/storage/MediaHelper.h"
#include "editor/EditTopicScript.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Camera.h"
#include "engine/render/gl/GlRenderer.h"
#include "player/ExperienceScript.h"
#include "support/OffscreenGl.h"
#include "support/TestEngine.h"

namespace {

constexpr int kW = 640, kH = 360;
namespace fs = std::filesystem;
using Type = model::Topic::TopicTypeEnum;

class ViewsGl : public testing_support::OffscreenGlFixture<testing_support::TestEngine> {
 protected:
  ViewsGl() : OffscreenGlFixture(kW, kH, 60) {}
  void SetUp() override {
    OffscreenGlFixture::SetUp();
    cam->backgroundColor = engine::Color(0.2f, 0.3f, 0.5f, 1);
    dir = fs::temp_directory_path() / ("views-gl-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    exp = engine::SceneObject::Create("Experience")->AddComponent<player::ExperienceScript>();
  }
  void TearDown() override {
    OffscreenGlFixture::TearDown();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void Picture(const std::string& id, int w, int h, engine::Color32 colour) {
    engine::ImageData img(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.Set(x, y, colour);
    const auto path = dir / (std::to_string(exp->MediaLocalPaths.size()) + ".png");
    engine::ImageCodec::WritePng(path, img);
    exp->MediaLocalPaths[id] = path.string();
  }
  player::TopicScript* AddView(std::shared_ptr<model::Topic> t) {
    auto* obj = engine::SceneObject::Create(t->Id);
    auto* view = editor::AddEditTopicScript(t->Type, *obj);
    auto* script = dynamic_cast<player::TopicScript*>(view);
    view->set_OriginalTopic(std::make_shared<model::Topic>(*t));
    script->Topic = std::move(t);
    script->Experience = exp;
    script->Prepare();
    views.push_back(script);
    return script;
  }
  void ShowAll() {
    Step();
    for (auto* t : views) t->transform().set_localScale({1, 1, 1});
    Step(2);
  }
  static std::shared_ptr<model::Topic> Topic(const std::string& id, Type type, model::Point3D pos) {
    auto t = std::make_shared<model::Topic>(type);
    t->Id = id;
    t->Position = pos;
    t->HasBubble = true;
    t->IsOpened = true;
    t->KeepsProportion = true;
    t->Size = model::Point3D{1, 1, 0};
    return t;
  }

  fs::path dir;
  player::ExperienceScript* exp = nullptr;
  std::vector<player::TopicScript*> views;
};

}  // namespace

TEST_F(ViewsGl, PictureSlidePlaceholderAndTextBubbleAreDrawn) {
  Picture("red", 300, 150, {220, 30, 30, 255});
  Picture(content::MediaHelper::GetSlideMediaId(content::MediaHelper::EmptySlideshow, 0), 64, 64, {240, 200, 40, 255});
  auto pic = Topic("pic", Type::Image2D, {-1.5, 0.3, -3});
  pic->Media = "red";
  pic->IsBordered = true;
  pic->Size = model::Point3D{1.2, 1.2, 0};
  auto slides = Topic("slides", Type::Slides2D, {0.4, 0.3, -3});
  slides->Size = model::Point3D{0.8, 0.8, 0};
  auto text = Topic("text", Type::Text, {1.8, -0.4, -3});
  text->Caption = "Label";
  text->Color = "#ffffff";
  exp->MediaLocalPaths[content::MediaHelper::EmptyImage] =
      (fs::path(MORVEL_SOURCE_DIR) / "resources/Editor/placeholder_image.png").string();
  auto empty = Topic("empty", Type::Image2D, {-1.5, -1, -3});
  empty->Size = model::Point3D{0.8, 0.8, 0};
  auto* emptyView = AddView(empty);
  auto* picView = AddView(pic);
  AddView(slides);
  auto* textView = AddView(text);
  ShowAll();
  fs::create_directories(MORVEL_TEST_OUTPUT_DIR);
  ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / "editor-views.png"));

  // The picture keeps its 2:1 proportion: red at its centre, background just above its top edge
  // (the picture is 1.2 wide and 0.6 high).
  const auto centre = picView->content->transform().position();
  auto c = PixelAtWorld(centre);
  EXPECT_GT(c.r, 150);
  EXPECT_LT(c.g, 90);
  auto above = PixelAtWorld(centre + engine::Vector3(0, 0.45f, 0));
  EXPECT_LT(above.r, 120);
  // The placeholder picture: its light centre inside its slate frame.
  const auto emptyCentre = emptyView->content->transform().position();
  auto e = PixelAtWorld(emptyCentre);
  EXPECT_GT(std::min({e.r, e.g, e.b}), 180);
  auto slate = PixelAtWorld(emptyCentre + engine::Vector3(0.25f, 0.2f, 0));
  EXPECT_NEAR(slate.r, 90, 25);
  EXPECT_NEAR(slate.b, 120, 25);
  EXPECT_EQ(emptyView->Topic->Media, content::MediaHelper::EmptyImage);
  // The placeholder slide is drawn.
  auto s = PixelAtWorld({0.4f, 0.3f, 3});
  EXPECT_GT(s.r, 150);
  EXPECT_GT(s.g, 120);
  EXPECT_LT(s.b, 110);
  // The text tag shows its bubble.
  ASSERT_TRUE(textView->bubble);
  auto b = PixelAtWorld(textView->bubble->transform().position());
  EXPECT_FALSE(std::abs(b.r - 51) < 6 && std::abs(b.g - 77) < 6 && std::abs(b.b - 128) < 6) << "background at the bubble";
}
