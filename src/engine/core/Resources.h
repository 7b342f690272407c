#pragma once
// Templates and files by resource path.
// Templates stand for the objects the original set up in its editor (pages, pop-ups, tiles, tag
// bodies): factory functions registered under a path, instantiated under a parent.
// Files (textures, sounds, fonts, shaders) live under the resources folder and load through
// loaders registered per type; results are cached per path.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>

namespace engine {

class SceneObject;
class Transform;

namespace Resources {

using TemplateFactory = std::function<SceneObject*(Transform* parent)>;

void RegisterTemplate(const std::string& path, TemplateFactory factory);
void UnregisterTemplate(const std::string& path);
bool HasTemplate(const std::string& path);

// The resources folder (default: the packaged resources directory, or $MORVEL_RESOURCES).
std::filesystem::path Root();
void SetRoot(const std::filesystem::path& root);
// root/relative if relative stays inside root, else empty.
std::filesystem::path Resolve(const std::string& relative);

namespace detail {
using AnyLoader = std::function<std::shared_ptr<void>(const std::string& path)>;
void RegisterLoader(std::type_index type, AnyLoader loader);
std::shared_ptr<void> Load(std::type_index type, const std::string& path);
}  // namespace detail

template <typename T>
void RegisterLoader(std::function<std::shared_ptr<T>(const std::string& path)> loader) {
  detail::RegisterLoader(typeid(T), [loader](const std::string& p) -> std::shared_ptr<void> { return loader(p); });
}
// The cached or newly loaded resource; null when missing or when no loader knows the type.
template <typename T>
std::shared_ptr<T> Load(const std::string& path) {
  return std::static_pointer_cast<T>(detail::Load(typeid(T), path));
}
void ClearCache();
// Forgets templates, loaders and cache (tests).
void Reset();

}  // namespace Resources

// Instantiates the template registered under path; nullptr when there is none.
SceneObject* Instantiate(const std::string& path, Transform* parent = nullptr);

}  // namespace engine
