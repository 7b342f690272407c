#pragma once
// The page templates of the GUI canvas, registered under their resource paths. Each page is a
// full-size panel tagged with its page tag, with its title and the controls of that page.
#include <string>

namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

namespace app::PageTemplates {

// Registers every page template (again after a Resources reset).
void RegisterAll();

// A page with its title (a "Main UI" key, or a fixed text when the key is empty) and the back
// button, tagged so that the main component finds it.
engine::SceneObject* SimplePage(engine::Transform* parent, const std::string& name, const std::string& tag,
                                const std::string& titleKey, const std::string& titleText);

}  // namespace app::PageTemplates
