/*
 * Gives a tag's bubble its own pair of materials, swaps them on hover and sends each click to one
 * receiver. Start copies the shared looks, finds the icon and decides whether the bubble glides;
 * Update then follows the content's scale. The topic script is the link to the tag: hovering can
 * reveal it, and a plain click is reported to the playback before the tag is triggered.
 */
#include "player/tags/BubbleScript.h"

#include "devices/ColorHelper.h"
#include "devices/MaterialHelper.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/AnimatedGifPlayer.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "player/ExperienceScript.h"
#include "player/controls/ExperienceButtons.h"
#include "player/tags/TagIcons.h"
#include "player/tags/TopicDrawing.h"
#include "player/tags/TopicScript.h"

namespace player {

// Built once as a template. Bubbles copy it in Start, so that SetColor on one bubble does not
// recolour the others.
std::shared_ptr<engine::Material> BubbleMaterial() {
  static const auto m = [] {
    auto mat = MaterialHelper::WhiteEmptyFrameMaterial();
    mat->set_color({1, 1, 1, BubbleScript::IdleAlpha});
    mat->set_renderQueue(BubbleRenderQueue);
    return mat;
  }();
  return m;
}

std::shared_ptr<engine::Material> BubbleSelectedMaterial() {
  static const auto m = [] {
    auto mat = MaterialHelper::WhiteEmptyFrameMaterial();
    mat->set_color({1, 1, 1, BubbleScript::SelectedAlpha});
    mat->set_renderQueue(BubbleRenderQueue);
    return mat;
  }();
  return m;
}

void BubbleScript::Start() {
  // A picture bubble gets no materials here; they have to be assigned from outside, and until then
  // Show changes nothing.
  if (!isPicture) {
    idleMaterial = std::make_shared<engine::Material>(*BubbleMaterial());
    selectedMaterial = std::make_shared<engine::Material>(*BubbleSelectedMaterial());
  }
  moves = !controllerType && topicScript && topicScript->Topic && TopicDrawing::HasMovingBubble(*topicScript->Topic);
  // The icon is a sibling of the bubble, not a child, hence the search through the parent. If
  // several siblings carry the tag, the last one is kept.
  if (auto* parent = transform().parent()) {
    for (int i = 0; i < parent->childCount(); ++i) {
      auto* child = parent->GetChild(i)->sceneObject();
      if (child->CompareTag("icon")) icon = child;
    }
  }
  Show(idleMaterial);
}

void BubbleScript::Update() {
  if (!moves || !contentObject) return;
  // The corner offset is scaled with the content: an xcornerPos of 2 at scale 0.5 puts the bubble
  // at 1, and at scale 0 it sits in the centre. Depth is left as it is.
  const auto s = contentObject->transform().localScale();
  const float x = xcornerPos * s.x, y = ycornerPos * s.y;
  // Written only while the content grows or shrinks: a still transform stays clean for the frame.
  auto p = transform().localPosition();
  if (p.x != x || p.y != y) transform().set_localPosition({x, y, p.z});
  if (icon) {
    auto ip = icon->transform().localPosition();
    if (ip.x != x || ip.y != y) icon->transform().set_localPosition({x, y, ip.z});
  }
}

void BubbleScript::OnDestroy() {
  // The renderer lets go first; otherwise it would still hold the material after the resets below.
  if (auto* r = sceneObject()->GetComponent<engine::MeshRenderer>()) r->set_sharedMaterial(nullptr);
  idleMaterial.reset();
  selectedMaterial.reset();
}

void BubbleScript::Show(const std::shared_ptr<engine::Material>& m) {
  if (!m) return;
  if (auto* r = sceneObject()->GetComponent<engine::MeshRenderer>()) r->set_sharedMaterial(m);
}

// An invisible tag shows itself while hovered. SelectionLeave tests the same condition, so a tag
// that ShouldBeVisible is not hidden again when the pointer leaves.
void BubbleScript::SelectionEnter() {
  if (topicScript && topicScript->Topic && topicScript->Topic->IsInvisible && !topicScript->ShouldBeVisible)
    topicScript->SetVisibility(true);
  // A marker's animated picture keeps playing while hovered.
  if (isPicture && selectedMaterial && idleMaterial && sceneObject()->GetComponent<engine::AnimatedGifPlayer>())
    selectedMaterial->set_mainTexture(idleMaterial->mainTexture());
  Show(selectedMaterial);
}

void BubbleScript::SelectionLeave() {
  if (topicScript && topicScript->Topic && topicScript->Topic->IsInvisible && !topicScript->ShouldBeVisible)
    topicScript->SetVisibility(false);
  Show(idleMaterial);
}

// The order matters: a quiz answer consumes the click, then a playback control, then a bubble
// without a tag, and only what remains triggers the tag.
void BubbleScript::SelectionClick() {
  if (TagBehaviours::AnswerClicked(*sceneObject())) return;
  if (controllerType) {
    if (topicScript) TagBehaviours::ControlClicked(*topicScript, *sceneObject(), *controllerType);
    return;
  }
  if (!topicScript) {
    // A control bubble outside any tag (the floor's restart bubble) presses its button.
    if (auto* button = sceneObject()->GetComponentInParent<MenuButtonScript>()) button->Trigger();
    return;
  }
  // The handle is tested again afterwards, because reporting the click runs other code that may
  // remove the tag.
  if (auto* exp = topicScript->Experience; exp && topicScript->Topic) exp->Playback().TopicClick(*topicScript->Topic);
  if (topicScript) topicScript->Trigger(false);
}

void BubbleScript::SetColor(const std::string& hexColor) { SetColor(ColorHelper::HexToColor(hexColor)); }

// The alpha of the given colour is ignored. Idle gets 50/255, about 0.2, and hovered 150/255,
// about 0.59, while a picture stays opaque when idle.
void BubbleScript::SetColor(const engine::Color& c) {
  if (idleMaterial) MaterialHelper::SetColorRGBA(*idleMaterial, {c.r, c.g, c.b, isPicture ? 1.0f : IdleAlpha});
  if (selectedMaterial) MaterialHelper::SetColorRGBA(*selectedMaterial, {c.r, c.g, c.b, SelectedAlpha});
}

void BubbleScript::SetIconColor(const engine::Color& inner, const engine::Color& outer) {
  if (icon) TagIcons::ColorIconChildren(*icon, inner, outer);
}

}  // namespace player
