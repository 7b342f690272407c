#pragma once
// The panel of a quiz tag: the question (text only, picture left or picture right) and four
// answer slots. Answers may be shuffled (titled answers first, empty slots always last); a
// proposed answer takes the right or wrong colour, plays its own sound and the Pip or Fail
// effect; a right answer on a starable tag wins its star at once, and the tag is validated (and
// may change world) after the answer's sound, or after 1 s without one. A tag that cannot retry
// takes one answer only; one that can keeps taking answers.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/ui/EventInterfaces.h"
#include "model/Topic.h"
#include "player/tags/CanvasTag.h"

namespace engine {
class AudioClip;
class Image;
class SceneObject;
class Text;
}  // namespace engine

namespace player {

class QuestionTag;
class TopicScript;

class QuestionAnswer : public engine::Component, public engine::IPointerClickHandler {
 public:
  static constexpr int TemplateFontSize = 100;

  engine::Handle<QuestionTag> associatedTag;
  engine::Handle<engine::Image> border;
  engine::Handle<engine::Text> textElement;
  int value = 0;  // the slot, 0 to 3
  std::optional<model::ExerciseTag::Answer> associatedAnswer;
  engine::Color validatedColor;

  void Prepare(const std::string& text, int fontSize, float scaleValue, const std::string& font,
               const std::optional<std::string>& textColor, const std::optional<std::string>& bubbleColor);
  void Propose();
  void Disable();
  // The learner's click: counted and proposed while the quiz takes answers.
  void OnPointerClick(engine::PointerEventData&) override;
  // The colour its bubble shows now.
  engine::Color BubbleColor() const;
};

class QuestionTag : public CanvasTag {
 public:
  engine::Color goodAnswerColor{0.16f, 0.75f, 0.35f, 1};
  engine::Color wrongAnswerColor{0.87f, 0.22f, 0.22f, 1};
  std::vector<engine::Handle<QuestionAnswer>> answerObjects;
  bool canProposeAnswers = true;
  std::vector<engine::Handle<engine::SceneObject>> questionFormats;  // text only, picture left, right
  engine::Handle<TopicScript> tagObject;
  std::vector<model::ExerciseTag::Answer> answersData;
  std::vector<std::shared_ptr<engine::AudioClip>> answersSounds;
  // The shuffle's seed; the clock's when unset.
  std::optional<uint32_t> shuffleSeed;

  // Builds the panel for the tag (its answers, layout, colours and sounds).
  void Prepare(TopicScript& tag);
  void ShuffleAnswers();
  void ProposeAnswer(int slot);
  static void DisableBorders(engine::SceneObject* root);
  static bool EmptyAnswer(const model::ExerciseTag::Answer& answer);

  // The panel's objects on root (the drawing's "QuestionTag" object): the three question layouts
  // and the four answer slots.
  static QuestionTag* Build(engine::SceneObject* root);
  // The question layout kept by Prepare.
  CanvasTag* Question() const { return question_.get(); }

 private:
  engine::Handle<CanvasTag> question_;
};

}  // namespace player
