/*
 * Keeps one process-wide table of layer names behind a mutex and translates between names, indices
 * and bit masks.
 */
#include "engine/physics/LayerMask.h"

#include <array>
#include <mutex>
#include <stdexcept>

namespace engine {

namespace {
std::array<std::string, 32> BuiltIn() {
  std::array<std::string, 32> n{};
  n[0] = "Default";
  n[1] = "TransparentFX";
  n[2] = "Ignore Raycast";
  n[4] = "Water";
  n[5] = "UI";
  return n;
}
struct Names {
  std::mutex m;
  std::array<std::string, 32> names = BuiltIn();
};
Names& N() {
  static Names n;
  return n;
}
}  // namespace

int LayerMask::NameToLayer(const std::string& name) {
  // Unnamed layers hold empty strings, so an empty name would otherwise match layer 3.
  if (name.empty()) return -1;
  std::lock_guard lock(N().m);
  // The lowest index wins when two layers share a name.
  for (int i = 0; i < 32; ++i)
    if (N().names[i] == name) return i;
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer > 31) return "";
  std::lock_guard lock(N().m);
  return N().names[layer];
}

int LayerMask::GetMask(std::initializer_list<std::string> names) {
  int mask = 0;
  for (auto& n : names) {
    // NameToLayer takes the lock itself; holding the non-recursive mutex across this loop would
    // deadlock.
    int l = NameToLayer(n);
    // "Default" and "UI" give 1 | 32 = 33.
    if (l >= 0) mask |= 1 << l;
  }
  return mask;
}

void LayerMask::SetLayerName(int layer, const std::string& name) {
  if (layer < 8 || layer > 31) throw std::out_of_range("LayerMask: only layers 8..31 can be named");
  std::lock_guard lock(N().m);
  N().names[layer] = name;
}

void LayerMask::ResetLayerNames() {
  std::lock_guard lock(N().m);
  N().names = BuiltIn();
}

}  // namespace engine
