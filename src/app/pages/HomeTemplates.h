#pragma once
// The templates of the home page (page, program grid, experience tile) and of the workspace page
// (page, workspace tile).
namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

namespace app::HomeTemplates {

engine::SceneObject* HomePage(engine::Transform* parent);
engine::SceneObject* ProgramGrid(engine::Transform* parent);
engine::SceneObject* ExperienceTile(engine::Transform* parent);
engine::SceneObject* WorkspacesPage(engine::Transform* parent);
engine::SceneObject* WorkspaceTile(engine::Transform* parent);
// Registers the grid and tile templates (the pages go with the other page templates).
void RegisterParts();

}  // namespace app::HomeTemplates
