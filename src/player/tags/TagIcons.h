#pragma once
// Tag icons and stars per icon set: templates "3DObject/Prefabs/TagIcon/<set>/<name>" made from the
// masks under resources/icons/tags/<set>/ (a badge "outer" and a glyph "inner", tinted with the
// set's colours). A set without an icon falls back to the Generic one. The "IO" sets take the
// author's inner and outer colours, by child-name pattern.
#include <optional>
#include <string>

#include "engine/math/Color.h"
#include "model/TagStyle.h"
#include "model/Topic.h"

namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

namespace player::TagIcons {

inline constexpr const char* TemplateRoot = "3DObject/Prefabs/TagIcon/";
// Side of an icon quad, in scene units.
inline constexpr float IconSize = 0.24f;

// "Generic", "GenericIO", ... as the template paths name the sets.
const char* IconSetName(model::IconSetsEnum set);
// "/door", "/info", ... by tag type.
const char* TypeSuffix(model::Topic::TopicTypeEnum type);
// Whether the set's name matches ".*[iI][oO]".
bool IsIOSet(model::IconSetsEnum set);

// Whether the set draws that icon.
bool HasIcon(const std::string& set, const std::string& name);
// An icon object named after the icon, tagged "icon", with its "outer" and "inner" quads; none
// when the set has no such icon.
engine::SceneObject* MakeIcon(const std::string& set, const std::string& name, engine::Transform* parent);
// Registers the icon templates of every set (not the stars: they fly, see Stars).
void RegisterIconTemplates();
// The set's icon at "<root><set><suffix>", else the Generic one; none when neither exists.
engine::SceneObject* InstantiateIcon(model::IconSetsEnum set, const std::string& suffix, engine::Transform* parent);

// Children of icon whose lower-cased name matches ".*inner.*" get a copy of their material in
// inner; otherwise those matching ".*out+er.*" get outer. An absent colour leaves the part alone.
void ColorIconChildren(engine::SceneObject& icon, const std::optional<engine::Color>& inner,
                       const std::optional<engine::Color>& outer);
// The same with the style's hex colours, for "IO" sets only (other sets keep their colours).
void ColorIconFromStyle(engine::SceneObject& icon, const model::IconStyle& style);

// The icon style of a tag: its own bubble style, else the experience's, else the default.
model::IconStyle IconStyleOf(const model::Topic& topic, const model::ExperienceStyle* experienceStyle);

}  // namespace player::TagIcons
