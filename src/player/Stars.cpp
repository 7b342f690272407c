#include "player/Stars.h"

#include <regex>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/anim/StateMachineBehaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/math/ColorUtility.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "player/ExperienceScript.h"

namespace player {

namespace {

engine::SceneObject* Part(const std::string& name, engine::Transform* parent, engine::Color color, float size) {
  auto* o = engine::SceneObject::Create(name, parent);
  o->transform().set_localScale({size, size, size * 0.3f});
  o->AddComponent<engine::MeshFilter>()->set_sharedMesh(engine::Mesh::CreateCube(1.0f));
  auto mat = std::make_shared<engine::Material>("Unlit/Color");
  mat->set_color(color);
  o->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(mat);
  return o;
}

// Placement of a flying star: the circle gets one more star, the flying one goes.
class StarPlacement : public engine::StateMachineBehaviour {
 public:
  void OnStateEnter(engine::Animator& a, const engine::AnimatorStateInfo&, int) override {
    // With HideFloor the circle has no slots, so nothing is placed.
    if (auto* circle = a.sceneObject()->scene().FindWithTag("Star Circle"))
      if (auto* s = circle->GetComponent<StarCircleScript>()) s->AddStar();
    engine::Destroy(a.sceneObject());
  }
};

std::shared_ptr<engine::AnimatorController> FlyingStarController() {
  static auto c = [] {
    auto ctl = std::make_shared<engine::AnimatorController>();
    ctl->AddState("Flying").AddTransition("Placement").AfterExitTime(1.0f);
    ctl->AddState("Placement").AddStateMachineBehaviour<StarPlacement>();
    ctl->set_defaultState("Flying");
    return ctl;
  }();
  return c;
}

}  // namespace

const char* IconSetName(model::IconSetsEnum set) {
  switch (set) {
    case model::IconSetsEnum::Morvel: return "Morvel";
    case model::IconSetsEnum::Generic: return "Generic";
    case model::IconSetsEnum::GenericIO: return "GenericIO";
    case model::IconSetsEnum::CoinsIO: return "CoinsIO";
    case model::IconSetsEnum::Cross: return "Cross";
  }
  return "Generic";
}

void RegisterStarTemplates() {
  engine::Resources::RegisterTemplate("3DObject/Prefabs/TagIcon/Generic/star", [](engine::Transform* parent) {
    auto* star = engine::SceneObject::Create("star", parent);
    star->tag = "Star";
    Part("inner", &star->transform(), engine::Color(1, 0.85f, 0.1f, 1), 0.1f);
    Part("outer", &star->transform(), engine::Color(0.9f, 0.6f, 0.0f, 1), 0.14f)->transform().set_localPosition({0, 0, 0.01f});
    auto* a = star->AddComponent<engine::Animator>();
    a->set_runtimeAnimatorController(FlyingStarController());
    return star;
  });
  engine::Resources::RegisterTemplate("3DObject/prefabs/StarContainer", [](engine::Transform* parent) {
    auto* slot = engine::SceneObject::Create("StarContainer", parent);
    auto* c = slot->AddComponent<StarContainer>();
    // The placeholder at the circle's radius (1.5 m once the slot is scaled by 10).
    auto* pending = Part("pendingStar", &slot->transform(), engine::Color(0.5f, 0.5f, 0.5f, 1), 0.01f);
    pending->transform().set_localPosition({0, 0.001f, 0.15f});
    c->pendingStar = pending;
    return slot;
  });
}

engine::SceneObject* InstantiateStar(const model::IconStyle& iconStyle, engine::Transform* parent) {
  std::string path = std::string("3DObject/Prefabs/TagIcon/") + IconSetName(iconStyle.IconSet) + "/star";
  engine::SceneObject* star = engine::Instantiate(path, parent);
  if (!star) star = engine::Instantiate("3DObject/Prefabs/TagIcon/Generic/star", parent);
  return star;
}

void ColorStar(engine::SceneObject& star, const model::IconStyle& iconStyle) {
  static const std::regex io(".*[iI][oO]"), inner(".*inner.*"), outer(".*out+er.*");
  if (!std::regex_match(IconSetName(iconStyle.IconSet), io)) return;
  for (engine::Transform* c : star.transform().children()) {
    std::string name = c->sceneObject()->name;
    for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto* r = c->sceneObject()->GetComponent<engine::MeshRenderer>();
    if (!r) continue;
    engine::Color color;
    if (iconStyle.IconInnerColor && std::regex_match(name, inner)) {
      if (engine::ColorUtility::TryParseHtmlString(*iconStyle.IconInnerColor, color)) r->material()->set_color(color);
    } else if (iconStyle.IconOuterColor && std::regex_match(name, outer)) {
      if (engine::ColorUtility::TryParseHtmlString(*iconStyle.IconOuterColor, color)) r->material()->set_color(color);
    }
  }
}

void StarContainer::AddStar(engine::SceneObject& star, const model::IconStyle& iconStyle) {
  star.transform().SetParent(&transform(), false);
  ColorStar(star, iconStyle);
  if (pendingStar) {
    star.transform().set_localPosition(pendingStar->transform().localPosition());
    star.transform().set_localRotation(pendingStar->transform().localRotation());
    star.transform().set_localScale(pendingStar->transform().localScale());
    engine::Destroy(pendingStar.get());
  }
  sceneObject()->name = "GainedStar";
}

void StarCircleScript::Initialize() {
  if (starAmount <= 0) return;
  containers.clear();
  for (int i = 0; i < starAmount; ++i) {
    auto* slot = engine::Instantiate("3DObject/prefabs/StarContainer", &transform());
    if (!slot) return;
    slot->transform().set_rotation(engine::Quaternion::Euler(0, 360.0f / static_cast<float>(starAmount) * static_cast<float>(i), 0));
    slot->transform().set_localPosition({0, 0, 0});
    slot->transform().set_localScale({10, 10, 10});
    containers.emplace_back(slot->GetComponent<StarContainer>());
  }
}

void StarCircleScript::AddStar() {
  if (starsObtained >= static_cast<int>(containers.size())) return;  // every slot is filled
  auto* player = Experience.get();
  model::IconStyle style;
  if (player && player->CurrentExperienceData()) {
    const auto& s = player->CurrentExperienceData()->Experience->Style;
    if (s && s->Bubble && s->Bubble->Icon) style = *s->Bubble->Icon;
  }
  engine::SceneObject* star = InstantiateStar(style, nullptr);
  if (!star) return;
  star->tag = "Untagged";  // placed, no longer flying
  if (auto* a = star->GetComponent<engine::Animator>()) a->set_enabled(false);
  auto& slot = containers[static_cast<size_t>(starsObtained)];
  if (slot) slot->AddStar(*star, style);
  ++starsObtained;
}

void StarCircleScript::Exit() {
  for (engine::Transform* c : transform().children()) engine::Destroy(c->sceneObject());
  containers.clear();
  starAmount = 0;
  starsObtained = 0;
}

}  // namespace player
