#pragma once
// A shader with property values. "_Color" (white by default) multiplies everything; its alpha is
// the opacity of blended shaders. "_MainTex" is the main texture, "_MainTex_ST" its scale (xy) and
// offset (zw). "_Cull" (0 off, 1 front, 2 back) overrides the shader's culling, "_Cutoff" its
// alpha test. The copy constructor makes an instance copy: same values, own identity, so edits
// to the copy leave the original alone.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector4.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

namespace engine {

class Material {
 public:
  // A null shader falls back to "Unlit/Texture".
  explicit Material(std::shared_ptr<Shader> shader);
  // By shader name; throws std::invalid_argument for an unknown name.
  explicit Material(const std::string& shaderName);
  Material(const Material& other);
  Material& operator=(const Material&) = delete;

  std::string name;

  uint64_t id() const { return id_; }
  const std::shared_ptr<Shader>& shader() const { return shader_; }
  void set_shader(std::shared_ptr<Shader> s);

  Color color() const { return GetColor("_Color"); }
  void set_color(const Color& c) { SetColor("_Color", c); }
  std::shared_ptr<Texture2D> mainTexture() const { return drawState().mainTexture; }
  void set_mainTexture(std::shared_ptr<Texture2D> t) { SetTexture("_MainTex", std::move(t)); }
  Vector2 mainTextureScale() const;
  void set_mainTextureScale(const Vector2& s);
  Vector2 mainTextureOffset() const;
  void set_mainTextureOffset(const Vector2& o);

  // Missing properties read as the shader default: white for "_Color", black otherwise, 0, none.
  void SetColor(const std::string& property, const Color& c) {
    colors_[property] = c;
    ++version_;
  }
  Color GetColor(const std::string& property) const;
  void SetFloat(const std::string& property, float v) {
    floats_[property] = v;
    ++version_;
  }
  float GetFloat(const std::string& property) const;
  void SetInt(const std::string& property, int v) { SetFloat(property, static_cast<float>(v)); }
  int GetInt(const std::string& property) const { return static_cast<int>(GetFloat(property)); }
  void SetVector(const std::string& property, const Vector4& v) {
    vectors_[property] = v;
    ++version_;
  }
  Vector4 GetVector(const std::string& property) const;
  void SetTexture(const std::string& property, std::shared_ptr<Texture2D> t) {
    textures_[property] = std::move(t);
    ++version_;
  }
  std::shared_ptr<Texture2D> GetTexture(const std::string& property) const;
  // A property the shader declares ("_Color", "_MainTex", "_MainTex_ST", "_Cull", "_Cutoff") or
  // one set on this material.
  bool HasProperty(const std::string& property) const;

  // -1 (the default) uses the shader's queue.
  int renderQueue() const { return renderQueue_ >= 0 ? renderQueue_ : shader_->renderQueue(); }
  void set_renderQueue(int q) {
    renderQueue_ = q;
    ++version_;
  }
  // Blended and drawn back to front (queue above RenderQueue::GeometryLast).
  bool isTransparent() const { return renderQueue() > RenderQueue::GeometryLast; }
  CullMode cullMode() const;
  float alphaCutoff() const;

  void EnableKeyword(const std::string& k) {
    keywords_.insert(k);
    ++version_;
  }
  void DisableKeyword(const std::string& k) {
    keywords_.erase(k);
    ++version_;
  }
  bool IsKeywordEnabled(const std::string& k) const { return keywords_.count(k) != 0; }
  std::vector<std::string> shaderKeywords() const { return {keywords_.begin(), keywords_.end()}; }
  void set_shaderKeywords(const std::vector<std::string>& k) {
    keywords_ = {k.begin(), k.end()};
    ++version_;
  }

  // Copies every property value and keyword of other (not its shader).
  void CopyPropertiesFromMaterial(const Material& other);

  // Bumped by every change of a property, keyword, queue or shader.
  uint64_t version() const { return version_; }
  // What a renderer reads per draw, made again only after a change (no look-ups by name).
  struct DrawState {
    Color color;
    Vector4 mainTextureST;
    std::shared_ptr<Texture2D> mainTexture;
    CullMode cull = CullMode::Back;
    float cutoff = -1;
    int stereoLayout = 0;  // 0 mono, 1 "STEREO_TOP_BOTTOM", 2 "STEREO_LEFT_RIGHT"
    bool half = false;     // "MEDIA_180"
  };
  const DrawState& drawState() const;

 private:
  uint64_t id_;
  std::shared_ptr<Shader> shader_;
  int renderQueue_ = -1;
  std::map<std::string, Color> colors_;
  std::map<std::string, float> floats_;
  std::map<std::string, Vector4> vectors_;
  std::map<std::string, std::shared_ptr<Texture2D>> textures_;
  std::set<std::string> keywords_;
  uint64_t version_ = 1;
  mutable uint64_t stateVersion_ = 0;
  mutable DrawState state_;
};

}  // namespace engine
