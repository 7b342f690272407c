// The quiz panel: slot filling and shuffling with a fixed seed, and the proposals (colours,
// effects, retries, the star at once, validation after the answer's sound or after 1 s).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "player/PlayerFixture.h"
#include "player/SoundManager.h"
#include "player/tags/QuestionTag.h"
#include "player/tags/TagBehaviours.h"

namespace {

using player::QuestionTag;
using player::SoundManager;

// Builds the inside of the JSON answers array. Ids count from 1, and the first answer alone is
// right and leads to the world "after". {"a","b"} gives Id 1, "a", true, ToWorld "after", then Id
// 2, "b", false. Titles are pasted in unescaped, so they must hold no quote or backslash.
std::string Answers(const std::vector<std::string>& titles) {
  std::string s;
  for (size_t i = 0; i < titles.size(); ++i) {
    if (i) s += ",";
    s += R"({"Id":)" + std::to_string(i + 1) + R"(,"Title":")" + titles[i] + R"(","Value":)" +
         (i == 0 ? "true" : "false") + (i == 0 ? R"(,"ToWorld":"after")" : "") + "}";
  }
  return s;
}

// The second world, "after", has no topics: it exists as the target of the right answer's ToWorld,
// so a test can tell by the current world whether the quiz was followed.
std::shared_ptr<model::ExperienceEssentials> QuizDocument(bool canRetry, const std::vector<std::string>& titles,
                                                          bool random = false) {
  std::string text = R"({"experience":{"id":"exp-quiz","EffectsVolume":0.5,"Worlds":[
    {"Id":"q","Type":"Void","Topics":[{"Id":"quiz","Type":"QCM","IsOpened":true,"IsStarable":true,
       "Style":{"Panel":{"BackgroundColor":"#112233","Text":{"TextColor":"#ffffff","Font":{"FontSize":5}}},
                "Bubble":{"Icon":{"IconInnerColor":"#00ff00"}}},
       "Content":{"Title":"Which?","Text":"Pick one","Format":"TextOnly"},
       "RandomAnswersOrder":)" + std::string(random ? "true" : "false") + R"(,
       "CanRetry":)" + std::string(canRetry ? "true" : "false") + R"(,
       "Answers":[)" + Answers(titles) + R"(]}]},
    {"Id":"after","Type":"Void","Topics":[]}]},
    "resourceManifest":{"resources":{}}})";
  return std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(text));
}

// Adds the sound state to the player fixture. SoundManager is static, so it is reset after the
// base SetUp and before the base TearDown to keep one case from hearing another's effects.
class Quiz : public player_test::PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    SoundManager::Reset();
  }
  void TearDown() override {
    SoundManager::Reset();
    PlayerTest::TearDown();
  }
  // Launches the document and keeps the topic in tag, which Heard and the completion checks read.
  // The returned pointer belongs to the running scene, so it must not be used after Fresh().
  QuestionTag* Draw(bool canRetry, const std::vector<std::string>& titles, bool random = false) {
    Launch(QuizDocument(canRetry, titles, random));
    SoundManager::Init();
    tag = Tag("quiz");
    return tag->content->GetComponentInChildren<QuestionTag>();
  }
  // A new engine for the next case of a table.
  void Fresh() {
    // Runs the fixture's own TearDown and SetUp by hand in the middle of a test. The calls stay
    // paired, because the framework's final TearDown closes the last SetUp made here. The host is
    // told again that it is playing, since the next launch reads that state.
    TearDown();
    SetUp();
    host.playing = true;
  }
  // Effects heard from the tag, by clip.
  int Heard(SoundManager::SoundEffect e) const {
    // Counts the sound players under the tag, inactive ones included, whose clip is the effect's
    // own. It counts components holding the clip, not sounds being played at that moment.
    int n = 0;
    for (auto* s : tag->sceneObject()->GetComponentsInChildren<player::SoundPlayerScript>(true))
      if (s->clip == SoundManager::EffectClip(e)) ++n;
    return n;
  }
  player::TopicScript* tag = nullptr;
};

// Lists the slots in order, with "-" for a hidden one. Visibility is read two levels above the
// answer, on the object that is switched off for an empty slot; the answer itself can still be
// active there.
std::vector<std::string> Shown(const QuestionTag& q) {
  std::vector<std::string> out;
  for (const auto& a : q.answerObjects) {
    bool visible = a->transform().parent()->parent()->sceneObject()->activeSelf();
    out.push_back(visible ? a->textElement->text() : "-");
  }
  return out;
}

TEST_F(Quiz, SlotsFollowTheDocumentAndEmptyOnesAreHidden) {
  // An empty title counts as no answer: {"a","","c",""} keeps "c" in slot 2 instead of moving it
  // up to slot 1.
  struct Case {
    std::vector<std::string> titles;
    std::vector<std::string> shown;
  } cases[] = {
      {{"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
      {{"a", "", "c", ""}, {"a", "-", "c", "-"}},
      // Fewer answers than slots: the slots without one are hidden, nothing is read past the end.
      {{"a", "b", "c"}, {"a", "b", "c", "-"}},
      {{"a"}, {"a", "-", "-", "-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.titles.size());
    auto* q = Draw(false, c.titles);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(Shown(*q), c.shown);
    // There are four sound entries even when the document has a single answer, so the list can be
    // indexed by slot.
    EXPECT_EQ(q->answersSounds.size(), 4u);
    // Styled: the answers' background, the bubble colour, the question text.
    for (auto* img : q->sceneObject()->GetComponentsInChildren<engine::Image>(true)) {
      if (img->sceneObject()->name == "answer") {
        // 0x33 is the blue byte of the panel's #112233, that is 51 / 255 = 0.2.
        EXPECT_NEAR(img->color().b, 0x33 / 255.0f, 1e-3);
      }
    }
    // The bubble colour is #00ff00, so its green channel is 1.
    EXPECT_NEAR(q->answerObjects[0]->BubbleColor().g, 1.0f, 1e-3);
    ASSERT_NE(q->Question(), nullptr);
    EXPECT_EQ(q->Question()->title->text(), "Which?");
    Fresh();
  }
}

// For each of 16 seeds the shuffle is run twice from the same start. The blanks must end in the
// last two places and both runs must agree.
TEST_F(Quiz, ShuffleKeepsEmptySlotsLastAndFollowsItsSeed) {
  auto* q = Draw(false, {"a", "", "c", ""}, true);
  ASSERT_NE(q, nullptr);
  std::set<std::string> orders;
  for (uint32_t seed = 0; seed < 16; ++seed) {
    const auto original = dynamic_cast<const model::ExerciseTag&>(*tag->Topic).Answers;
    std::vector<std::string> firstRun;
    for (int run = 0; run < 2; ++run) {
      // ShuffleAnswers reorders answersData in place, so each run starts again from the document's
      // order. Without this the second run would shuffle the first one's result, and comparing the
      // two would prove nothing about the seed.
      q->answersData = original;
      q->shuffleSeed = seed;
      q->ShuffleAnswers();
      std::vector<std::string> titles;
      for (const auto& a : q->answersData) titles.push_back(a.Title.value_or(""));
      ASSERT_EQ(titles.size(), 4u);
      EXPECT_EQ(titles[2], "");
      EXPECT_EQ(titles[3], "");
      if (run == 0) {
        firstRun = titles;
      } else {
        EXPECT_EQ(titles, firstRun) << "seed " << seed;  // the same seed, the same order
      }
    }
    orders.insert(firstRun[0] + firstRun[1]);
  }
  // Both orders must turn up among the 16 seeds, so a shuffle that never swaps, or that swaps
  // every time, fails here.
  EXPECT_EQ(orders, (std::set<std::string>{"ac", "ca"}));
  // Drawn shuffled: the two titled answers take slots 0 and 1, slots 2 and 3 are hidden.
  const auto shown = Shown(*q);
  // The drawing was made before the test set any seed, so its order is not known. Only the set of
  // titles in the first two slots is checked.
  EXPECT_EQ(std::set<std::string>(shown.begin(), shown.begin() + 2), (std::set<std::string>{"a", "c"}));
  EXPECT_EQ(shown[2], "-");
  EXPECT_EQ(shown[3], "-");
}

// Each case clicks one answer, then checks what changes at once (colours, effect, star) and what
// comes later (validation and the change of world).
TEST_F(Quiz, ProposalsColourPlayJudgeAndValidate) {
  struct Case {
    const char* name;
    bool canRetry;
    int slot;  // 0 is right
    bool sound;
    bool takesMore;
    int stars;      // at once
    bool validated;  // in the end
    // The world expected at the end. A wrong answer without retry does validate the quiz but stays
    // in "q", because only the right answer carries a ToWorld.
    std::string world;
  } cases[] = {
      {"wrong, retry", true, 1, false, true, 0, false, "q"},
      {"wrong, no retry", false, 1, false, false, 0, true, "q"},
      {"right, no retry", false, 0, false, false, 1, true, "after"},
      {"right, retry", true, 0, false, true, 1, true, "after"},
      {"right with its sound", false, 0, true, false, 1, true, "after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* q = Draw(c.canRetry, {"right", "wrong", "other", "more"});
    ASSERT_NE(q, nullptr);
    const float soundSeconds = 2.5f;
    // The clip is put in its slot before the click, so the proposal finds it. It holds 2.5 * 8000
    // = 20000 mono samples at 8000 Hz, so it lasts 2.5 s, well past the usual 1 s wait.
    if (c.sound)
      q->answersSounds[static_cast<size_t>(c.slot)] =
          engine::AudioClip::FromSamples("answer", std::vector<float>(static_cast<size_t>(soundSeconds * 8000), 0.1f), 1, 8000);
    auto* answer = q->answerObjects[static_cast<size_t>(c.slot)].get();
    engine::PointerEventData click;
    answer->OnPointerClick(click);
    const bool right = c.slot == 0;
    EXPECT_EQ(answer->BubbleColor(), right ? q->goodAnswerColor : q->wrongAnswerColor);
    // The border takes the judged colour too, but not its alpha, which is checked apart.
    EXPECT_EQ(answer->border->color().r, (right ? q->goodAnswerColor : q->wrongAnswerColor).r);
    EXPECT_NEAR(answer->border->color().a, 0.6f, 1e-4);  // its own opacity kept
    EXPECT_EQ(Heard(right ? SoundManager::SoundEffect::Pip : SoundManager::SoundEffect::Fail), 1);
    EXPECT_EQ(q->canProposeAnswers, c.takesMore);
    // The star is counted before any frame has run, so it does not wait for the validation.
    EXPECT_EQ(exp->WonStar, c.stars);
    // A quiz that took its only answer ignores a second click.
    if (!c.takesMore) {
      // Slot 2 is a wrong answer that no case clicks first. If its click were taken it would
      // change colour and add a Fail, and the sum below would be 2 instead of 1.
      auto* other = q->answerObjects[2].get();
      const engine::Color before = other->BubbleColor();
      other->OnPointerClick(click);
      EXPECT_EQ(other->BubbleColor(), before);
      EXPECT_EQ(Heard(SoundManager::SoundEffect::Fail) + Heard(SoundManager::SoundEffect::Pip), 1);
    }
    // Just under the wait (1 s, or the answer's sound): not validated yet.
    const float wait = c.sound ? soundSeconds : player::TopicScript::QcmAnswerValidationDelaySeconds;
    // Times are turned into frames by dividing by kDt. With the sound the first check falls at 2.3
    // s and the second at 2.7 s; without it, at 0.8 s and 1.2 s. The 0.2 s margin on each side
    // keeps frame rounding from deciding the result.
    Step(static_cast<int>((wait - 0.2f) / kDt));
    EXPECT_FALSE(tag->IsCompleted());
    Step(static_cast<int>(0.4f / kDt));
    // After a wrong answer with retry the quiz is still open here: the wait alone does not
    // complete it.
    EXPECT_EQ(tag->IsCompleted(), c.validated);
    Step(static_cast<int>(1.2f / kDt));  // the change of world after its delay
    EXPECT_EQ(World(), c.world);
    Fresh();
  }
}

// Builds the topic by hand, without a launch, so that each format reaches Prepare directly. Text
// only and a picture at left or right each keep their own layout; a picture at top or bottom is
// refused with a runtime_error.
TEST_F(Quiz, PictureFormatsKeepTheirLayoutAndOthersAreRefused) {
  using F = model::Topic::TopicContentFormatEnum;
  struct Case {
    F format;
    const char* kept;  // the layout left, or none when the drawing is refused
  } cases[] = {{F::TextOnly, "InfoFormat0"}, {F::ImageLeft, "InfoFormat2"}, {F::ImageRight, "InfoFormat3"},
               {F::ImageTop, nullptr}, {F::ImageBottom, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    auto topic = std::make_shared<model::ExerciseTag>();
    topic->Id = "quiz";
    topic->Style = std::make_shared<model::PanelTagStyle>();
    topic->Content = model::Topic::TopicContent{};
    topic->Content->Format = c.format;
    topic->Answers = {{std::nullopt, 1, "a", true, std::nullopt, std::nullopt}};
    auto* o = engine::SceneObject::Create("quiz");
    auto* ts = o->AddComponent<player::TopicScript>();
    ts->Topic = topic;
    // The QuestionTag hangs under the topic's object, so destroying that object at the end of the
    // case takes both away.
    auto* q = QuestionTag::Build(engine::SceneObject::Create("QuestionTag", &o->transform()));
    if (!c.kept) {
      EXPECT_THROW(q->Prepare(*ts), std::runtime_error);
    } else {
      q->Prepare(*ts);
      ASSERT_NE(q->Question(), nullptr);
      // The layout in use is known by the name of the scene object that carries the question.
      EXPECT_EQ(q->Question()->sceneObject()->name, c.kept);
    }
    // The step after the destruction gives the engine a frame to finish it before the next case
    // creates objects of the same names.
    engine::Destroy(o);
    Step();
  }
}

}  // namespace

namespace {

// The answers of the two columns do not overlap: the right column's bubble stands clear of the
// left column's panel.
TEST_F(Quiz, TheTwoColumnsOfAnswersStandApart) {
  auto* q = Draw(false, {"first answer", "second answer", "third answer", "fourth answer"});
  ASSERT_NE(q, nullptr);
  // Positions are measured only after two frames have run.
  Step(2);
  // Gives the panel's right edge in world space. The larger x of two corners is taken, so the
  // result does not depend on which of them lies to the right.
  auto panelRight = [](player::QuestionAnswer* a) {
    engine::Vector3 corners[4];
    for (engine::Transform* c : a->transform().children())
      if (c->sceneObject()->name == "Canvas") c->sceneObject()->GetComponent<engine::RectTransform>()->GetWorldCorners(corners);
    return std::max(corners[2].x, corners[0].x);
  };
  // Gives the left edge of the bubble's mesh in world space, or 0 when the answer has no marker
  // with a mesh.
  auto bubbleLeft = [](player::QuestionAnswer* a) {
    for (engine::Transform* c : a->transform().children())
      if (c->sceneObject()->name == "marker")
        if (auto* r = c->sceneObject()->GetComponent<engine::MeshRenderer>()) return r->bounds().min().x;
    return 0.0f;
  };
  // Slots are laid out row by row: 0 and 1 side by side, then 2 and 3. The loop value is the left
  // slot's index, so half of it is the row number shown in a failure.
  for (size_t row : {0u, 2u}) {
    auto* left = q->answerObjects[row].get();
    auto* right = q->answerObjects[row + 1].get();
    EXPECT_LT(panelRight(left), bubbleLeft(right)) << "row " << row / 2;
  }
}

}  // namespace
