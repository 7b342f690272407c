/*
 * Holds a shader together with named property values, kept in one map per type, and resolves
 * defaults when a name is not set. Changes raise a version number, and drawState compares it with
 * the version it last saw to decide whether to redo its look-ups by name. Constructors and copies
 * draw their ids from one atomic counter, so no two materials share an id.
 */
#include "engine/render/Material.h"

#include <atomic>
#include <stdexcept>

namespace engine {

namespace {
std::atomic<uint64_t> g_nextMaterialId{1};
}

Material::Material(std::shared_ptr<Shader> shader) : id_(g_nextMaterialId++), shader_(std::move(shader)) {
  if (!shader_) shader_ = Shader::Find("Unlit/Texture");
}

Material::Material(const std::string& shaderName) : id_(g_nextMaterialId++), shader_(Shader::Find(shaderName)) {
  if (!shader_) throw std::invalid_argument("Unknown shader \"" + shaderName + "\"");
  name = shaderName;
}

// The version and cached state are not copied: the new material starts with version 1 and state
// version 0, so its first drawState call fills the cache.
Material::Material(const Material& o)
    : name(o.name),
      id_(g_nextMaterialId++),
      shader_(o.shader_),
      renderQueue_(o.renderQueue_),
      colors_(o.colors_),
      floats_(o.floats_),
      vectors_(o.vectors_),
      textures_(o.textures_),
      keywords_(o.keywords_) {}

void Material::set_shader(std::shared_ptr<Shader> s) {
  if (s) shader_ = std::move(s);
  // The cached cull mode and cutoff can come from the shader, so a new shader must make the cache
  // stale as well.
  ++version_;
}

const Material::DrawState& Material::drawState() const {
  if (stateVersion_ != version_) {
    state_.color = color();
    state_.mainTextureST = GetVector("_MainTex_ST");
    state_.mainTexture = GetTexture("_MainTex");
    state_.cull = cullMode();
    state_.cutoff = alphaCutoff();
    // Top-bottom wins when both stereo keywords are enabled.
    state_.stereoLayout = IsKeywordEnabled("STEREO_TOP_BOTTOM") ? 1 : (IsKeywordEnabled("STEREO_LEFT_RIGHT") ? 2 : 0);
    state_.half = IsKeywordEnabled("MEDIA_180");
    stateVersion_ = version_;
  }
  return state_;
}

Vector2 Material::mainTextureScale() const {
  Vector4 st = GetVector("_MainTex_ST");
  return {st.x, st.y};
}
// Scale and offset share one vector, so the offset is read and written back: (1, 1, 0.5, 0) with
// scale 2, 2 becomes (2, 2, 0.5, 0).
void Material::set_mainTextureScale(const Vector2& s) {
  Vector4 st = GetVector("_MainTex_ST");
  SetVector("_MainTex_ST", Vector4(s.x, s.y, st.z, st.w));
}
Vector2 Material::mainTextureOffset() const {
  Vector4 st = GetVector("_MainTex_ST");
  return {st.z, st.w};
}
void Material::set_mainTextureOffset(const Vector2& o) {
  Vector4 st = GetVector("_MainTex_ST");
  SetVector("_MainTex_ST", Vector4(st.x, st.y, o.x, o.y));
}

Color Material::GetColor(const std::string& p) const {
  auto it = colors_.find(p);
  if (it != colors_.end()) return it->second;
  return p == "_Color" ? Color::white() : Color::black();
}

float Material::GetFloat(const std::string& p) const {
  auto it = floats_.find(p);
  if (it != floats_.end()) return it->second;
  // A value set on the material wins; otherwise these two names read from the shader's
  // description.
  if (p == "_Cull") return static_cast<float>(shader_->desc().cull);
  if (p == "_Cutoff") return shader_->desc().cutoff;
  return 0.0f;
}

Vector4 Material::GetVector(const std::string& p) const {
  auto it = vectors_.find(p);
  if (it != vectors_.end()) return it->second;
  if (p == "_MainTex_ST") return {1, 1, 0, 0};
  return {};
}

std::shared_ptr<Texture2D> Material::GetTexture(const std::string& p) const {
  auto it = textures_.find(p);
  return it == textures_.end() ? nullptr : it->second;
}

bool Material::HasProperty(const std::string& p) const {
  static const std::set<std::string> declared = {"_Color", "_MainTex", "_MainTex_ST", "_Cull", "_Cutoff"};
  return declared.count(p) || colors_.count(p) || floats_.count(p) || vectors_.count(p) || textures_.count(p);
}

CullMode Material::cullMode() const {
  int c = GetInt("_Cull");
  // Any number other than 0 and 1 culls back faces. GetInt cuts off the fraction, so 1.9 counts as
  // 1.
  return c == 0 ? CullMode::Off : (c == 1 ? CullMode::Front : CullMode::Back);
}

float Material::alphaCutoff() const { return GetFloat("_Cutoff"); }

// The render queue is taken over too, while name, id and shader stay as they are.
void Material::CopyPropertiesFromMaterial(const Material& o) {
  colors_ = o.colors_;
  floats_ = o.floats_;
  vectors_ = o.vectors_;
  textures_ = o.textures_;
  keywords_ = o.keywords_;
  renderQueue_ = o.renderQueue_;
  ++version_;
}

}  // namespace engine
