#pragma once
// Shaders by name. The backends know a few kinds of program (unlit, lit, sky); a shader name maps to
// one kind with its render queue, blending, culling and default properties.
//
// Built-in names:
//   "Unlit/Color"               opaque, "_Color"
//   "Unlit/Texture"             opaque, "_Color" x "_MainTex"
//   "Unlit/Transparent"         alpha-blended, "_Color" x "_MainTex" (the colour's alpha is the opacity)
//   "Unlit/Transparent Cutout"  opaque with alpha test at "_Cutoff"
//   "Sprites/Default"           alpha-blended, two-sided, vertex colours
//   "UI/Default"                alpha-blended, two-sided, vertex colours (world-space UI, glyph atlases)
//   "Morvel/Line"               alpha-blended, two-sided, vertex colours (line renderers)
//   "Standard"                  opaque, lit (ambient + the directional light, Light.h), "_Color" x "_MainTex"
//   "Morvel/Lit Transparent"    alpha-blended, lit
//   "Morvel/Lit Cutout"         opaque with alpha test at "_Cutoff", lit
//   "Morvel/Sky"                equirectangular sky sphere, background queue; keywords
//                               "MONOSCOPIC" (default), "STEREO_TOP_BOTTOM" (left eye = top half),
//                               "STEREO_LEFT_RIGHT" (left eye = left half), "MEDIA_180" (the
//                               picture covers the front half, u 0.25..0.75 of the sphere; black
//                               behind). Camera::stereoEye picks the half.
// Every shader multiplies "_Color", the texture and the vertex colours.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"

namespace engine {

namespace RenderQueue {
inline constexpr int Background = 1000;
inline constexpr int Geometry = 2000;
inline constexpr int AlphaTest = 2450;
inline constexpr int GeometryLast = 2500;  // queues above this are transparent
inline constexpr int Transparent = 3000;
inline constexpr int Overlay = 4000;
}  // namespace RenderQueue

enum class ShaderProgram { Unlit, Sky, Lit };
enum class CullMode { Off = 0, Front = 1, Back = 2 };

struct ShaderDesc {
  ShaderProgram program = ShaderProgram::Unlit;
  int renderQueue = RenderQueue::Geometry;
  bool blend = false;
  bool zWrite = true;
  CullMode cull = CullMode::Back;
  float cutoff = -1.0f;  // alpha test threshold; negative: none
};

class Shader {
 public:
  // nullptr for an unknown name.
  static std::shared_ptr<Shader> Find(const std::string& name);
  // Adds or replaces a named shader (application shaders such as a heat-map shader).
  static void Register(const std::string& name, const ShaderDesc& desc);
  // Back to the built-in set (tests).
  static void ResetRegistry();

  Shader(std::string name, ShaderDesc desc) : name_(std::move(name)), desc_(desc) {}
  const std::string& name() const { return name_; }
  const ShaderDesc& desc() const { return desc_; }
  int renderQueue() const { return desc_.renderQueue; }
  bool isSupported() const { return true; }

 private:
  std::string name_;
  ShaderDesc desc_;
};

}  // namespace engine
