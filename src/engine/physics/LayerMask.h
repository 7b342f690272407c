#pragma once
// The 32 object layers and their names. Built-in: 0 "Default", 1 "TransparentFX",
// 2 "Ignore Raycast", 4 "Water", 5 "UI"; layers 8..31 take names the application gives them.
#include <initializer_list>
#include <string>

namespace engine {

struct LayerMask {
  int value = 0;

  constexpr LayerMask() = default;
  constexpr LayerMask(int v) : value(v) {}  // NOLINT: a mask is an int
  constexpr operator int() const { return value; }  // NOLINT

  // -1 for an unknown name.
  static int NameToLayer(const std::string& name);
  // "" for a layer without a name or outside 0..31.
  static std::string LayerToName(int layer);
  // Unknown names are left out.
  static int GetMask(std::initializer_list<std::string> names);
  // Names a user layer (8..31); throws std::out_of_range for other layers.
  static void SetLayerName(int layer, const std::string& name);
  // Back to the built-in names (tests).
  static void ResetLayerNames();
};

}  // namespace engine
