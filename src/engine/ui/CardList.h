#pragma once
// A scrolling list of cards, built in code: a viewport that clips, a content rectangle laid out
// as a grid of cards, and a vertical scroll. Each card is a button with an image above a title;
// its CardItem holds both. Reset empties the list at once (the cards leave the layout in the same
// frame; their objects go at the end of it).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"

namespace engine {

class Button;
class Image;
class RectTransform;
class ScrollRect;
class SceneObject;
class Sprite;
class Text;
class Transform;

// What a card shows.
struct Card {
  std::string title;
  std::shared_ptr<Sprite> image;
};

class CardItem : public Component {
 public:
  Handle<Image> image;
  Handle<Text> title;
  Handle<Button> button;
};

class CardListManager : public Component {
 public:
  // A list filling parent, cards of cardSize (units) with spacing between them.
  static CardListManager* Create(Transform* parent, const std::string& name, Vector2 cardSize,
                                 Vector2 spacing = {10, 10});

  Handle<ScrollRect> scroll;
  Handle<RectTransform> content;
  Vector2 cardSize{120, 120};

  // Destroys every card.
  void Reset();
  // A card at the end of the list; returns its object (a Button and a CardItem on it).
  SceneObject* AddCardItem(const Card& card);
  // The live cards, in list order.
  std::vector<SceneObject*> Cards() const;
  int Count() const { return static_cast<int>(Cards().size()); }

 private:
  std::vector<Handle<SceneObject>> cards_;
};

}  // namespace engine
