#pragma once
// The materials of flat pictures and empty frames, and "_Color" edits that keep hue and opacity
// apart.
#include <memory>

#include "engine/math/Color.h"
#include "engine/render/Material.h"

namespace player {

struct MaterialHelper {
  static constexpr const char* PictureShaderName = "Morvel/Picture2D";
  static constexpr const char* EmptyFrameShaderName = "Legacy Shaders/Transparent/Diffuse";
  // A new material on each read; the shader is looked up (and registered when missing) once.
  static std::shared_ptr<engine::Material> Picture2DMaterial();
  static std::shared_ptr<engine::Material> WhiteEmptyFrameMaterial();
  static engine::Color GetColor(const engine::Material& m);
  static void SetColorRGB(engine::Material& m, const engine::Color& c);  // keeps the alpha
  static void SetOpacity(engine::Material& m, float opacity);            // keeps the hue
  static void SetColorRGBA(engine::Material& m, const engine::Color& c);
};

}  // namespace player
