// An opened quiz drawn by the GL renderer offscreen after a wrong answer: the question panel and
// its four answers, the proposed one in the wrong colour. Saved under build/test-output/.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "player/PlayerFixture.h"
#include "player/SoundManager.h"
#include "player/tags/QuestionTag.h"
#include "support/OffscreenGl.h"

namespace {

// The frame is 640 by 480 pixels; the fixture below passes both values to the offscreen renderer.
constexpr int kW = 640, kH = 480;

// SoundManager keeps static state, so it is reset on both sides of a test. Each reset runs while
// the engine is up: after the base SetUp and before the base TearDown.
class QuizGl : public testing_support::OffscreenGlFixture<player_test::PlayerTest> {
 protected:
  QuizGl() : OffscreenGlFixture(kW, kH, 60) {}
  void SetUp() override {
    OffscreenGlFixture::SetUp();
    player::SoundManager::Reset();
  }
  void TearDown() override {
    player::SoundManager::Reset();
    OffscreenGlFixture::TearDown();
  }
};

// The document sets no random order, so the test counts on slot 0 holding Mars, the right answer,
// and slot 1 holding Venus.
TEST_F(QuizGl, AWrongAnswerTakesTheWrongColour) {
  const char* text = R"({"experience":{"id":"exp-quiz","Worlds":[
    {"Id":"q","Type":"Void","Topics":[{"Id":"quiz","Type":"QCM","IsOpened":true,"CanRetry":true,
       "Position":"0,0.4,-3","Size":"1.4,0.6,1",
       "Style":{"Panel":{"BackgroundColor":"#202a40","Text":{"TextColor":"#ffffff","Font":{"FontSize":5}}},
                "Bubble":{"Icon":{"IconInnerColor":"#3080ff"}}},
       "Content":{"Title":"Which planet is red?","Text":"Pick one answer","Format":"TextOnly"},
       "Answers":[{"Id":1,"Title":"Mars","Value":true},{"Id":2,"Title":"Venus","Value":false},
                  {"Id":3,"Title":"Jupiter","Value":false},{"Id":4,"Title":"Saturn","Value":false}]}]}]},
    "resourceManifest":{"resources":{}}})";
  Launch(std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(text)));
  auto* quiz = Tag("quiz")->content->GetComponentInChildren<player::QuestionTag>();
  ASSERT_NE(quiz, nullptr);
  auto* wrong = quiz->answerObjects[1].get();
  engine::PointerEventData click;
  wrong->OnPointerClick(click);
  // Frames must run after the click, so that the picture and the pixels read below show the
  // changed colour.
  Step(2);
  ASSERT_TRUE(renderer->Screenshot(std::string(MORVEL_TEST_OUTPUT_DIR) + "/player-quiz.png"));
  // The proposed answer's bubble in the wrong colour, another still in the bubble colour.
  engine::SceneObject* marker = nullptr;
  // The bubble is found by name among the answer's direct children. The pointer stays null if
  // there is none, which the assertion catches before it is used.
  for (engine::Transform* c : wrong->transform().children())
    if (c->sceneObject()->name == "marker") marker = c->sceneObject();
  ASSERT_NE(marker, nullptr);
  const engine::Color32 p = PixelAtWorld(marker->transform().position());
  const engine::Color w = quiz->wrongAnswerColor;
  // Engine colours run from 0 to 1 and pixels from 0 to 255, hence the scaling. The tolerance of
  // 12 steps, about 5 % of the range, absorbs small differences in the drawing.
  EXPECT_NEAR(p.r, w.r * 255, 12);
  EXPECT_NEAR(p.g, w.g * 255, 12);
  EXPECT_NEAR(p.b, w.b * 255, 12);
  engine::SceneObject* other = nullptr;
  for (engine::Transform* c : quiz->answerObjects[0]->transform().children())
    if (c->sceneObject()->name == "marker") other = c->sceneObject();
  const engine::Color32 q = PixelAtWorld(other->transform().position());
  // These are the bytes of the document's IconInnerColor, #3080ff. Slot 0 is the right answer and
  // was not clicked, so a wrong proposal must not recolour it.
  EXPECT_NEAR(q.r, 0x30, 12);
  EXPECT_NEAR(q.g, 0x80, 12);
  EXPECT_NEAR(q.b, 0xff, 12);
}

}  // namespace
