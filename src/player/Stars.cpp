/*
 * Builds the stars a player wins and the ring of floor slots that receives them. A flying star
 * carries an animator that plays its first state to the exit time, then enters a placement state
 * that asks the tagged circle for one more star and destroys the flying object. The circle needs a
 * non-zero star amount and a call to initialize it before any star lands, because a win fills the
 * next slot by index and is ignored once the slots run out. An icon set without its own star falls
 * back to the generic one.
 */
#include "player/Stars.h"

#include <algorithm>

#include <string>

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
#include "player/tags/TagIcons.h"

namespace player {

namespace {

// Squashes a unit cube into a flat plate: size 0.01 gives 0.01 by 0.01 by 0.003 in the parent's
// units.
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
  // The circle makes a new star of its own, so the flying object goes whether or not a slot took
  // one.
  void OnStateEnter(engine::Animator& a, const engine::AnimatorStateInfo&, int) override {
    // With HideFloor the circle has no slots, so nothing is placed.
    if (auto* circle = a.sceneObject()->scene().FindWithTag("Star Circle"))
      if (auto* s = circle->GetComponent<StarCircleScript>()) s->AddStar();
    engine::Destroy(a.sceneObject());
  }
};

// Built once and shared by the flying stars, so a change to it affects every one of them.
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

const char* IconSetName(model::IconSetsEnum set) { return TagIcons::IconSetName(set); }

void RegisterStarTemplates() {
  // A star per set that draws one; its animator flies it to the circle.
  for (const char* set : {"Morvel", "Generic", "GenericIO", "CoinsIO", "Cross"}) {
    std::string name = set;
    // The name is captured by value because the template outlives this loop.
    auto make = [name](engine::Transform* parent) -> engine::SceneObject* {
      auto* star = TagIcons::MakeIcon(name, "star", parent);
      if (!star) return nullptr;
      star->tag = "Star";
      star->AddComponent<engine::Animator>()->set_runtimeAnimatorController(FlyingStarController());
      return star;
    };
    // A set skipped here has no template, which sends InstantiateStar to the generic star.
    if (TagIcons::HasIcon(name, "star"))
      engine::Resources::RegisterTemplate(std::string(TagIcons::TemplateRoot) + name + "/star", make);
  }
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

// The result is still null when neither the style's set nor Generic gives a star, so callers must
// test it.
engine::SceneObject* InstantiateStar(const model::IconStyle& iconStyle, engine::Transform* parent) {
  // Registered on first use (and again after the templates were reset).
  if (!engine::Resources::HasTemplate(std::string(TagIcons::TemplateRoot) + "Generic/star")) RegisterStarTemplates();
  std::string path = std::string(TagIcons::TemplateRoot) + IconSetName(iconStyle.IconSet) + "/star";
  engine::SceneObject* star = engine::Instantiate(path, parent);
  if (!star) star = engine::Instantiate(std::string(TagIcons::TemplateRoot) + "Generic/star", parent);
  return star;
}

void ColorStar(engine::SceneObject& star, const model::IconStyle& iconStyle) { TagIcons::ColorIconFromStyle(star, iconStyle); }

// The star is parented first, so that its pose and the bounds measured below are those it has
// inside the slot.
void StarContainer::AddStar(engine::SceneObject& star, const model::IconStyle& iconStyle) {
  star.transform().SetParent(&transform(), false);
  ColorStar(star, iconStyle);
  if (pendingStar) {
    star.transform().set_localPosition(pendingStar->transform().localPosition());
    star.transform().set_localRotation(pendingStar->transform().localRotation());
    // As large as its placeholder: the placeholder's own scale would shrink the star's model
    // (drawn at a bubble's size) to a speck.
    star.transform().set_localScale({1, 1, 1});
    float extent = 0;
    for (auto* r : star.GetComponentsInChildren<engine::MeshRenderer>()) extent = std::max(extent, r->bounds().extents.magnitude());
    const float wanted = pendingStar->transform().localScale().x;  // the placeholder's side
    // A star with nothing to measure keeps scale 1, which also avoids a division by zero.
    if (extent > 0) {
      // extent is measured at the slot's own scale: half the placeholder's diagonal or so.
      const float k = 0.7f * wanted * transform().lossyScale().x / extent;
      // With a slot scale of 10, a placeholder side of 0.01 and an extent of 0.5, k is 0.7 * 0.01
      // * 10 / 0.5 = 0.14.
      star.transform().set_localScale({k, k, k});
    }
    engine::Destroy(pendingStar.get());
  }
  sceneObject()->name = "GainedStar";
}

// The slot template must be registered beforehand; without it the loop stops and the circle has no
// slots to fill.
void StarCircleScript::Initialize() {
  if (starAmount <= 0) return;
  containers.clear();
  for (int i = 0; i < starAmount; ++i) {
    auto* slot = engine::Instantiate("3DObject/prefabs/StarContainer", &transform());
    if (!slot) return;
    // Slots share the circle's centre and differ only in their turn; the placeholder's offset
    // spreads them along the ring. Four stars give 0, 90, 180 and 270 degrees.
    slot->transform().set_rotation(engine::Quaternion::Euler(0, 360.0f / static_cast<float>(starAmount) * static_cast<float>(i), 0));
    slot->transform().set_localPosition({0, 0, 0});
    slot->transform().set_localScale({10, 10, 10});
    containers.emplace_back(slot->GetComponent<StarContainer>());
  }
}

// starsObtained is both the count of stars and the index of the next free slot. Without experience
// data the default icon style is used.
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
  // Left running, the animator would reach Placement, add yet another star and destroy this one.
  if (auto* a = star->GetComponent<engine::Animator>()) a->set_enabled(false);
  auto& slot = containers[static_cast<size_t>(starsObtained)];
  if (slot) slot->AddStar(*star, style);
  ++starsObtained;
}

// With starAmount back at 0, Initialize does nothing until slots are counted again.
void StarCircleScript::Exit() {
  for (engine::Transform* c : transform().children()) engine::Destroy(c->sceneObject());
  containers.clear();
  starAmount = 0;
  starsObtained = 0;
}

}  // namespace player
