/*
 * Builds materials for flat pictures and empty frames, and edits the "_Color" of a material. A
 * request passes through Cached, which reuses a shader that is still alive and otherwise has
 * TransparentShader find or register one by name. The colour setters read the current colour
 * first, because a whole colour has to be written back.
 */
#include "devices/MaterialHelper.h"

#include <mutex>

#include "engine/render/Shader.h"

namespace player {

namespace {

// Both are transparent, two-sided pictures whose texture is multiplied by "_Color".
std::shared_ptr<engine::Shader> TransparentShader(const char* name) {
  if (auto s = engine::Shader::Find(name)) return s;
  engine::ShaderDesc d;
  d.renderQueue = engine::RenderQueue::Transparent;
  d.blend = true;
  d.zWrite = false;
  d.cull = engine::CullMode::Off;
  engine::Shader::Register(name, d);
  return engine::Shader::Find(name);
}

struct Cache {
  std::mutex m;
  // Weak, so the cache alone keeps no shader alive; once the last owner is gone, the next request
  // looks it up again.
  std::weak_ptr<engine::Shader> picture, frame;
};
Cache& C() {
  static Cache c;
  return c;
}

std::shared_ptr<engine::Shader> Cached(std::weak_ptr<engine::Shader>& slot, const char* name) {
  std::lock_guard lock(C().m);
  auto s = slot.lock();
  if (!s) {
    s = TransparentShader(name);
    slot = s;
  }
  return s;
}

}  // namespace

std::shared_ptr<engine::Material> MaterialHelper::Picture2DMaterial() {
  return std::make_shared<engine::Material>(Cached(C().picture, PictureShaderName));
}

std::shared_ptr<engine::Material> MaterialHelper::WhiteEmptyFrameMaterial() {
  return std::make_shared<engine::Material>(Cached(C().frame, EmptyFrameShaderName));
}

engine::Color MaterialHelper::GetColor(const engine::Material& m) { return m.GetColor("_Color"); }

void MaterialHelper::SetColorRGB(engine::Material& m, const engine::Color& c) {
  const engine::Color cur = GetColor(m);
  m.SetColor("_Color", engine::Color(c.r, c.g, c.b, cur.a));
}

void MaterialHelper::SetOpacity(engine::Material& m, float opacity) {
  const engine::Color cur = GetColor(m);
  m.SetColor("_Color", engine::Color(cur.r, cur.g, cur.b, opacity));
}

// Either step keeps what the other writes, so red at 0.5 over white at 1 passes through red at 1.
void MaterialHelper::SetColorRGBA(engine::Material& m, const engine::Color& c) {
  SetColorRGB(m, c);
  SetOpacity(m, c.a);
}

}  // namespace player
