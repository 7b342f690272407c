/*
 * Keeps template factories, typed loaders, cached resources and the root folder in one registry
 * behind one mutex. Load and Instantiate look up their function under the lock but call it after
 * release, so it may use this registry in turn.
 */
#include "engine/core/Resources.h"

#include <cstdlib>

#include "engine/core/SceneObject.h"

#ifndef MORVEL_DEFAULT_RESOURCES_DIR
#define MORVEL_DEFAULT_RESOURCES_DIR "resources"
#endif

namespace engine {

namespace Resources {

namespace {
struct Registry {
  std::mutex m;
  std::map<std::string, TemplateFactory> templates;
  std::map<std::type_index, detail::AnyLoader> loaders;
  std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> cache;
  std::filesystem::path root;
};
// Built on first call, so registration during static initialization works in any order.
Registry& R() {
  static Registry r;
  return r;
}
}  // namespace

void RegisterTemplate(const std::string& path, TemplateFactory factory) {
  std::lock_guard lock(R().m);
  R().templates[path] = std::move(factory);
}

void UnregisterTemplate(const std::string& path) {
  std::lock_guard lock(R().m);
  R().templates.erase(path);
}

bool HasTemplate(const std::string& path) {
  std::lock_guard lock(R().m);
  return R().templates.count(path) != 0;
}

std::filesystem::path Root() {
  std::lock_guard lock(R().m);
  // Resolved on first use and then kept; an unset or empty variable gives the default.
  if (R().root.empty()) {
    const char* env = std::getenv("MORVEL_RESOURCES");
    R().root = env && *env ? std::filesystem::path(env) : std::filesystem::path(MORVEL_DEFAULT_RESOURCES_DIR);
  }
  return R().root;
}

void SetRoot(const std::filesystem::path& root) {
  std::lock_guard lock(R().m);
  R().root = root;
  // Cached values may come from the old root.
  R().cache.clear();
}

std::filesystem::path Resolve(const std::string& relative) {
  std::filesystem::path rel(relative);
  if (relative.empty() || rel.is_absolute()) return {};
  // Refuses every ".." part, even in "a/../b", which would stay inside.
  for (auto& part : rel)
    if (part == "..") return {};
  // Root takes the registry mutex, which is not recursive, so Resolve must not be called with it
  // held.
  return Root() / rel;
}

namespace detail {
void RegisterLoader(std::type_index type, AnyLoader loader) {
  std::lock_guard lock(R().m);
  R().loaders[type] = std::move(loader);
}

std::shared_ptr<void> Load(std::type_index type, const std::string& path) {
  AnyLoader loader;
  {
    std::lock_guard lock(R().m);
    auto it = R().cache.find({type, path});
    // A hit needs both type and path to match, so one path can be cached once per type.
    if (it != R().cache.end()) return it->second;
    auto l = R().loaders.find(type);
    if (l == R().loaders.end()) return nullptr;
    loader = l->second;
  }
  auto value = loader(path);
  // A failed load is not cached, so the next call tries the loader again.
  if (value) {
    std::lock_guard lock(R().m);
    R().cache[{type, path}] = value;
  }
  return value;
}
}  // namespace detail

void ClearCache() {
  std::lock_guard lock(R().m);
  R().cache.clear();
}

void Reset() {
  std::lock_guard lock(R().m);
  R().templates.clear();
  R().loaders.clear();
  R().cache.clear();
  // An empty root makes the next Root call read the environment again.
  R().root.clear();
}

}  // namespace Resources

SceneObject* Instantiate(const std::string& path, Transform* parent) {
  Resources::TemplateFactory f;
  {
    std::lock_guard lock(Resources::R().m);
    auto it = Resources::R().templates.find(path);
    if (it == Resources::R().templates.end()) return nullptr;
    // The copy stays callable even if the path is unregistered meanwhile.
    f = it->second;
  }
  return f(parent);
}

}  // namespace engine
