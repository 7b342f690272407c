// Icon sets per set and type with the Generic fallback, the "IO" recolouring shared by icons and
// stars, the effects of starting and clicking a tag, and the floor's flags.
#include <gtest/gtest.h>

#include "devices/ColorHelper.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "player/SoundManager.h"
#include "player/tags/BottomGO.h"
#include "player/tags/BubbleScript.h"
#include "player/tags/TagIcons.h"
#include "player/tags/TagWorld.h"

using namespace tags_test;
namespace TI = player::TagIcons;
using Set = model::IconSetsEnum;

namespace {

// Looks only at the icon's direct children and takes the first one with that name. The part must
// carry a MeshRenderer with a shared material, since neither is checked before its colour is read.
engine::Color PartColor(engine::SceneObject& icon, const std::string& part) {
  for (auto* c : icon.transform().children())
    if (c->sceneObject()->name == part) return c->sceneObject()->GetComponent<engine::MeshRenderer>()->sharedMaterial()->color();
  // ADD_FAILURE marks the test failed but lets it run on, so a missing part still returns a
  // default colour to the caller's comparison.
  ADD_FAILURE() << "no part " << part;
  return {};
}

}  // namespace

// A fallback icon has the same name as one from its own set, so only the colour tells them apart:
// the "outer" part is compared with a reference icon built straight from the set expected to have
// drawn it.
TEST_F(TagWorldTest, IconsComeFromTheirSetOrFallBackToGeneric) {
  struct Case {
    Set set;
    const char* suffix;
    const char* name;
    Set drawnBy;  // whose colours the badge carries
  };
  // The two rows where set and drawnBy differ are the fallbacks: Cross with "/photo" and Cross
  // with "/stop" must both come out in Generic's colours. The other four rows must keep their own
  // set's.
  const Case cases[] = {
      {Set::Cross, "/door", "door", Set::Cross},      {Set::Cross, "/photo", "photo", Set::Generic},
      {Set::Morvel, "/quiz", "quiz", Set::Morvel},    {Set::CoinsIO, "/special", "special", Set::CoinsIO},
      {Set::Generic, "/back", "back", Set::Generic},  {Set::Cross, "/stop", "stop", Set::Generic},
  };
  for (const auto& c : cases) {
    auto* icon = TI::InstantiateIcon(c.set, c.suffix, nullptr);
    ASSERT_NE(icon, nullptr) << c.suffix;
    EXPECT_EQ(icon->name, c.name);
    EXPECT_TRUE(icon->CompareTag("icon"));
    // MakeIcon takes the set's name as text and the icon name without its slash, where
    // InstantiateIcon takes the enum and the suffix with it.
    auto* reference = TI::MakeIcon(TI::IconSetName(c.drawnBy), c.name, nullptr);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(PartColor(*icon, "outer"), PartColor(*reference, "outer")) << TI::IconSetName(c.set) << c.suffix;
  }
  EXPECT_EQ(TI::InstantiateIcon(Set::Cross, "/nothing", nullptr), nullptr);

  // Every type has a Generic icon, so no tag goes without one.
  for (int type = 0; type <= 11; ++type)
    EXPECT_NE(TI::InstantiateIcon(Set::Generic, TI::TypeSuffix(static_cast<model::Topic::TopicTypeEnum>(type)), nullptr),
              nullptr)
        << type;
}

// Each row colours one star and compares it with a second star of the same set that is left alone.
// The second star gives the colours before the change and also shows whether the change leaked
// through a shared material.
TEST_F(TagWorldTest, IOSetsTakeTheAuthorsColoursByChildName) {
  struct Case {
    Set set;
    std::optional<std::string> inner, outer;
    bool recoloured;
  };
  const Case cases[] = {
      {Set::GenericIO, "#ff0000", "#0000ff", true},
      {Set::CoinsIO, std::nullopt, "#00ff00", true},  // only the outer part changes
      {Set::Generic, "#ff0000", "#0000ff", false},     // not an "IO" set
  };
  for (const auto& c : cases) {
    model::IconStyle style;
    style.IconSet = c.set;
    style.IconInnerColor = c.inner;
    style.IconOuterColor = c.outer;
    auto* star = player::InstantiateStar(style, nullptr);
    ASSERT_NE(star, nullptr);
    auto* untouched = TI::MakeIcon(TI::IconSetName(c.set), "star", nullptr);
    // Read before ColorStar runs; read afterwards, a leak into the shared material would change
    // the expected values too and go unnoticed.
    const auto innerBefore = PartColor(*untouched, "inner"), outerBefore = PartColor(*untouched, "outer");
    player::ColorStar(*star, style);
    const auto inner = PartColor(*star, "inner"), outer = PartColor(*star, "outer");
    if (!c.recoloured) {
      EXPECT_EQ(inner, innerBefore);
      EXPECT_EQ(outer, outerBefore);
      continue;
    }
    // A colour left out of the style keeps the set's own: in the CoinsIO row the inner part must
    // equal innerBefore while the outer one turns to #00ff00.
    EXPECT_EQ(inner, c.inner ? player::ColorHelper::HexToColor(c.inner) : innerBefore) << TI::IconSetName(c.set);
    EXPECT_EQ(outer, player::ColorHelper::HexToColor(c.outer)) << TI::IconSetName(c.set);
    // A copy: the set's other stars keep their colours.
    EXPECT_EQ(PartColor(*untouched, "outer"), outerBefore);
  }
  // Names with one or more "t" count as outer; others are left alone.
  auto* icon = engine::SceneObject::Create("custom");
  // "Ring_OUTTER" tries upper case, a prefix and a double "t" at once; "glow" matches neither
  // inner nor outer.
  for (const char* name : {"Ring_OUTTER", "glow"}) {
    auto* part = engine::SceneObject::Create(name, &icon->transform());
    part->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(std::make_shared<engine::Material>("Unlit/Color"));
  }
  // The inner colour is passed first and the outer second, so the ring must turn blue and not red.
  TI::ColorIconChildren(*icon, engine::Color(1, 0, 0, 1), engine::Color(0, 0, 1, 1));
  EXPECT_EQ(PartColor(*icon, "Ring_OUTTER"), engine::Color(0, 0, 1, 1));
  EXPECT_EQ(PartColor(*icon, "glow"), engine::Color::white());
}

// Checks the same icon rules through a launched world, where the style comes from the document's
// JSON and the icon from the tag's type: Info gives "info", Image2D gives "photo".
TEST_F(TagWorldTest, BubbleIconsFollowTheTagStyleAndItsIOColours) {
  auto doc = EveryTagWorld(R"([
    {"Id":"io","Type":"Info","HasBubble":true,"Position":"0,0,-3","Style":{"Panel":{},"Bubble":{"Icon":{"IconSet":"GenericIO","IconInnerColor":"#ff0000","IconOuterColor":"#00ff00"}}}},
    {"Id":"cross","Type":"Image2D","HasBubble":true,"Position":"1,0,-3","Style":{"Bubble":{"Icon":{"IconSet":"Cross"}}}}])");
  Launch(doc);
  auto* io = Tag("io")->bubble->GetComponent<player::BubbleScript>();
  ASSERT_TRUE(io->icon);
  EXPECT_EQ(io->icon->name, "info");
  EXPECT_EQ(PartColor(*io->icon, "inner"), engine::Color(1, 0, 0, 1));
  EXPECT_EQ(PartColor(*io->icon, "outer"), engine::Color(0, 1, 0, 1));
  auto* cross = Tag("cross")->bubble->GetComponent<player::BubbleScript>();
  ASSERT_TRUE(cross->icon);
  // Cross has no photo icon, so the bubble shows the Generic one although the style names Cross.
  EXPECT_EQ(PartColor(*cross->icon, "outer"), PartColor(*TI::MakeIcon("Generic", "photo", nullptr), "outer"));
}

TEST_F(TagWorldTest, StartingATagPipsAndClickingItPlops) {
  player::SoundManager::Init();
  // The first three tags share the same AppearsAt and differ by one flag each, so a difference in
  // their pips comes from that flag. The last has no AppearsAt.
  auto doc = EveryTagWorld(R"([
    {"Id":"near","Type":"Door","HasBubble":true,"AppearsAt":100,"Position":"0,0,-3"},
    {"Id":"ambient","Type":"Door","HasBubble":true,"AppearsAt":100,"AmbientSound":true,"Position":"1,0,-3"},
    {"Id":"hidden","Type":"Door","HasBubble":true,"AppearsAt":100,"IsInvisible":true,"Position":"2,0,-3"},
    {"Id":"at-once","Type":"Door","HasBubble":true,"Position":"3,0,-3"}])");
  doc->Experience->EffectsVolume = 0.5;
  Launch(doc);
  // Launching alone must leave no effect player in the scene: "at-once" makes no sound, and the
  // other three still wait for their timers.
  EXPECT_EQ(engine::Engine::Current()->scene().FindObjectsWithTag(player::SoundManager::PlayerTag).size(), 0u);
  Step(12);  // the appear timers (a tag there from the start has no pip)
  // Effect players under an object, by clip.
  auto effects = [](engine::SceneObject* under, player::SoundManager::SoundEffect e) {
    // Inactive players count too, because of the true argument. Each match also has its volume
    // checked against the EffectsVolume of 0.5 set before the launch.
    int n = 0;
    for (auto* p : under->GetComponentsInChildren<player::SoundPlayerScript>(true))
      if (p->clip == player::SoundManager::EffectClip(e)) {
        EXPECT_NEAR(p->volume, 0.5f, 1e-6f);
        ++n;
      }
    return n;
  };
  using E = player::SoundManager::SoundEffect;
  // Without this check a null clip would match players that have no clip, and the counts below
  // would mean nothing.
  ASSERT_NE(player::SoundManager::EffectClip(E::Pip), nullptr);
  auto* container = engine::Engine::Current()->scene().FindWithTag(player::SoundManager::ContainerTag);
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(effects(Tag("near")->sceneObject(), E::Pip), 1);
  EXPECT_EQ(effects(Tag("ambient")->sceneObject(), E::Pip), 0);
  // Exactly one here also shows that no other tag sent its pip to the container.
  EXPECT_EQ(effects(container, E::Pip), 1);                      // the ambient tag's
  EXPECT_EQ(effects(Tag("hidden")->sceneObject(), E::Pip), 0);  // invisible: no pip
  Click("near", 1);
  EXPECT_EQ(effects(Tag("near")->sceneObject(), E::Plop), 1);
}

TEST_F(TagWorldTest, FloorShowsTheCircleAndRestartBubbleByTheExperienceFlags) {
  struct Case {
    bool hideFloor, hideRestart;
  };
  // All four combinations are tried, so a flag that acted on the other flag's object would be
  // caught.
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    auto doc = EveryTagWorld("[]");
    doc->Experience->HideFloor = c.hideFloor;
    doc->Experience->HideRestart = c.hideRestart;
    auto* holder = engine::SceneObject::Create("Experience");
    auto* exp = holder->AddComponent<player::ExperienceScript>();
    exp->set_CurrentExperienceData(doc);
    auto* floor = engine::SceneObject::Create("BottomGO");
    // The floor stays inactive while its component gets the experience and the two objects, so the
    // activation below is the first to find everything in place.
    floor->SetActive(false);
    auto* bottom = floor->AddComponent<player::BottomGO>();
    bottom->Experience = exp;
    bottom->StarCircle = engine::SceneObject::Create("StarCircle", &floor->transform());
    bottom->RestartBubble = engine::SceneObject::Create("Restart", &floor->transform());
    floor->SetActive(true);
    // Each flag hides its own object: with hideFloor true and hideRestart false, the circle is off
    // and the restart bubble on.
    EXPECT_EQ(bottom->StarCircle->activeSelf(), !c.hideFloor);
    EXPECT_EQ(bottom->RestartBubble->activeSelf(), !c.hideRestart);
    floor->SetActive(false);
    // Switching the floor off turns both objects' own flags back on, whatever the experience
    // hides. activeSelf ignores the inactive parent, so it can be true here.
    EXPECT_TRUE(bottom->StarCircle->activeSelf());
    EXPECT_TRUE(bottom->RestartBubble->activeSelf());
    engine::Destroy(holder);
    engine::Destroy(floor);
    // One step lets the requested destructions happen before the next pass creates objects with
    // the same names.
    Step();
  }
}
