/*
 * Builds a scrolling grid of cards from plain scene objects. Create makes the fixed frame once: a
 * root with the scroll view, a clipping viewport, and a content rectangle whose grid places the
 * cards. AddCardItem then hangs one card at a time under the content and remembers it by handle,
 * and Reset and Cards work from those handles.
 */
#include "engine/ui/CardList.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {

RectTransform* Child(Transform* parent, const std::string& name) {
  return SceneObject::Create(name, parent)->AddComponent<RectTransform>();
}

}  // namespace

CardListManager* CardListManager::Create(Transform* parent, const std::string& name, Vector2 cardSize,
                                         Vector2 spacing) {
  RectTransform* root = Child(parent, name);
  root->Stretch();
  auto* list = root->sceneObject()->AddComponent<CardListManager>();
  list->cardSize = cardSize;

  RectTransform* viewport = Child(root, "Viewport");
  viewport->Stretch();
  // A transparent surface under the cards: drags and scrolls between cards reach the scroll view.
  viewport->sceneObject()->AddComponent<Image>()->set_color(Color(0, 0, 0, 0));
  viewport->sceneObject()->AddComponent<RectMask2D>();

  RectTransform* content = Child(viewport, "Content");
  // Anchored and pivoted at the viewport's top edge, so the content keeps its top in place and
  // grows downward as rows are added.
  content->set_anchorMin({0, 1});
  content->set_anchorMax({1, 1});
  content->set_pivot({0.5f, 1});
  content->set_sizeDelta({0, 0});
  auto* grid = content->sceneObject()->AddComponent<GridLayoutGroup>();
  // Copied once: a later change of the list's cardSize reaches the size and title font of new
  // cards, but not the cells of this grid.
  grid->cellSize = cardSize;
  grid->spacing = spacing;
  auto* fitter = content->sceneObject()->AddComponent<ContentSizeFitter>();
  // The content's height comes from what the grid prefers, which gives the scroll view its range;
  // the width stays with the anchors.
  fitter->verticalFit = ContentSizeFitter::FitMode::PreferredSize;

  auto* scroll = root->sceneObject()->AddComponent<ScrollRect>();
  scroll->content = content;
  scroll->viewport = viewport;
  scroll->horizontal = false;
  scroll->movementType = ScrollRect::MovementType::Clamped;
  list->scroll = scroll;
  list->content = content;
  return list;
}

void CardListManager::Reset() {
  for (auto& card : cards_) {
    if (SceneObject* obj = card.get()) {
      obj->SetActive(false);
      Destroy(obj);
    }
  }
  cards_.clear();
}

SceneObject* CardListManager::AddCardItem(const Card& card) {
  // With the content object gone, cards go straight under the list's own transform.
  Transform* parent = content.alive() ? static_cast<Transform*>(content.get()) : &transform();
  RectTransform* cell = Child(parent, "Card");
  cell->set_sizeDelta(cardSize);
  SceneObject* obj = cell->sceneObject();
  auto* background = obj->AddComponent<Image>();
  background->set_color(Color(0.2f, 0.22f, 0.27f, 1));
  auto* button = obj->AddComponent<Button>();
  auto* item = obj->AddComponent<CardItem>();
  item->button = button;

  // The picture takes the top three quarters, the title the rest.
  RectTransform* picture = Child(cell, "Image");
  picture->set_anchorMin({0.05f, 0.25f});
  picture->set_anchorMax({0.95f, 0.95f});
  // A zero size delta leaves the rectangle exactly on its anchors: in a 120 by 120 card the
  // picture spans 6 to 114 across and 30 to 114 up, so 108 by 84.
  picture->set_sizeDelta({0, 0});
  auto* image = picture->sceneObject()->AddComponent<Image>();
  image->set_sprite(card.image);
  item->image = image;

  RectTransform* label = Child(cell, "Title");
  label->set_anchorMin({0.05f, 0});
  label->set_anchorMax({0.95f, 0.25f});
  label->set_sizeDelta({0, 0});
  auto* title = label->sceneObject()->AddComponent<Text>();
  title->set_text(card.title);
  // 12% of the card's height, cut to a whole number and at least 8: a height of 120 gives 14, a
  // height of 50 gives 6 and so 8.
  title->fontSize = static_cast<int>(cardSize.y * 0.12f) > 8 ? static_cast<int>(cardSize.y * 0.12f) : 8;
  title->alignment = TextAnchor::MiddleCenter;
  title->set_color(Color(0.92f, 0.93f, 0.95f, 1));  // light on the card's dark background
  // Rays pass through the title to the card's background.
  title->raycastTarget = false;
  item->title = title;

  cards_.emplace_back(obj);
  return obj;
}

std::vector<SceneObject*> CardListManager::Cards() const {
  std::vector<SceneObject*> out;
  // A card destroyed elsewhere leaves a dead handle in cards_, which is skipped here, so Count can
  // be smaller than cards_.
  for (const auto& card : cards_)
    if (SceneObject* obj = card.get()) out.push_back(obj);
  return out;
}

}  // namespace engine
