/*
 * Builds tag icons from two mask textures, a badge behind and a glyph in front, and recolours
 * them. RegisterIconTemplates registers a factory around MakeIcon for each known set and name that
 * has a mask, and InstantiateIcon triggers this on first use. Colours come in two stages: MakeIcon
 * tints with the set's own look, then ColorIconFromStyle may replace that with the author's
 * colours for "IO" sets. The child names "outer" and "inner" link the stages, since recolouring
 * finds the parts by name.
 */
#include "player/tags/TagIcons.h"

#include <cctype>
#include <filesystem>
#include <regex>

#include "devices/ColorHelper.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderResources.h"
#include "engine/render/Texture2D.h"
#include "player/tags/BubbleScript.h"
#include "player/tags/TopicDrawing.h"

namespace player::TagIcons {

namespace {

// The name is also the folder in MaskPath and a segment of the template path, so it has to be
// spelled as IconSetName spells it.
struct SetLook {
  const char* name;
  engine::Color outer, inner;
};
// The sets' own colours; the "IO" ones are neutral until the author's colours come.
const SetLook kSets[] = {
    {"Morvel", engine::Color(0.08f, 0.86f, 0.75f, 1), engine::Color(0.04f, 0.24f, 0.31f, 1)},
    {"Generic", engine::Color(0.16f, 0.5f, 0.83f, 1), engine::Color(1, 1, 1, 1)},
    {"GenericIO", engine::Color(1, 1, 1, 1), engine::Color(1, 1, 1, 1)},
    {"CoinsIO", engine::Color(0.91f, 0.73f, 0.14f, 1), engine::Color(0.54f, 0.35f, 0.0f, 1)},
    {"Cross", engine::Color(0.85f, 0.23f, 0.23f, 1), engine::Color(1, 1, 1, 1)},
};
// The first twelve are the names TypeSuffix gives for topic types; the last four belong to no
// type. A name missing here gets no template from RegisterIconTemplates.
const char* kIconNames[] = {"door", "info",  "photo",  "video",   "slide", "object3d", "quiz", "mic", "sound",
                            "text", "marker", "special", "play", "pause", "stop",     "back"};

const SetLook* FindSet(const std::string& set) {
  for (const auto& s : kSets)
    if (set == s.name) return &s;
  return nullptr;
}

// For example, "Cross", "door" and "inner" give "icons/tags/Cross/door_inner". The extension is
// left off, and HasIcon adds it for its file check.
std::string MaskPath(const std::string& set, const std::string& name, const char* part) {
  return "icons/tags/" + set + "/" + name + "_" + part;
}


engine::SceneObject* Quad(const std::string& name, engine::Transform* parent, std::shared_ptr<engine::Texture2D> mask,
                          const engine::Color& color, float z) {
  auto mat = std::make_shared<engine::Material>("Unlit/Transparent");
  mat->set_mainTexture(std::move(mask));
  mat->set_color(color);
  mat->set_renderQueue(IconRenderQueue);
  auto* quad = ObjectHelper::CreatePlane(name, IconSize, IconSize, mat, false);
  quad->transform().SetParent(parent, false);
  quad->transform().set_localPosition({0, 0, z});
  return quad;
}

// Tries once, registers the loaders if that fails, and tries once more. A mask that is still
// missing comes back null, which MakeIcon checks.
std::shared_ptr<engine::Texture2D> LoadMask(const std::string& path) {
  if (auto t = engine::Resources::Load<engine::Texture2D>(path)) return t;
  engine::RegisterRenderResourceLoaders();  // a run without a window has not registered them yet
  return engine::Resources::Load<engine::Texture2D>(path);
}

std::string Lower(std::string s) {
  // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
  // char can hold for non-ASCII bytes.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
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
  // Reached only by a value outside the listed sets, such as an unknown number cast to the enum.
  return "Generic";
}

const char* TypeSuffix(model::Topic::TopicTypeEnum type) {
  static const char* suffixes[] = {"/door", "/info", "/photo", "/video", "/slide",  "/object3d",
                                   "/quiz", "/mic",  "/sound", "/text",  "/marker", "/special"};
  // The table is indexed by the enum's value, so both have to keep the same order. As an unsigned
  // number a negative value becomes huge, so the single upper bound catches it too and gives
  // "/special".
  const auto i = static_cast<size_t>(type);
  return i < std::size(suffixes) ? suffixes[i] : "/special";
}

bool IsIOSet(model::IconSetsEnum set) {
  // regex_match has to cover the whole name, so only names ending in "io" pass: "GenericIO" and
  // "CoinsIO" do, "Generic" does not.
  static const std::regex io(".*[iI][oO]");
  return std::regex_match(IconSetName(set), io);
}

bool HasIcon(const std::string& set, const std::string& name) {
  // An unknown set has no look to tint with, so it has no icons whatever files exist.
  if (!FindSet(set)) return false;
  // Only the inner mask is looked for here; MakeIcon still needs both masks to load.
  auto p = engine::Resources::Resolve(MaskPath(set, name, "inner") + ".png");
  return !p.empty() && std::filesystem::exists(p);
}

engine::SceneObject* MakeIcon(const std::string& set, const std::string& name, engine::Transform* parent) {
  const SetLook* look = FindSet(set);
  if (!look || !HasIcon(set, name)) return nullptr;
  auto outer = LoadMask(MaskPath(set, name, "outer"));
  auto inner = LoadMask(MaskPath(set, name, "inner"));
  // Checked before any object is created, so a missing mask leaves no half-built icon under the
  // parent.
  if (!outer || !inner) return nullptr;
  auto* icon = engine::SceneObject::Create(name, parent);
  icon->tag = "icon";
  // The glyph a little nearer the viewer than its badge, so it sorts in front.
  Quad("outer", &icon->transform(), outer, look->outer, 0);
  Quad("inner", &icon->transform(), inner, look->inner, -0.002f);
  return icon;
}

void RegisterIconTemplates() {
  for (const auto& s : kSets)
    for (const char* name : kIconNames) {
      // Leaving out absent icons is what lets InstantiateIcon notice the gap and turn to the
      // Generic set.
      if (!HasIcon(s.name, name)) continue;
      // The factory runs long after this loop, so it captures its own copies of both strings.
      std::string set = s.name, icon = name;
      engine::Resources::RegisterTemplate(std::string(TemplateRoot) + set + "/" + icon,
                                          [set, icon](engine::Transform* parent) { return MakeIcon(set, icon, parent); });
    }
}

engine::SceneObject* InstantiateIcon(model::IconSetsEnum set, const std::string& suffix, engine::Transform* parent) {
  // Registered on first use (and again after the templates were reset).
  if (!engine::Resources::HasTemplate(std::string(TemplateRoot) + "Generic/door")) RegisterIconTemplates();
  // The suffix brings its own slash: "Cross" with "/door" ends in "Cross/door". If the set lacks
  // that icon, the next line tries "Generic/door", and null comes back when that is absent too.
  if (auto* icon = engine::Instantiate(std::string(TemplateRoot) + IconSetName(set) + suffix, parent)) return icon;
  return engine::Instantiate(std::string(TemplateRoot) + "Generic" + suffix, parent);
}

void ColorIconChildren(engine::SceneObject& icon, const std::optional<engine::Color>& inner,
                       const std::optional<engine::Color>& outer) {
  // The t+ accepts one t or more, so "outer" and "outter" both count.
  static const std::regex innerRe(".*inner.*"), outerRe(".*out+er.*");
  for (engine::Transform* child : icon.transform().children()) {
    const std::string name = Lower(child->sceneObject()->name);
    std::optional<engine::Color> color;
    // The inner pattern is tried first and settles the matter: a part that matches it while no
    // inner colour is given is left alone, even if its name also matches the outer pattern.
    if (std::regex_match(name, innerRe)) color = inner;
    else if (std::regex_match(name, outerRe)) color = outer;
    if (!color) continue;
    auto* r = child->sceneObject()->GetComponent<engine::MeshRenderer>();
    if (!r || !r->sharedMaterial()) continue;
    // Its own copy: the parts of one set may share a material.
    auto own = std::make_shared<engine::Material>(*r->sharedMaterial());
    own->set_color(*color);
    r->set_sharedMaterial(own);
  }
}

void ColorIconFromStyle(engine::SceneObject& icon, const model::IconStyle& style) {
  if (!IsIOSet(style.IconSet)) return;
  auto parse = [](const std::optional<std::string>& hex) -> std::optional<engine::Color> {
    // An absent or empty string becomes "no colour", so that part keeps its present tint and
    // HexToColor does not see it.
    if (!hex || hex->empty()) return std::nullopt;
    return ColorHelper::HexToColor(hex);
  };
  ColorIconChildren(icon, parse(style.IconInnerColor), parse(style.IconOuterColor));
}

model::IconStyle IconStyleOf(const model::Topic& topic, const model::ExperienceStyle* experienceStyle) {
  // The first level that has an icon style supplies all of it; the fields of tag and experience
  // are not merged.
  if (topic.Style && topic.Style->Bubble && topic.Style->Bubble->Icon) return *topic.Style->Bubble->Icon;
  if (experienceStyle && experienceStyle->Bubble && experienceStyle->Bubble->Icon) return *experienceStyle->Bubble->Icon;
  return {};
}

}  // namespace player::TagIcons
