// One world of drawn tags through the GL backend: an open information panel with an Arabic
// title, an open bordered picture and a door bubble. The frame goes to
// build/test-output/player-tags.png; pixels are checked on the bubble and the panel's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/platform/SdlWindow.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "model/Topic.h"
#include "player/tags/CanvasTag.h"
#include "player/tags/TopicDrawing.h"
#include "player/tags/TopicScript.h"
#include "support/OffscreenGl.h"
#include "support/TestEngine.h"

namespace {

constexpr int kW = 640, kH = 360;
namespace fs = std::filesystem;
// "marhaban" (hello), in logical order.
const std::string kArabic = "\u0645\u0631\u062D\u0628\u0627";

class TagsGl : public testing_support::OffscreenGlFixture<testing_support::TestEngine> {
 protected:
  TagsGl() : OffscreenGlFixture(kW, kH, 60) {}
  void SetUp() override {
    OffscreenGlFixture::SetUp();
    cam->backgroundColor = engine::Color(0.2f, 0.3f, 0.5f, 1);
  }

  player::TopicScript* AddTag(std::shared_ptr<model::Topic> t) {
    auto* obj = engine::SceneObject::Create(t->Id);
    auto* tag = obj->AddComponent<player::TopicScript>();
    tag->Topic = std::move(t);
    tag->Prepare();
    tags.push_back(tag);
    return tag;
  }
  // The tags' appearance animation is not under test: show them at full size.
  void ShowAll() {
    Step();
    for (auto* t : tags) t->transform().set_localScale({1, 1, 1});
    Step(2);
  }

  std::vector<player::TopicScript*> tags;
};

std::shared_ptr<model::Topic> Topic(const std::string& id, model::Topic::TopicTypeEnum type, model::Point3D pos) {
  auto t = std::make_shared<model::Topic>(type);
  t->Id = id;
  t->Position = pos;
  t->HasBubble = true;
  return t;
}

}  // namespace

TEST_F(TagsGl, OneWorldOfTagsDrawsBubblesPicturesAndAnArabicPanel) {
  using Type = model::Topic::TopicTypeEnum;
  auto info = Topic("info", Type::Info, {0.2, 0.1, -3});
  info->IsOpened = true;
  info->Style = std::make_shared<model::PanelTagStyle>();
  info->Size = model::Point3D{1.6, 1, 1};
  info->Content = model::Topic::TopicContent{kArabic, "Latin text /n on two lines", {}};
  auto pic = Topic("pic", Type::Image2D, {-1.6, 0, -3});
  pic->IsOpened = true;
  pic->IsBordered = true;
  pic->Size = model::Point3D{0.8, 0.6, 1};
  auto door = Topic("door", Type::Door, {1.8, 0, -3});
  door->Color = "#20ff20";
  door->Caption = "Exit";
  door->SecondColor = "#000000";
  AddTag(info);
  AddTag(pic);
  auto* doorTag = AddTag(door);
  ShowAll();
  fs::create_directories(MORVEL_TEST_OUTPUT_DIR);
  ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / "player-tags.png"));

  // The door's icon: the default set's teal badge shows inside the door's outline.
  auto c = PixelAtWorld(doorTag->bubble->transform().position());
  EXPECT_NEAR(c.r, 20, 16);
  EXPECT_NEAR(c.g, 219, 16);
  EXPECT_NEAR(c.b, 191, 16);
  // The picture's white frame.
  auto p = PixelAtWorld({-1.6f, 0, 3});
  EXPECT_GT(std::min({p.r, p.g, p.b}), 230);
  // The panel: its title (Arabic, shaped) and its text carry ink on the dark panel.
  auto* panel = tags[0]->content->GetComponentInChildren<player::CanvasTag>();
  ASSERT_NE(panel, nullptr);
  const float titleInk = InkIn(*panel->title->rectTransform());
  const float textInk = InkIn(*panel->text->rectTransform());
  EXPECT_GT(titleInk, 0.008f);
  EXPECT_LT(titleInk, 0.6f);
  EXPECT_GT(textInk, 0.01f);
  EXPECT_LT(textInk, 0.6f);
  auto bg = PixelAtWorld(panel->canvas->transform().TransformPoint({-300, -180, 0}));
  EXPECT_LT(std::max({bg.r, bg.g, bg.b}), 60);
}
