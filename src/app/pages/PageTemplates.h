#pragma once
// The page templates of the GUI canvas, registered under their resource paths. Each page is a
// full-size panel tagged with its page tag, with its title and the controls of that page.
namespace app::PageTemplates {

// Registers every page template (again after a Resources reset).
void RegisterAll();

}  // namespace app::PageTemplates
