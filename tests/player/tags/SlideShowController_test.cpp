// The slide show on the engine's fixed-step clock: its timings from the start of the show (with
// their milliseconds), the Prev and Next controls, the border redrawn per slide, and its start
// with the tag's activation.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture2D.h"
#include "player/PlayerFixture.h"
#include "player/tags/SlideShowController.h"
#include "player/tags/TagControllerScript.h"
#include "player/tags/TopicDrawing.h"
#include "support/TestEngine.h"
#include "player/tags/TagWorld.h"

namespace {

using player::SlideshowController;
using CT = player::TagControllerScript::ControllerTypeEnum;

// Runs hand-built shows on the test engine alone, without a launched experience.
class Slides : public testing_support::TestEngine {
 protected:
  // Builds a show that has not been started: the caller picks BeginSlideshow for timings or
  // FirstPicture for the controls alone. An empty sequence option means no timings, and zero
  // slides is allowed.
  SlideshowController* Show(int slides, std::optional<std::vector<int>> sequence) {
    auto* content = engine::SceneObject::Create("Content");
    auto* show = content->AddComponent<SlideshowController>();
    for (int i = 0; i < slides; ++i) show->AddPicture(engine::SceneObject::Create("Slide" + std::to_string(i), &content->transform()));
    show->SlideSequence = std::move(sequence);
    show->prevButton = engine::SceneObject::Create("Prev", &content->transform());
    show->nextButton = engine::SceneObject::Create("Next", &content->transform());
    return show;
  }
  // Gives the index of the one active slide, or -2 when none or several are active. Comparing with
  // a slide index therefore also proves that the other slides are hidden.
  static int Visible(const SlideshowController& s) {
    int shown = -1, count = 0;
    for (int i = 0; i < s.nbPictures; ++i)
      if (s.pictures[static_cast<size_t>(i)]->activeSelf()) {
        shown = i;
        ++count;
      }
    return count == 1 ? shown : -2;
  }
  // Rounds to the nearest step instead of cutting off, because a float difference such as 1.4 -
  // 0.1 can land just below a whole number of steps.
  void Seconds(float s) { Step(static_cast<int>(s / kDt + 0.5f)); }
};

TEST_F(Slides, TimingsCountFromTheStartAndKeepTheirMilliseconds) {
  struct Case {
    const char* name;
    std::optional<std::vector<int>> sequence;
    // Each timing is an absolute moment and is sampled about 0.1 s on either side. With 1500, 4000
    // and 9000 the third slide comes at 4.0 s; if the values were durations it would come at 5.5 s
    // and the check at 4.1 s would fail.
    std::vector<std::pair<float, int>> expected;  // seconds since the start, slide shown
  } cases[] = {
      {"four slides", std::vector<int>{1500, 4000, 9000},
       {{0.1f, 0}, {1.4f, 0}, {1.6f, 1}, {3.9f, 1}, {4.1f, 2}, {8.9f, 2}, {9.1f, 3}, {12, 3}}},
      {"zeros only", std::vector<int>{0, 0, 0}, {{0.1f, 0}, {5, 0}}},
      {"shorter than the slides", std::vector<int>{500}, {{0.4f, 0}, {0.6f, 1}, {20, 1}}},
      {"no sequence", std::nullopt, {{10, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* show = Show(4, c.sequence);
    EXPECT_EQ(Visible(*show), 0);  // only the first slide is made visible
    show->BeginSlideshow();
    float at = 0;
    for (const auto& [t, slide] : c.expected) {
      // The table holds times since the start, so only the difference from the previous sample is
      // stepped.
      Seconds(t - at);
      at = t;
      EXPECT_EQ(Visible(*show), slide) << "at " << t << " s";
    }
    // Finished means standing on the last of the four slides. Only the first case gets there; the
    // short sequence runs out on slide 1 and stays unfinished.
    EXPECT_EQ(show->IsFinished(), Visible(*show) == 3);
    engine::Destroy(show->sceneObject());
    // Lets the destruction take effect before the next case builds its own show.
    Step();
  }
}

TEST_F(Slides, StartingAgainRestartsTheTimings) {
  auto* show = Show(3, std::vector<int>{1000, 2000});
  show->BeginSlideshow();
  Seconds(1.5f);
  EXPECT_EQ(Visible(*show), 1);
  show->BeginSlideshow();  // back to the first slide, timings from now
  EXPECT_EQ(Visible(*show), 0);
  // This is 2.3 s after the first start but only 0.8 s after the second, so a timing left over
  // from the first start would show here.
  Seconds(0.8f);
  EXPECT_EQ(Visible(*show), 0);  // the first start's two-second timing does not fire
  // Now 1.2 s after the second start, past its 1000 ms timing; the next second brings it to 2.2 s,
  // past the 2000 ms one.
  Seconds(0.4f);
  EXPECT_EQ(Visible(*show), 1);
  Seconds(1.0f);
  EXPECT_EQ(Visible(*show), 2);
}

TEST_F(Slides, ControlsMoveAndShowWhereThereIsSomewhereToGo) {
  struct Step_ {
    CT control;
    int slide;
    bool prev, next;
  };
  auto* show = Show(3, std::nullopt);
  // Shows the first slide and sets the controls without starting any timing, so only the triggered
  // controls can move the show below.
  show->FirstPicture();
  EXPECT_FALSE(show->prevButton->activeSelf());
  EXPECT_TRUE(show->nextButton->activeSelf());
  // Next on the last slide and Prev on the first leave the slide where it is, without wrapping
  // around. Play is not a slide control and changes nothing.
  const Step_ steps[] = {{CT::Next, 1, true, true}, {CT::Next, 2, true, false}, {CT::Next, 2, true, false},
                         {CT::Prev, 1, true, true}, {CT::Prev, 0, false, true}, {CT::Prev, 0, false, true},
                         {CT::Play, 0, false, true}};
  for (const auto& s : steps) {
    show->ControllerTriggered(s.control);
    EXPECT_EQ(Visible(*show), s.slide);
    EXPECT_EQ(show->prevButton->activeSelf(), s.prev);
    EXPECT_EQ(show->nextButton->activeSelf(), s.next);
  }
  // A single slide shows neither control.
  auto* single = Show(1, std::nullopt);
  EXPECT_EQ(single->FirstPicture(), single->pictures[0].get());
  EXPECT_FALSE(single->prevButton->activeSelf());
  EXPECT_FALSE(single->nextButton->activeSelf());
  // No slides: nothing shown, nothing to move to.
  auto* none = Show(0, std::nullopt);
  EXPECT_EQ(none->FirstPicture(), nullptr);
  EXPECT_EQ(none->NextPicture(), nullptr);
  EXPECT_EQ(none->PrevPicture(), nullptr);
}

// An unfilled picture: only its width and height matter to the test.
std::shared_ptr<engine::Texture2D> Picture(int w, int h) {
  engine::ImageData img(w, h);
  return engine::Texture2D::FromImage(img, false);
}

TEST_F(Slides, EachSlideRedrawsTheBorderAndPlacesTheControlsUnderIt) {
  auto topic = std::make_shared<model::Topic>(model::Topic::TopicTypeEnum::Slides2D);
  topic->Id = "slides";
  topic->KeepsProportion = true;
  topic->IsBordered = true;
  // The slides have to fit a 2 x 2 square with their proportion kept: 400 x 200 becomes 2 x 1 and
  // 100 x 400 becomes 0.5 x 2.
  topic->Size = model::Point3D{2, 2, 0};
  auto* tagObject = engine::SceneObject::Create("slides");
  auto* tag = tagObject->AddComponent<player::TopicScript>();
  tag->Topic = topic;
  auto* content = engine::SceneObject::Create("Content", &tagObject->transform());
  tag->content = content;
  auto* controls = engine::SceneObject::Create("Controllers", &content->transform());
  tag->tagController = controls;
  auto* show = content->AddComponent<SlideshowController>();
  // Links the show to the tag that holds the topic, the border and the controls, which are what a
  // slide change is expected to adjust.
  show->TopicScript = tag;
  for (auto [w, h] : {std::pair{400, 200}, std::pair{100, 400}}) {
    auto mat = std::make_shared<engine::Material>("Unlit/Texture");
    mat->set_mainTexture(Picture(w, h));
    // Both planes start as 1 x 1, so the different heights expected below cannot come from the
    // planes as created here.
    auto* slide = player::ObjectHelper::CreatePlane("Slide", 1, 1, mat, false);
    slide->transform().SetParent(&content->transform(), false);
    show->AddPicture(slide);
  }
  struct Case {
    int slide;
    // Slide 0 comes twice, so the layout must also shrink back after the taller slide and not only
    // grow.
    float height;  // of the slide in scene units
  } cases[] = {{0, 1.0f}, {1, 2.0f}, {0, 1.0f}};
  for (const auto& c : cases) {
    show->SetPicture(c.slide);
    Step();  // the old border goes at the end of the frame
    int borders = 0;
    for (engine::Transform* t : content->transform().children())
      if (t->sceneObject()->CompareTag("Border")) ++borders;
    // Exactly one border after each change: the new one is drawn and the former one is gone, with
    // none piling up.
    EXPECT_EQ(borders, 1);
    EXPECT_EQ(tag->border->transform().parent(), &content->transform());
    // The controls sit 0.15 below the slide's lower edge. Height 1 gives -(0.5 + 0.15) = -0.65 and
    // height 2 gives -1.15.
    EXPECT_NEAR(controls->transform().localPosition().y, -(c.height * 0.5f + 0.15f), 1e-4);
  }
  // Without a border to begin with, none is added; the controls still follow the slide.
  topic->IsBordered = false;
  engine::Destroy(tag->border.get());
  // The border must be gone before the next slide is set, or the change would still find one to
  // redraw.
  Step();
  show->SetPicture(1);
  Step();
  for (engine::Transform* t : content->transform().children()) EXPECT_FALSE(t->sceneObject()->CompareTag("Border"));
  EXPECT_NEAR(controls->transform().localPosition().y, -(2.0f * 0.5f + 0.15f), 1e-4);
}

// A slide-show tag of a running experience: drawn slides, the start at its activation and the
// validation on its last slide.
class SlideTag : public tags_test::TagWorldTest {};

TEST_F(SlideTag, AShowWithoutBubbleBeginsAsItAppearsAndValidatesOnItsLastSlide) {
  // The stored deck has three slides, the second of which does not decode: two are shown.
  Launch(EveryTagWorld(R"([{"Id":"slides","Type":"Slides2D","IsOpened":true,"IsStarable":true,"Media":"deck",
                          "Size":"0.9,0.9,1","SlideSequence":[500]}])"));
  auto* tag = Tag("slides");
  ASSERT_NE(tag, nullptr);
  auto* show = tag->content->GetComponentInChildren<SlideshowController>();
  ASSERT_NE(show, nullptr);
  // The timings and the end of the show count drawn slides, not stored ones, so the second drawn
  // slide is already the last.
  EXPECT_EQ(show->nbPictures, 2);
  EXPECT_TRUE(show->isStarted);
  EXPECT_EQ(show->currentPicture, 0);
  EXPECT_FALSE(tag->IsCompleted());
  // The single timing of 500 ms moves the show from the first to the second and last slide.
  Step(static_cast<int>(0.5f / kDt));
  EXPECT_TRUE(show->IsFinished());
  // Completion is looked for a little after the last slide appears. The topic is IsStarable, so
  // completing it also earns the one star.
  Step(2);
  EXPECT_TRUE(tag->IsCompleted());
  EXPECT_EQ(exp->WonStar, 1);
}

TEST_F(SlideTag, ABubbleShowBeginsWhenTheLearnerOpensIt) {
  Launch(EveryTagWorld(R"([{"Id":"slides","Type":"Slides2D","HasBubble":true,"Media":"deck","Size":"0.9,0.9,1",
                          "SlideSequence":[1000]}])"));
  auto* show = Tag("slides")->content->GetComponentInChildren<SlideshowController>();
  ASSERT_NE(show, nullptr);
  // Time passes without a click, so the show must not start by itself and its controls must stay
  // hidden.
  Step(30);
  EXPECT_FALSE(show->isStarted);
  EXPECT_FALSE(show->nextButton->activeSelf());
  Click("slides");
  EXPECT_TRUE(show->isStarted);
  // On the first slide only Next leads anywhere. After the 1000 ms timing the show stands on its
  // last slide and the two controls change places.
  EXPECT_TRUE(show->nextButton->activeSelf());
  EXPECT_FALSE(show->prevButton->activeSelf());
  Step(static_cast<int>(1.0f / kDt));
  EXPECT_EQ(show->currentPicture, 1);
  EXPECT_FALSE(show->nextButton->activeSelf());
  EXPECT_TRUE(show->prevButton->activeSelf());
}

}  // namespace
