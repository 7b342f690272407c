/*
 * Maps shader names to shared descriptors. The registry starts out as BuiltIns(), and Find,
 * Register and ResetRegistry hold its mutex while they touch the map. Replacing or resetting swaps
 * pointers in the map, so a Shader that a caller already holds lives on with its old descriptor.
 */
#include "engine/render/Shader.h"

#include <mutex>

namespace engine {

namespace {

std::map<std::string, std::shared_ptr<Shader>> BuiltIns() {
  std::map<std::string, std::shared_ptr<Shader>> m;
  auto add = [&](const std::string& n, ShaderDesc d) { m[n] = std::make_shared<Shader>(n, d); };
  ShaderDesc opaque;
  add("Unlit/Color", opaque);
  add("Unlit/Texture", opaque);
  ShaderDesc cutout;
  cutout.renderQueue = RenderQueue::AlphaTest;
  cutout.cutoff = 0.5f;
  add("Unlit/Transparent Cutout", cutout);
  ShaderDesc transparent;
  transparent.renderQueue = RenderQueue::Transparent;
  transparent.blend = true;
  transparent.zWrite = false;
  add("Unlit/Transparent", transparent);
  // Inherits the transparent queue, blending and disabled depth writes; only culling changes.
  ShaderDesc twoSided = transparent;
  twoSided.cull = CullMode::Off;
  add("Sprites/Default", twoSided);
  add("UI/Default", twoSided);
  add("Morvel/Line", twoSided);
  // The lit variants copy the unlit descriptors and change the program alone, so "Standard" keeps
  // the Geometry queue, depth writes and back-face culling.
  ShaderDesc lit = opaque, litCutout = cutout, litTransparent = transparent;
  lit.program = litCutout.program = litTransparent.program = ShaderProgram::Lit;
  add("Standard", lit);
  add("Morvel/Lit Cutout", litCutout);
  add("Morvel/Lit Transparent", litTransparent);
  ShaderDesc sky;
  sky.program = ShaderProgram::Sky;
  sky.renderQueue = RenderQueue::Background;
  add("Morvel/Sky", sky);
  return m;
}

struct Registry {
  std::mutex m;
  std::map<std::string, std::shared_ptr<Shader>> shaders = BuiltIns();
};
// The function-local static is built on first use, so a call made during another file's static
// initialisation still finds a filled registry.
Registry& R() {
  static Registry r;
  return r;
}

}  // namespace

std::shared_ptr<Shader> Shader::Find(const std::string& name) {
  std::lock_guard lock(R().m);
  auto it = R().shaders.find(name);
  return it == R().shaders.end() ? nullptr : it->second;
}

void Shader::Register(const std::string& name, const ShaderDesc& desc) {
  std::lock_guard lock(R().m);
  R().shaders[name] = std::make_shared<Shader>(name, desc);
}

void Shader::ResetRegistry() {
  std::lock_guard lock(R().m);
  R().shaders = BuiltIns();
}

}  // namespace engine
