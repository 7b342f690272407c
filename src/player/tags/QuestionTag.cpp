/*
 * Builds the quiz panel, fills it from a topic and handles the learner's answers. Build creates
 * the question layouts and answer slots; Prepare then keeps one layout, optionally shuffles the
 * answers and gives each slot its text, colours and sound. A click goes from QuestionAnswer to
 * Propose, which paints the slot, and on to QuestionTag::ProposeAnswer, which plays the sounds and
 * starts the validation. The slot number indexes the slots, the answers and the sounds alike, and
 * canProposeAnswers closes the quiz to further answers.
 */
#include "player/tags/QuestionTag.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <stdexcept>

#include "devices/ColorHelper.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "model/Experience.h"
#include "model/FontHelper.h"
#include "model/TagStyle.h"
#include "player/ExperienceScript.h"
#include "player/SoundManager.h"
#include "player/tags/TopicScript.h"
#include "telemetry/InsightsManager.h"

namespace player {

namespace {

// Turns the two characters "/n" (a slash, not an escape) into a line break with a space on both
// sides. In "a/nb" the match is at 1, the result is "a \n b", and the search goes on at 4, just
// past the inserted text.
std::string WithBreaks(std::string s) {
  for (size_t at = s.find("/n"); at != std::string::npos; at = s.find("/n", at + 3)) s.replace(at, 2, " \n ");
  return s;
}

// One answer slot: holder > scaled parent > the answer (its background "answer", its border, its
// text and its round "marker" bubble, whose collider takes the clicks).
QuestionAnswer* MakeSlot(engine::Transform* parent, int index, engine::Vector3 position) {
  // The three levels keep position, scale and content apart: Prepare moves the holder and scales
  // its child, and Disable turns off the holder. All of them are reached by counting parents from
  // the answer, so the depth must not change.
  auto* holder = engine::SceneObject::Create("AnswerSlot" + std::to_string(index), parent);
  holder->transform().set_localPosition(position);
  auto* scaled = engine::SceneObject::Create("Answer" + std::to_string(index), &holder->transform());
  auto* obj = engine::SceneObject::Create("AnswerObject", &scaled->transform());
  auto* answer = obj->AddComponent<QuestionAnswer>();
  answer->value = index;
  auto* marker = engine::SceneObject::Create("marker", &obj->transform());
  marker->AddComponent<engine::MeshFilter>()->set_sharedMesh(engine::Mesh::CreateSphere(0.4f, 20, 10));
  marker->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(std::make_shared<engine::Material>("Unlit/Color"));
  marker->AddComponent<engine::SphereCollider>();
  // With the radius of 0.4 the bubble's left edge is at -2.15, the figure Prepare uses to space
  // the columns. Change them together.
  marker->transform().set_localPosition({-1.75f, 0, 0});
  auto* rt = engine::SceneObject::Create("Canvas", &obj->transform())->AddComponent<engine::RectTransform>();
  rt->sceneObject()->AddComponent<engine::Canvas>();
  // 3 x 1.25 units at a slot scale of 1, right of its bubble.
  rt->set_sizeDelta({600, 250});
  rt->set_localScale({0.005f, 0.005f, 0.005f});
  // The 3-unit panel centred here spans -1.2 to 1.8; Prepare relies on the 1.8.
  rt->set_localPosition({0.3f, 0, 0});
  // Prepare finds the background by this name when it applies the panel colour.
  auto* bgObj = engine::SceneObject::Create("answer", &rt->transform());
  auto* bgRt = bgObj->AddComponent<engine::RectTransform>();
  bgRt->set_anchorMin({0, 0});
  bgRt->set_anchorMax({1, 1});
  bgRt->set_sizeDelta({0, 0});
  bgObj->AddComponent<engine::Image>()->set_color({0.12f, 0.13f, 0.16f, 0.9f});
  auto* borderObj = engine::SceneObject::Create("Border", &rt->transform());
  // DisableBorders looks for this tag, not for the name.
  borderObj->tag = "Border";
  auto* borderRt = borderObj->AddComponent<engine::RectTransform>();
  borderRt->set_anchorMin({0, 0});
  borderRt->set_anchorMax({1, 1});
  // Stretched anchors plus 12 make the border stand out 6 canvas units on each side; the text's
  // -24 leaves it 12 units of margin on each side.
  borderRt->set_sizeDelta({12, 12});
  auto* border = borderObj->AddComponent<engine::Image>();
  border->set_color({1, 1, 1, 0.6f});
  answer->border = border;
  auto* textRt = engine::SceneObject::Create("Text", &rt->transform())->AddComponent<engine::RectTransform>();
  textRt->set_anchorMin({0, 0});
  textRt->set_anchorMax({1, 1});
  textRt->set_sizeDelta({-24, 0});
  auto* text = textRt->sceneObject()->AddComponent<engine::Text>();
  text->fontSize = QuestionAnswer::TemplateFontSize;
  text->alignment = engine::TextAnchor::MiddleLeft;
  text->set_color(engine::Color::white());
  answer->textElement = text;
  return answer;
}

}  // namespace

// --- QuestionAnswer ------------------------------------------------------------------------------

void QuestionAnswer::Prepare(const std::string& text, int fontSize, float scaleValue, const std::string& font,
                             const std::optional<std::string>& textColor,
                             const std::optional<std::string>& bubbleColor) {
  if (auto* t = textElement.get()) {
    t->set_text(text.empty() ? std::string() : WithBreaks(text));
    if (textColor && !textColor->empty()) t->set_color(ColorHelper::HexToColor(textColor, t->color()));
    // Size 5 gives the template's 100, and 7 gives 140. Multiplying first matters in integers: 7 /
    // 5 on its own would be 1.
    t->fontSize = TemplateFontSize * fontSize / 5;
    if (!font.empty()) t->SetFontFamily(font);
  }
  if (auto* parent = transform().parent()) parent->set_localScale({scaleValue, scaleValue, scaleValue});
  for (engine::Transform* c : transform().children()) {
    if (c->sceneObject()->name != "marker") continue;
    auto* r = c->sceneObject()->GetComponent<engine::MeshRenderer>();
    if (!r) continue;
    // Each bubble gets its own copy of the material, because Propose later recolours the material
    // in place and would otherwise tint everything that shares it.
    auto own = std::make_shared<engine::Material>(*r->sharedMaterial());
    if (bubbleColor && !bubbleColor->empty()) own->set_color(ColorHelper::HexToColor(bubbleColor, own->color()));
    r->set_sharedMaterial(own);
  }
}

engine::Color QuestionAnswer::BubbleColor() const {
  for (engine::Transform* c : transform().children())
    if (c->sceneObject()->name == "marker")
      if (auto* r = c->sceneObject()->GetComponent<engine::MeshRenderer>()) return r->sharedMaterial()->color();
  // Reached when there is no marker with a renderer.
  return {};
}

// Does nothing once the quiz is closed. Otherwise it paints the bubble and the border in the
// colour Prepare chose, keeping the border's own alpha, before handing the slot to the tag.
void QuestionAnswer::Propose() {
  QuestionTag* tag = associatedTag.get();
  if (!tag || !tag->canProposeAnswers) return;
  for (engine::Transform* c : transform().children())
    if (c->sceneObject()->name == "marker")
      if (auto* r = c->sceneObject()->GetComponent<engine::MeshRenderer>()) r->sharedMaterial()->set_color(validatedColor);
  if (auto* b = border.get()) b->set_color({validatedColor.r, validatedColor.g, validatedColor.b, b->color().a});
  tag->ProposeAnswer(value);
}

void QuestionAnswer::Disable() {
  // Two levels up is the holder, so the bubble and its collider go off together with the panel.
  auto* up = transform().parent();
  if (up && up->parent()) up->parent()->sceneObject()->SetActive(false);
}

void QuestionAnswer::OnPointerClick(engine::PointerEventData&) {
  QuestionTag* tag = associatedTag.get();
  // Checked before the event is sent, so that clicks on a closed quiz are not counted. Propose
  // checks again because it can be called directly.
  if (!tag || !tag->canProposeAnswers) return;
  const model::Topic* topic = tag->tagObject && tag->tagObject->Topic ? tag->tagObject->Topic.get() : nullptr;
  // Reports the answer's place by its own id, which a shuffle does not change: the answer with Id
  // 3 is reported as 2 even when it is shown in slot 0.
  const int index = associatedAnswer ? associatedAnswer->Id - 1 : value;
  telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::QcmAnswerClick, topic, index);
  Propose();
}

// --- QuestionTag ---------------------------------------------------------------------------------

bool QuestionTag::EmptyAnswer(const model::ExerciseTag::Answer& answer) {
  // The title alone decides: an answer with a sound or a value but no title counts as empty.
  return !answer.Title || answer.Title->empty();
}

// Walks the whole tree below root and goes on beneath a border it has turned off.
void QuestionTag::DisableBorders(engine::SceneObject* root) {
  if (!root) return;
  if (root->CompareTag("Border")) root->SetActive(false);
  for (engine::Transform* c : root->transform().children()) DisableBorders(c->sceneObject());
}

// Draws one random key for each titled answer and sorts by it. Keys 9, 2 and 5 for A, B and C give
// B, C, A, followed by the untitled answers in their old order. The same seed and answers repeat
// the same order; equal keys keep theirs.
void QuestionTag::ShuffleAnswers() {
  const uint32_t seed =
      shuffleSeed.value_or(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::mt19937 random(seed);
  std::vector<std::pair<uint32_t, model::ExerciseTag::Answer>> titled;
  std::vector<model::ExerciseTag::Answer> empty;
  for (const auto& a : answersData) {
    if (EmptyAnswer(a)) empty.push_back(a);
    else titled.emplace_back(random(), a);
  }
  std::stable_sort(titled.begin(), titled.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  answersData.clear();
  for (auto& t : titled) answersData.push_back(std::move(t.second));
  for (auto& e : empty) answersData.push_back(std::move(e));
}

void QuestionTag::Prepare(TopicScript& tag) {
  const auto* quiz = dynamic_cast<const model::ExerciseTag*>(tag.Topic.get());
  answersSounds.clear();
  // A topic that is not a quiz gets an empty list, so its slots are all turned off below.
  answersData = quiz ? quiz->Answers : std::vector<model::ExerciseTag::Answer>{};
  const auto* style = dynamic_cast<const model::PanelTagStyle*>(tag.Topic->Style.get());
  if (!style) {
    if (tag.Experience) tag.Experience->TrackException(std::invalid_argument("QCM style is not PanelTagStyle"));
    // On a first call this leaves tagObject and the slots' associatedTag unset, so clicks and
    // proposals do nothing.
    return;
  }
  const model::Topic& t = *tag.Topic;
  // Must happen before the slots are filled, since slot i shows answersData[i] and ProposeAnswer
  // looks the answer up the same way.
  if (t.RandomAnswersOrder) ShuffleAnswers();
  tagObject = &tag;
  using F = model::Topic::TopicContentFormatEnum;
  const F format = t.Content ? t.Content->Format : F::TextOnly;
  // An index into questionFormats, whose order Build sets: text only, picture left, picture right.
  int kept = -1;
  switch (format) {
    case F::TextOnly: kept = 0; break;
    case F::ImageLeft: kept = 1; break;
    case F::ImageRight: kept = 2; break;
    default: throw std::runtime_error("Data error");
  }
  for (int i = 0; i < static_cast<int>(questionFormats.size()); ++i) {
    if (i == kept) continue;
    if (questionFormats[static_cast<size_t>(i)]) engine::Destroy(questionFormats[static_cast<size_t>(i)].get());
  }
  engine::SceneObject* layout =
      kept < static_cast<int>(questionFormats.size()) ? questionFormats[static_cast<size_t>(kept)].get() : nullptr;
  // Runs from the panel's root, so it reaches the answer slots as well as the question.
  if (!t.IsBordered) DisableBorders(sceneObject());
  const model::PanelStyle* panel = style->Panel ? &*style->Panel : nullptr;
  const float sx = t.Size ? static_cast<float>(t.Size->X) : 1, sy = t.Size ? static_cast<float>(t.Size->Y) : 1;
  if (CanvasTag* q = layout ? layout->GetComponent<CanvasTag>() : nullptr) {
    q->GenerateContent(t.Content ? t.Content->Title : std::nullopt, t.Content ? t.Content->Text : std::nullopt,
                       t.Media.value_or(""), panel, tag.Experience ? &tag.Experience->MediaLocalPaths : nullptr);
    q->SetSizePos(sx, sy);
    question_ = q;
  }
  const auto* textStyle = panel && panel->Text ? &*panel->Text : nullptr;
  // Without a font in the style, 5 yields the template size in QuestionAnswer::Prepare.
  const int fontSize = textStyle && textStyle->Font ? textStyle->Font->FontSize : 5;
  const std::string font =
      textStyle && textStyle->Font ? model::FontHelper::FamilyName(textStyle->Font->FontFamily) : std::string();
  const std::optional<std::string> textColor = textStyle ? textStyle->TextColor : std::nullopt;
  std::optional<std::string> bubbleColor;
  if (style->Bubble && style->Bubble->Icon) bubbleColor = style->Bubble->Icon->IconInnerColor;
  const float scale = 0.25f * sy;  // the panel's height in scene units
  for (size_t slot = 0; slot < answerObjects.size(); ++slot) {
    QuestionAnswer* answer = answerObjects[slot].get();
    if (!answer) continue;
    // Two columns of two rows under the question, spaced by the slots' own size: a slot reaches
    // from its bubble's left (-2.15) to its panel's right (1.8) at its scale, and the columns
    // keep a gap between them, wider apart when the question is wider.
    if (auto* holder = answer->transform().parent() ? answer->transform().parent()->parent() : nullptr) {
      const float gap = 0.2f * scale;
      // For a 4 x 2 question the scale is 0.5 and the gap 0.1. The left column takes max(0.95,
      // 1.0), so x is -1.0, and the right one max(1.125, 1.0), so 1.125. The second term of each
      // max is what spreads the columns under a wide question.
      const float x = slot % 2 == 0 ? -std::max(gap * 0.5f + 1.8f * scale, sx * 0.25f)
                                    : std::max(gap * 0.5f + 2.15f * scale, sx * 0.25f);
      // slot / 2 is an integer division that gives the row. With the same 4 x 2 question the rows
      // lie at -1.5 and -2.25; the step of 1.5 scales leaves a quarter scale between panels 1.25
      // high.
      const float y = -(sy * 0.5f + scale * (1.0f + 1.5f * static_cast<float>(slot / 2)));
      holder->set_localPosition({x, y, 0});
    }
    // A document with fewer answers than slots leaves the remaining slots empty.
    if (slot >= answersData.size() || EmptyAnswer(answersData[slot])) {
      answer->Disable();
      // The null holds this slot's place, so later sounds keep the index of their slot.
      answersSounds.push_back(nullptr);
      continue;
    }
    const auto& data = answersData[slot];
    answer->associatedTag = this;
    answer->associatedAnswer = data;
    answer->Prepare(*data.Title, fontSize, scale, font, textColor, bubbleColor);
    // Only stored here; the colour shows when the answer is proposed.
    answer->validatedColor = data.Value ? goodAnswerColor : wrongAnswerColor;
    // Loaded ahead of the click. A null clip makes ProposeAnswer validate without waiting for a
    // sound.
    answersSounds.push_back(data.Sound && !data.Sound->empty() && tag.Experience
                                ? SoundManager::LoadAudioClipFromFile(*data.Sound, tag.Experience->MediaLocalPaths)
                                : nullptr);
  }
  // The search includes inactive objects and ignores case in the name. The cast to unsigned char
  // is needed because tolower is undefined for negative values.
  if (panel && panel->BackgroundColor && !panel->BackgroundColor->empty())
    for (auto* img : sceneObject()->GetComponentsInChildren<engine::Image>(true)) {
      std::string name = img->sceneObject()->name;
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      if (name == "answer") img->set_color(ColorHelper::HexToColor(panel->BackgroundColor, img->color()));
    }
}

void QuestionTag::ProposeAnswer(int slot) {
  TopicScript* tag = tagObject.get();
  if (!tag || slot < 0 || slot >= static_cast<int>(answersData.size())) return;
  const auto& answer = answersData[static_cast<size_t>(slot)];
  // Set before any sound or validation starts: without retry, a further click is already refused
  // by the checks in QuestionAnswer.
  canProposeAnswers = tag->Topic->CanRetry;
  std::shared_ptr<engine::AudioClip> clip =
      slot < static_cast<int>(answersSounds.size()) ? answersSounds[static_cast<size_t>(slot)] : nullptr;
  // The answer's sound plays as the tag's sound: its end validates when the validation waits for it.
  if (clip) tag->PlaySound(clip);
  SoundManager::AddEffect(answer.Value ? SoundManager::SoundEffect::Pip : SoundManager::SoundEffect::Fail,
                          tag->EffectsVolume(), tag->GetSoundTarget());
  // A wrong answer that may be retried ends here and leaves the quiz open. A right one, or a wrong
  // one without retry, goes on to validation.
  if (!answer.Value && tag->Topic->CanRetry) return;
  // The second argument tells the validation whether an answer sound is playing that it has to
  // wait for.
  tag->StartCoroutine(tag->ValidateQuestion(answer.Value, clip != nullptr, answer.ToWorld.value_or("")));
}

QuestionTag* QuestionTag::Build(engine::SceneObject* root) {
  auto* quiz = root->AddComponent<QuestionTag>();
  // The three layouts land at indexes 0, 1 and 2, which is what Prepare's choice counts on;
  // reordering this list would show the wrong layout.
  for (int format : {0, 2, 3}) quiz->questionFormats.emplace_back(CanvasTag::Create(root, format)->sceneObject());
  // The slots start at the origin, and Prepare places them once it knows the question's size.
  for (int i = 0; i < 4; ++i) quiz->answerObjects.emplace_back(MakeSlot(&root->transform(), i, {0, 0, 0}));
  return quiz;
}

}  // namespace player
