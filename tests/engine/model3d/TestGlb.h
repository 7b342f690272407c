/*
 * Two halves of a file grow side by side here: a JSON document and a block of bytes that its
 * buffer views point into. The adding methods append to them and return an index, which later
 * calls use to refer to the item, so a texture comes before its material, a material before its
 * mesh and a child node before its parent. Build then joins copies of both halves into one GLB.
 * The document is public, so tests can add skins or animations, or spoil a value. SampleModel is
 * the shared fixture made this way.
 */
#pragma once
// Builds small GLB files in memory for the model and physics tests: meshes are given in the
// scene's left-handed convention and written as glTF (mirrored X, counter-clockwise faces,
// V from the top), so importing them must give the same meshes back.
#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "engine/image/ImageCodec.h"
#include "engine/render/Mesh.h"

namespace testglb {

// Returned indices are positions in the document's arrays and stay valid because the methods only
// ever append.
class Builder {
 public:
  // The buffers array starts empty on purpose: Build fills it in only if it is still empty, so a
  // test can put its own entry there.
  nlohmann::json doc = {{"asset", {{"version", "2.0"}}}, {"buffers", nlohmann::json::array()}};

  // Takes a flat list with comps numbers per element, so 9 floats with comps 3 give a count of 3.
  // Component type 5126 stores the floats as they are; any other value stores 16-bit integers.
  int Accessor(const std::vector<float>& v, int comps, const std::string& type, int componentType = 5126) {
    size_t offset = Align();
    if (componentType == 5126) {
      Append(v.data(), v.size() * 4);
    } else {  // unsigned short indices
      for (float f : v) {
        // Indices arrive as floats, which hold whole numbers of this size exactly; they must lie
        // within 0 to 65535 to fit.
        uint16_t s = static_cast<uint16_t>(f);
        Append(&s, 2);
      }
    }
    // Measured from the aligned start, so the padding in front is not part of the view.
    int view = View(offset, bin_.size() - offset);
    nlohmann::json a = {{"bufferView", view}, {"componentType", componentType},
                        {"count", v.size() / static_cast<size_t>(comps)}, {"type", type}};
    // glTF demands min and max for vertex positions. They are written for every float VEC3,
    // normals and animated translations included, as this method does not know what the data is
    // for.
    if (type == "VEC3" && componentType == 5126) {
      std::vector<float> mn(3, 1e30f), mx(3, -1e30f);
      for (size_t i = 0; i < v.size(); ++i) {
        // The flat list runs x, y, z, x, y, z, so i % 3 picks the component.
        mn[i % 3] = std::min(mn[i % 3], v[i]);
        mx[i % 3] = std::max(mx[i % 3], v[i]);
      }
      a["min"] = mn;
      a["max"] = mx;
    }
    doc["accessors"].push_back(a);
    return static_cast<int>(doc["accessors"].size()) - 1;
  }

  // A mesh of the scene's convention, written as one primitive with the given material.
  int Mesh(const engine::Mesh& m, int material, const std::string& name = "") {
    std::vector<float> pos, nrm, uv, idx;
    // Negating X turns the scene's left-handed space into glTF's right-handed one; normals need
    // the same treatment or the lighting would be mirrored.
    for (auto& p : m.vertices()) pos.insert(pos.end(), {-p.x, p.y, p.z});
    for (auto& n : m.normals()) nrm.insert(nrm.end(), {-n.x, n.y, n.z});
    for (auto& t : m.uv()) uv.insert(uv.end(), {t.x, 1.0f - t.y});
    auto tris = m.triangles();
    // Mirroring reverses the winding, so the last two corners are swapped to keep faces outward:
    // (0, 2, 1) is written as (0, 1, 2). Testing i + 2 also copes with an empty list, where size()
    // - 2 would wrap around.
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
      idx.insert(idx.end(), {static_cast<float>(tris[i]), static_cast<float>(tris[i + 2]), static_cast<float>(tris[i + 1])});
    // Braced lists are evaluated left to right, so the positions take the lower accessor number
    // and the indices the next one.
    nlohmann::json prim = {{"attributes", {{"POSITION", Accessor(pos, 3, "VEC3")}}}, {"indices", Accessor(idx, 1, "SCALAR", 5123)}};
    // Normals and texture coordinates are optional in glTF, so an empty list is left out rather
    // than written as an accessor with no elements.
    if (!nrm.empty()) prim["attributes"]["NORMAL"] = Accessor(nrm, 3, "VEC3");
    if (!uv.empty()) prim["attributes"]["TEXCOORD_0"] = Accessor(uv, 2, "VEC2");
    if (material >= 0) prim["material"] = material;
    doc["meshes"].push_back({{"name", name}, {"primitives", {prim}}});
    return static_cast<int>(doc["meshes"].size()) - 1;
  }

  // Stores the picture as PNG bytes in a view of its own, without an accessor. The result is the
  // texture index, which is what Material expects, not the image index.
  int Image(const engine::ImageData& img) {
    auto png = engine::ImageCodec::EncodePng(img);
    size_t offset = Align();
    Append(png.data(), png.size());
    int view = View(offset, png.size());
    doc["images"].push_back({{"bufferView", view}, {"mimeType", "image/png"}});
    doc["textures"].push_back({{"source", static_cast<int>(doc["images"].size()) - 1}});
    return static_cast<int>(doc["textures"].size()) - 1;
  }

  // A texture of -1 means plain colour; otherwise it is an index returned by Image. The colour
  // holds four factors, alpha last.
  int Material(const std::string& name, std::vector<float> colour, int texture = -1, const std::string& alphaMode = "OPAQUE",
               bool doubleSided = false) {
    nlohmann::json pbr = {{"baseColorFactor", colour}};
    if (texture >= 0) pbr["baseColorTexture"] = {{"index", texture}};
    doc["materials"].push_back({{"name", name}, {"pbrMetallicRoughness", pbr}, {"alphaMode", alphaMode}, {"doubleSided", doubleSided}});
    return static_cast<int>(doc["materials"].size()) - 1;
  }

  int Node(nlohmann::json node) {
    doc["nodes"].push_back(std::move(node));
    return static_cast<int>(doc["nodes"].size()) - 1;
  }

  std::vector<uint8_t> Build() {
    // Works on copies, so padding and the buffers entry never reach the builder, and Build can be
    // called again after more has been added.
    nlohmann::json d = doc;
    // Records the length before padding; GLB allows the binary chunk to be up to 3 bytes longer
    // than the buffer.
    if (!bin_.empty() && d["buffers"].empty()) d["buffers"] = {{{"byteLength", bin_.size()}}};
    std::string json = d.dump();
    while (json.size() % 4) json += ' ';
    std::vector<uint8_t> bin = bin_;
    while (bin.size() % 4) bin.push_back(0);
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
      // Lowest byte first, as GLB requires, whatever the host's byte order.
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // 12 bytes of file header plus 8 of chunk header for each chunk present: 100 bytes of JSON and
    // 36 of data give 12 + 8 + 100 + 8 + 36 = 164. Both sizes must already be padded here.
    uint32_t total = 12 + 8 + static_cast<uint32_t>(json.size()) + (bin.empty() ? 0 : 8 + static_cast<uint32_t>(bin.size()));
    out.insert(out.end(), {'g', 'l', 'T', 'F'});
    u32(2);
    u32(total);
    u32(static_cast<uint32_t>(json.size()));
    u32(0x4E4F534A);
    out.insert(out.end(), json.begin(), json.end());
    if (!bin.empty()) {
      u32(static_cast<uint32_t>(bin.size()));
      u32(0x004E4942);
      out.insert(out.end(), bin.begin(), bin.end());
    }
    return out;
  }

 private:
  size_t Align() {
    while (bin_.size() % 4) bin_.push_back(0);
    return bin_.size();
  }
  // Copies memory as it lies, so the host must be little-endian for the numbers to be valid glTF.
  void Append(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    bin_.insert(bin_.end(), b, b + n);
  }
  int View(size_t offset, size_t length) {
    doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}});
    return static_cast<int>(doc["bufferViews"].size()) - 1;
  }
  std::vector<uint8_t> bin_;
};

// The sample model (glTF values; the scene sees X mirrored):
//   Root  at (1, 0, 0)
//   +- Box   unit cube, scale (1, 2, 1), material "Painted": colour (1, 0.5, 0.25), a 2x2
//   |        texture whose top-left texel is red
//   +- Arm   at (0, 1, 0), a 1 x 1 quad, material "Glass" (blended, double-sided)
//      +- Hand  at (0, 0, 0.5)
// One animation "Wave": Arm translation linear, x 0 -> 2 -> 3 over times 0, 1, 2; Hand rotation
// steps from identity to +90 degrees about glTF +Y at time 1.
inline Builder SampleModel() {
  Builder b;
  engine::ImageData img(2, 2);
  img.Set(0, 0, {255, 0, 0, 255});
  img.Set(1, 0, {0, 255, 0, 255});
  img.Set(0, 1, {0, 0, 255, 255});
  img.Set(1, 1, {255, 255, 255, 255});
  // The order of these calls fixes indices that the corrupt-file tests edit by number: the picture
  // is view 0, the cube's positions are view 1 and accessor 0, its indices accessor 1.
  int tex = b.Image(img);
  int painted = b.Material("Painted", {1, 0.5f, 0.25f, 1}, tex);
  int glass = b.Material("Glass", {0.2f, 0.4f, 1, 0.5f}, -1, "BLEND", true);
  int cube = b.Mesh(*engine::Mesh::CreateCube(1), painted, "Cube");
  int quad = b.Mesh(*engine::Mesh::CreateQuad(1, 1), glass, "Quad");
  // Children come first because parents name them by index: Hand 0, Arm 1, Box 2, Root 3.
  int hand = b.Node({{"name", "Hand"}, {"translation", {0, 0, 0.5}}});
  int arm = b.Node({{"name", "Arm"}, {"translation", {0, 1, 0}}, {"mesh", quad}, {"children", {hand}}});
  int box = b.Node({{"name", "Box"}, {"mesh", cube}, {"scale", {1, 2, 1}}});
  int root = b.Node({{"name", "Root"}, {"translation", {1, 0, 0}}, {"children", {box, arm}}});
  b.doc["scenes"] = {{{"nodes", {root}}}};
  b.doc["scene"] = 0;
  int times = b.Accessor({0, 1, 2}, 1, "SCALAR");
  // An animated translation replaces the node's own instead of adding to it, so each key repeats
  // Arm's y of 1.
  int moves = b.Accessor({0, 1, 0, 2, 1, 0, 3, 1, 0}, 3, "VEC3");
  int stepTimes = b.Accessor({0, 1}, 1, "SCALAR");
  float s = std::sqrt(0.5f);
  // Quaternions as x, y, z, w: identity, then 90 degrees about Y, where sin 45 and cos 45 both
  // equal the square root of a half.
  int turns = b.Accessor({0, 0, 0, 1, 0, s, 0, s}, 4, "VEC4");
  b.doc["animations"] = {{{"name", "Wave"},
                          {"samplers", {{{"input", times}, {"output", moves}, {"interpolation", "LINEAR"}},
                                        {{"input", stepTimes}, {"output", turns}, {"interpolation", "STEP"}}}},
                          {"channels", {{{"sampler", 0}, {"target", {{"node", arm}, {"path", "translation"}}}},
                                        {{"sampler", 1}, {"target", {{"node", hand}, {"path", "rotation"}}}}}}}};
  return b;
}

}  // namespace testglb
