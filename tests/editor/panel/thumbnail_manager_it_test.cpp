// Media thumbnails against the fake web service: one download per media whatever the number of
// cards, stored thumbnails used as they are, offline requests, the slide show and 3D cases,
// failures retried, resets and teardown cancelling, the token read per request, pictures that
// cannot be shown, and cards showing thumbnails that land together over several frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "common/Config.h"
#include "content/StorageFixture.h"
#include "content/download/DownloadManager.h"
#include "content/storage/MediaHelper.h"
#include "editor/panel/MediaCard.h"
#include "editor/panel/ThumbnailManager.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "model/Resource.h"
#include "support/FakeWebService.h"

namespace {

using editor::ThumbnailManager;
using testing_support::FakeWebService;
namespace fs = std::filesystem;

constexpr const char* kMediaPath = "/api/DownloadResource/GetResourceFromAzure";

std::string Png(int width, int height, uint8_t red) {
  engine::ImageData image(width, height);
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = red;
    image.pixels[i + 3] = 255;
  }
  auto bytes = engine::ImageCodec::EncodePng(image);
  return std::string(bytes.begin(), bytes.end());
}

model::Resource Media(const std::string& type, const std::string& name) {
  model::Resource r;
  r.set_Type(type);
  r.Name = name;
  return r;
}

class ThumbnailManagerTest : public content_test::DatabaseFixture {
 protected:
  struct RecordedRequestView {
    std::string query;
    std::optional<std::string> authorization;
  };
  void SetUp() override {
    DatabaseFixture::SetUp();
    app::PlayerSettings::SetEndpoints({web.base(), "https://dev.invalid", "https://shadow.invalid", "https://local.invalid"});
    auto s = app::PlayerSettings::Defaults();
    s.set_Host(web.base());
    app::Config::set_settings(s);
    manager = std::make_unique<ThumbnailManager>();
    manager->currentExperienceId = [] { return std::optional<std::string>("e1"); };
    manager->isOnline = [this] { return online.load(); };
  }
  void TearDown() override {
    manager.reset();
    content::DownloadManager::SetIdentitySource({});
    app::Config::Reset();
    app::PlayerSettings::ResetEndpoints();
    DatabaseFixture::TearDown();
  }
  std::string PathOf(const std::string& mediaId) {
    return content::MediaHelper::GetLocalMediaThumbnailPath("e1", mediaId);
  }
  std::vector<RecordedRequestView> Thumbnails() {
    std::vector<RecordedRequestView> out;
    for (const auto& r : web.RequestsTo(kMediaPath))
      if (r.query.find("element=Thumbnail") != std::string::npos) out.push_back({r.query, r.Header("Authorization")});
    return out;
  }
  FakeWebService web;
  std::atomic<bool> online{true};
  std::unique_ptr<ThumbnailManager> manager;
};

}  // namespace

TEST_F(ThumbnailManagerTest, TwoCardsOfOneMediaMakeOneRequestAndCompleteInRequestOrder) {
  web.AddMedia("e1", "Pic2D", "m1", "main picture");
  web.AddThumbnail("e1", "m1", Png(4, 4, 200));
  std::vector<std::string> log;
  auto media = Media("Pic2D", "m1");
  manager->StartDownloadMediaThumbnailIfNecessary(media, [&] {
    // The manager's own record comes first: the card finds the path when told.
    log.push_back(manager->ThumbnailsLocalPaths().count("m1") ? "first, path known" : "first, no path");
  });
  manager->StartDownloadMediaThumbnailIfNecessary(media, [&] { log.push_back("second"); });
  EXPECT_EQ(manager->Status("m1"), ThumbnailManager::DownloadStatus::Downloading);
  ASSERT_TRUE(WaitFor([&] { return log.size() == 2; }));
  EXPECT_EQ(log, (std::vector<std::string>{"first, path known", "second"}));
  EXPECT_EQ(web.ThumbnailRequests("m1"), 1);
  EXPECT_EQ(manager->Status("m1"), ThumbnailManager::DownloadStatus::Downloaded);
  EXPECT_EQ(manager->ThumbnailsLocalPaths().at("m1"), PathOf("m1"));
  EXPECT_EQ(content_test::ReadFile(PathOf("m1")), Png(4, 4, 200));
  EXPECT_EQ(Thumbnails().at(0).query, "experienceId=e1&type=Pic2D&element=Thumbnail&name=m1");

  // Known now: a third card asks nothing and is not called back (it finds the path itself).
  manager->StartDownloadMediaThumbnailIfNecessary(media, [&] { log.push_back("third"); });
  Step(3);
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(web.ThumbnailRequests("m1"), 1);
}

TEST_F(ThumbnailManagerTest, AStoredThumbnailIsUsedWithoutARequestAndAnEmptyOneIsFetchedAgain) {
  web.AddMedia("e1", "Video2D", "stored", "v");
  web.AddMedia("e1", "Video2D", "empty", "v");
  web.AddThumbnail("e1", "empty", Png(2, 2, 10));
  content_test::WriteFile(PathOf("stored"), Png(2, 2, 50));
  content_test::WriteFile(PathOf("empty"), "");
  int calls = 0;
  manager->StartDownloadMediaThumbnailIfNecessary(Media("Video2D", "stored"), [&] { ++calls; });
  EXPECT_EQ(manager->Status("stored"), ThumbnailManager::DownloadStatus::Downloaded);
  EXPECT_EQ(manager->ThumbnailsLocalPaths().at("stored"), PathOf("stored"));
  manager->StartDownloadMediaThumbnailIfNecessary(Media("Video2D", "empty"), [&] { ++calls; });
  ASSERT_TRUE(WaitFor([&] { return calls == 1; }));
  EXPECT_EQ(web.ThumbnailRequests("stored"), 0);
  EXPECT_EQ(web.ThumbnailRequests("empty"), 1);
  EXPECT_EQ(content_test::ReadFile(PathOf("empty")), Png(2, 2, 10));
}

TEST_F(ThumbnailManagerTest, OfflineNothingIsRecordedAndOnceOnlineTheNextRequestDownloads) {
  web.AddMedia("e1", "Pic360", "sky", "s");
  web.AddThumbnail("e1", "sky", Png(2, 2, 90));
  online = false;
  int calls = 0;
  manager->StartDownloadMediaThumbnailIfNecessary(Media("Pic360", "sky"), [&] { ++calls; });
  Step(3);
  EXPECT_EQ(manager->Status("sky"), std::nullopt);
  EXPECT_TRUE(manager->ThumbnailsLocalPaths().empty());
  EXPECT_EQ(web.ThumbnailRequests("sky"), 0);
  online = true;
  manager->StartDownloadMediaThumbnailIfNecessary(Media("Pic360", "sky"), [&] { ++calls; });
  ASSERT_TRUE(WaitFor([&] { return calls == 1; }));
  EXPECT_EQ(web.ThumbnailRequests("sky"), 1);
}

TEST_F(ThumbnailManagerTest, ASlideShowAsksForItsFirstSlideAnd3DOrUnknownMediaAskNothing) {
  web.AddSlide("e1", "deck", 0, "slide");
  web.AddThumbnail("e1", "deck", Png(2, 2, 30));
  web.AddMedia("e1", "Object3D", "chair", "glb");
  web.AddThumbnail("e1", "chair", Png(2, 2, 30));
  int calls = 0;
  manager->StartDownloadMediaThumbnailIfNecessary(Media("Slideshow", "deck"), [&] { ++calls; });
  manager->StartDownloadMediaThumbnailIfNecessary(Media("Object3D", "chair"), [&] { ++calls; });
  manager->StartDownloadMediaThumbnailIfNecessary(Media("Hologram", "odd"), [&] { ++calls; });
  ASSERT_TRUE(WaitFor([&] { return calls == 1; }));
  Step(3);
  EXPECT_EQ(calls, 1);
  auto asked = Thumbnails();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].query.ends_with("&slideIndex=0")) << asked[0].query;
  EXPECT_EQ(manager->Status("chair"), std::nullopt);
  EXPECT_EQ(manager->Status("odd"), std::nullopt);
}

TEST_F(ThumbnailManagerTest, AFailedThumbnailLeavesNoFileAndIsAskedForAgain) {
  web.AddMedia("e1", "Pic2D", "late", "p");
  web.AddThumbnail("e1", "late", Png(2, 2, 70));
  web.FailThumbnail("late", 1, 404);  // not made yet: the server makes thumbnails after upload
  int calls = 0;
  manager->StartDownloadMediaThumbnailIfNecessary(Media("Pic2D", "late"), [&] { ++calls; });
  ASSERT_TRUE(WaitFor([&] { return !manager->Status("late").has_value(); }));
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(fs::exists(PathOf("late")));
  EXPECT_FALSE(fs::exists(PathOf("late") + ".part"));
  manager->StartDownloadMediaThumbnailIfNecessary(Media("Pic2D", "late"), [&] { ++calls; });
  ASSERT_TRUE(WaitFor([&] { return calls == 1; }));
  EXPECT_EQ(web.ThumbnailRequests("late"), 2);
  EXPECT_EQ(manager->Status("late"), ThumbnailManager::DownloadStatus::Downloaded);
}

TEST_F(ThumbnailManagerTest, ResetAndTeardownCancelTheDownloadsUnderWay) {
  web.AddMedia("e1", "Pic2D", "slow", "p");
  web.AddThumbnail("e1", "slow", FakeWebService::MakeContent(400000));
  web.SetMediaPieceDelay(20);
  int calls = 0;
  manager->StartDownloadMediaThumbnailIfNecessary(Media("Pic2D", "slow"), [&] { ++calls; });
  ASSERT_TRUE(web.WaitForRequests(kMediaPath, 1, std::chrono::seconds(10)));
  manager->Reset();
  EXPECT_EQ(manager->Status("slow"), std::nullopt);
  // Whatever the cancelled transfer reports comes too late: nothing runs, nothing is recorded.
  for (int i = 0; i < 50; ++i) {
    Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(manager->ThumbnailsLocalPaths().empty());
  EXPECT_FALSE(fs::exists(PathOf("slow")));

  // Asked again after the reset, then the manager goes while the transfer runs.
  manager->StartDownloadMediaThumbnailIfNecessary(Media("Pic2D", "slow"), [&] { ++calls; });
  ASSERT_TRUE(web.WaitForRequests(kMediaPath, 2, std::chrono::seconds(10)));
  manager.reset();
  for (int i = 0; i < 50; ++i) {
    Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(calls, 0);
}

TEST_F(ThumbnailManagerTest, TheBearerTokenIsReadForEachRequest) {
  for (const char* name : {"a", "b"}) {
    web.AddMedia("e1", "Pic2D", name, "p");
    web.AddThumbnail("e1", name, Png(2, 2, 1));
  }
  std::atomic<int> issued{0};
  content::DownloadManager::SetIdentitySource([&issued] {
    const std::string token = "tok-" + std::to_string(++issued);
    return identity::TokenSource(
        [token] { return engine::Task<std::optional<std::string>>::FromResult(std::optional<std::string>(token)); });
  });
  int calls = 0;
  manager->StartDownloadMediaThumbnailIfNecessary(Media("Pic2D", "a"), [&] { ++calls; });
  ASSERT_TRUE(WaitFor([&] { return calls == 1; }));
  manager->StartDownloadMediaThumbnailIfNecessary(Media("Pic2D", "b"), [&] { ++calls; });
  ASSERT_TRUE(WaitFor([&] { return calls == 2; }));
  auto asked = Thumbnails();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].authorization, std::optional<std::string>("Bearer tok-1"));
  EXPECT_EQ(asked[1].authorization, std::optional<std::string>("Bearer tok-2"));
}

TEST_F(ThumbnailManagerTest, OnlyAPictureThatDecodesWithinTheLimitsIsShown) {
  struct Case {
    const char* name;
    std::string content;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"fine", Png(8, 6, 255), true},
      {"garbage", "this is no picture at all", false},
      {"cut", Png(8, 6, 255).substr(0, 40), false},
      {"too wide", Png(ThumbnailManager::MaxThumbnailSide + 1, 2, 255), false},
      {"too heavy", std::string(ThumbnailManager::MaxThumbnailBytes + 4096, 'x'), false},
  };
  for (const auto& c : cases) {
    const std::string path = PathOf(std::string("p-") + (c.name[0] == 't' ? "t" + std::to_string(c.content.size()) : c.name));
    content_test::WriteFile(path, c.content);
    auto sprite = ThumbnailManager::LoadThumbnailSprite(path);
    EXPECT_EQ(sprite != nullptr, c.shown) << c.name;
    if (sprite) {
      EXPECT_EQ(sprite->texture()->width(), 8);
    }
  }
  EXPECT_EQ(ThumbnailManager::LoadThumbnailSprite(PathOf("missing")), nullptr);
}

// Thumbnails that land together are shown over several frames, never all in one, and each card
// ends with its own picture (or its default when the file does not decode).
TEST_F(ThumbnailManagerTest, ThumbnailsReadyTogetherAreShownOneTurnAtATime) {
  constexpr int kCards = 6;
  auto shared = std::shared_ptr<ThumbnailManager>(std::move(manager));
  auto fallback = engine::Sprite::Create(std::make_shared<engine::Texture2D>(2, 2), engine::Rect(0, 0, 2, 2),
                                         engine::Vector2(0.5f, 0.5f));
  std::vector<editor::MediaCard*> cards;
  // Stored before the window asks for them (the manager reads the folder once).
  for (int i = 0; i < kCards; ++i)
    content_test::WriteFile(PathOf("m" + std::to_string(i)), i == kCards - 1 ? std::string("no picture") : Png(4 + i, 3, 200));
  for (int i = 0; i < kCards; ++i) {
    const std::string name = "m" + std::to_string(i);
    shared->StartDownloadMediaThumbnailIfNecessary(Media("Pic2D", name), [] {});
    auto* object = engine::SceneObject::Create("Card " + name);
    auto* image = object->AddComponent<engine::Image>();
    auto* card = object->AddComponent<editor::MediaCard>();
    // Initialised before the file is known (as a card whose download is under way), then ready.
    auto media = std::make_shared<model::Resource>(Media("Pic2D", "other" + name));
    card->Initialize(media, shared, fallback, fallback, nullptr, image);
    card->media = std::make_shared<model::Resource>(Media("Pic2D", name));
    card->ThumbnailDownloadState = editor::MediaCard::ThumbnailState::Ready;
    cards.push_back(card);
  }
  auto loaded = [&] {
    int n = 0;
    for (auto* c : cards) n += c->ThumbnailDownloadState == editor::MediaCard::ThumbnailState::Loaded;
    return n;
  };
  int before = 0, mostInAFrame = 0;
  ASSERT_TRUE(WaitFor([&] {
    const int now = loaded();
    mostInAFrame = std::max(mostInAFrame, now - before);
    before = now;
    return now == kCards;
  }));
  EXPECT_EQ(mostInAFrame, ThumbnailManager::LoadsPerFrame);
  for (int i = 0; i < kCards; ++i) {
    auto sprite = cards[static_cast<size_t>(i)]->thumbnail->sprite();
    ASSERT_TRUE(sprite) << i;
    if (i == kCards - 1) {
      EXPECT_EQ(sprite, fallback);
    } else {
      EXPECT_EQ(sprite->texture()->width(), 4 + i);
    }
  }
  manager = nullptr;
  shared.reset();
}

// A thumbnail is prepared off the main thread at the size the card shows: shrunk with its own
// aspect until one side meets what is shown, never enlarged, and handed over in the texture's
// row order (the picture's bottom row first).
TEST_F(ThumbnailManagerTest, AThumbnailIsPreparedAtTheSizeItIsShownAndBottomRowFirst) {
  // Top half red, bottom half blue.
  engine::ImageData picture(400, 200);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      picture.Set(x, y, y < picture.height / 2 ? engine::Color32(255, 0, 0, 255) : engine::Color32(0, 0, 255, 255));
  const auto png = engine::ImageCodec::EncodePng(picture);
  const std::string path = PathOf("wide");
  content_test::WriteFile(path, std::string(png.begin(), png.end()));

  struct Case {
    int shownWidth, shownHeight, width, height;
  };
  const std::vector<Case> cases = {
      {0, 0, 400, 200},      // size unknown: as it is
      {100, 100, 200, 100},  // the height decides: the shown square is covered
      {300, 0, 300, 150},    // only a width to meet
      {800, 600, 400, 200},  // shown larger: never enlarged
  };
  for (const Case& c : cases) {
    auto pixels = ThumbnailManager::PrepareThumbnail(path, c.shownWidth, c.shownHeight);
    ASSERT_TRUE(pixels) << c.shownWidth << "x" << c.shownHeight;
    EXPECT_EQ(pixels->width, c.width) << c.shownWidth << "x" << c.shownHeight;
    EXPECT_EQ(pixels->height, c.height) << c.shownWidth << "x" << c.shownHeight;
    ASSERT_EQ(pixels->rows.size(), static_cast<size_t>(c.width) * c.height);
    const engine::Color32 bottomLeft = pixels->rows.front(), topRight = pixels->rows.back();
    EXPECT_EQ(bottomLeft.b, 255);
    EXPECT_EQ(bottomLeft.r, 0);
    EXPECT_EQ(topRight.r, 255);
    EXPECT_EQ(topRight.b, 0);
    // The texture shows the same picture as one made from the file directly.
    auto sprite = ThumbnailManager::ThumbnailSprite(std::move(*pixels), "wide.jpg");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->texture()->width(), c.width);
    EXPECT_EQ(sprite->texture()->GetPixel(0, 0), engine::Color(0, 0, 1, 1));
    EXPECT_EQ(sprite->texture()->GetPixel(c.width - 1, c.height - 1), engine::Color(1, 0, 0, 1));
  }
  EXPECT_FALSE(ThumbnailManager::PrepareThumbnail(PathOf("missing"), 100, 100));
  content_test::WriteFile(PathOf("garbage"), "this is no picture at all");
  EXPECT_FALSE(ThumbnailManager::PrepareThumbnail(PathOf("garbage"), 100, 100));
}

// A card in a canvas asks for its picture at the pixels its image covers (its rectangle at the
// canvas's text sharpness), so a large thumbnail reaches the texture already shrunk.
TEST_F(ThumbnailManagerTest, ACardInACanvasGetsItsThumbnailAtTheSizeItShowsIt) {
  auto shared = std::shared_ptr<ThumbnailManager>(std::move(manager));
  content_test::WriteFile(PathOf("big"), Png(400, 200, 180));
  shared->StartDownloadMediaThumbnailIfNecessary(Media("Pic2D", "big"), [] {});
  auto* canvasObject = engine::SceneObject::Create("Canvas");
  canvasObject->AddComponent<engine::RectTransform>()->set_sizeDelta({1000, 600});
  auto* canvas = canvasObject->AddComponent<engine::Canvas>();
  auto* object = engine::SceneObject::Create("Card image", &canvasObject->transform());
  object->AddComponent<engine::RectTransform>()->set_sizeDelta({50, 40});
  auto* image = object->AddComponent<engine::Image>();
  auto* card = object->AddComponent<editor::MediaCard>();
  auto fallback = engine::Sprite::Create(std::make_shared<engine::Texture2D>(2, 2), engine::Rect(0, 0, 2, 2),
                                         engine::Vector2(0.5f, 0.5f));
  card->Initialize(std::make_shared<model::Resource>(Media("Pic2D", "big")), shared, fallback, fallback, nullptr, image);
  // Stored already: the card shows it at once, at the file's own size.
  ASSERT_EQ(card->ThumbnailDownloadState, editor::MediaCard::ThumbnailState::Loaded);
  EXPECT_EQ(image->sprite()->texture()->width(), 400);

  // A fresh download marks it ready: the picture comes back shrunk to 2 x (50 x 40) covered.
  card->ThumbnailDownloadState = editor::MediaCard::ThumbnailState::Ready;
  ASSERT_TRUE(WaitFor([&] { return card->ThumbnailDownloadState == editor::MediaCard::ThumbnailState::Loaded; }));
  const float pixelsPerUnit = canvas->dynamicPixelsPerUnit;
  const int height = static_cast<int>(40 * pixelsPerUnit);
  EXPECT_EQ(image->sprite()->texture()->height(), height);
  EXPECT_EQ(image->sprite()->texture()->width(), 2 * height);
  EXPECT_NEAR(image->sprite()->texture()->GetPixel(10, 10).r, 180 / 255.0f, 0.02f);
  shared.reset();
}
