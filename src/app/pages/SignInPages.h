#pragma once
// The sign-in page (user name, masked password, stay signed in) and the access-code page, with
// their error panel and progress message bound to the forms' events.
namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

namespace app::SignInPages {

engine::SceneObject* LoginPage(engine::Transform* parent);
engine::SceneObject* CodePage(engine::Transform* parent);

}  // namespace app::SignInPages
