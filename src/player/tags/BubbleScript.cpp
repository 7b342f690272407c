#include "player/tags/BubbleScript.h"

#include <regex>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "player/ColorHelper.h"
#include "player/MaterialHelper.h"
#include "player/tags/TopicScript.h"

namespace player {

std::shared_ptr<engine::Material> BubbleMaterial() {
  static const auto m = [] {
    auto mat = MaterialHelper::WhiteEmptyFrameMaterial();
    mat->set_color({1, 1, 1, BubbleScript::IdleAlpha});
    return mat;
  }();
  return m;
}

std::shared_ptr<engine::Material> BubbleSelectedMaterial() {
  static const auto m = [] {
    auto mat = MaterialHelper::WhiteEmptyFrameMaterial();
    mat->set_color({1, 1, 1, BubbleScript::SelectedAlpha});
    return mat;
  }();
  return m;
}

void BubbleScript::Start() {
  if (!isPicture) {
    idleMaterial = std::make_shared<engine::Material>(*BubbleMaterial());
    selectedMaterial = std::make_shared<engine::Material>(*BubbleSelectedMaterial());
  }
  moves = topicScript && topicScript->Topic && topicScript->Topic->HasBubble &&
          topicScript->Topic->Type != model::Topic::TopicTypeEnum::Object3D &&
          topicScript->Topic->Type != model::Topic::TopicTypeEnum::Special;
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
  const auto s = contentObject->transform().localScale();
  auto p = transform().localPosition();
  transform().set_localPosition({xcornerPos * s.x, ycornerPos * s.y, p.z});
  if (icon) {
    auto ip = icon->transform().localPosition();
    icon->transform().set_localPosition({xcornerPos * s.x, ycornerPos * s.y, ip.z});
  }
}

void BubbleScript::OnDestroy() {
  if (auto* r = sceneObject()->GetComponent<engine::MeshRenderer>()) r->set_sharedMaterial(nullptr);
  idleMaterial.reset();
  selectedMaterial.reset();
}

void BubbleScript::Show(const std::shared_ptr<engine::Material>& m) {
  if (!m) return;
  if (auto* r = sceneObject()->GetComponent<engine::MeshRenderer>()) r->set_sharedMaterial(m);
}

void BubbleScript::SelectionEnter() {
  if (topicScript && topicScript->Topic && topicScript->Topic->IsInvisible && !topicScript->ShouldBeVisible)
    topicScript->SetVisibility(true);
  Show(selectedMaterial);
}

void BubbleScript::SelectionLeave() {
  if (topicScript && topicScript->Topic && topicScript->Topic->IsInvisible && !topicScript->ShouldBeVisible)
    topicScript->SetVisibility(false);
  Show(idleMaterial);
}

void BubbleScript::SelectionClick() {
  if (topicScript) topicScript->Trigger(false);
}

void BubbleScript::SetColor(const std::string& hexColor) { SetColor(ColorHelper::HexToColor(hexColor)); }

void BubbleScript::SetColor(const engine::Color& c) {
  if (idleMaterial) MaterialHelper::SetColorRGBA(*idleMaterial, {c.r, c.g, c.b, isPicture ? 1.0f : IdleAlpha});
  if (selectedMaterial) MaterialHelper::SetColorRGBA(*selectedMaterial, {c.r, c.g, c.b, SelectedAlpha});
}

void BubbleScript::SetIconColor(const engine::Color& inner, const engine::Color& outer) {
  if (!icon) return;
  static const std::regex innerRe(".*inner.*"), outerRe(".*out+er.*");
  auto& t = icon->transform();
  for (int i = 0; i < t.childCount(); ++i) {
    auto* child = t.GetChild(i)->sceneObject();
    std::string name = child->name;
    for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto* r = child->GetComponent<engine::MeshRenderer>();
    if (!r || !r->sharedMaterial()) continue;
    // Own copy: icons of one set share their template material.
    auto own = std::make_shared<engine::Material>(*r->sharedMaterial());
    if (std::regex_match(name, innerRe)) own->set_color(inner);
    else if (std::regex_match(name, outerRe)) own->set_color(outer);
    else continue;
    r->set_sharedMaterial(own);
  }
}

}  // namespace player
