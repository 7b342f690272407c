/*
 * Turns GLB bytes into a ModelAsset and builds scene objects from it. LoadGlb has tinygltf parse
 * the container, then converts nodes, meshes with their materials, skins and clips in that order,
 * mirroring X on the way, with Reader supplying bounds-checked accessor data. Node names must be
 * unique among siblings before MakeClip runs, because channels address nodes by the paths PathOf
 * builds from them. Build creates an object for each node reached from the roots, adds skins once
 * the joints exist, and leaves a ModelInstance from which Clone can build again.
 */
#include "engine/model3d/ModelAsset.h"
#include "engine/model3d/SkinnedMesh.h"

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "engine/core/SceneObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/model3d/ClipPlayer.h"
#include "engine/physics/MeshCollider.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"

namespace engine {

// The source is also stored by itself, so a catcher need not cut it out of the message.
ModelImportException::ModelImportException(const std::string& source, const std::string& reason)
    : std::runtime_error("Cannot read model \"" + source + "\": " + reason), source_(source) {}

namespace {

// Accessors are read with every offset checked against its buffer: tinygltf leaves that to us.
constexpr uint64_t kMaxElements = 1u << 26;

// Gives typed copies of accessor data. A bad index, type or range ends in Fail, so callers can use
// the returned lists without checking for errors.
class Reader {
 public:
  // Both arguments are kept as references and must outlive the reader; in LoadGlb they do.
  Reader(const tinygltf::Model& m, const std::string& source) : m_(m), source_(source) {}

  [[noreturn]] void Fail(const std::string& why) const { throw ModelImportException(source_, why); }

  // Components as floats (normalised integers scaled to 0..1 or -1..1), count x width.
  std::vector<float> Floats(int index, int width, int& count) const {
    const auto& a = Accessor(index);
    int n = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    // The width is fixed by the caller, which then indexes the list as width * i + c; another
    // element type would break that layout.
    if (n != width) Fail("accessor " + std::to_string(index) + " has the wrong type");
    // The cast cannot overflow, since Accessor has already limited the count to kMaxElements.
    count = static_cast<int>(a.count);
    Check(a, index);  // before allocating: a header cannot ask for more than the file holds
    std::vector<float> out(static_cast<size_t>(a.count) * width, 0.0f);
    Visit(a, index, [&](size_t i, int c, const uint8_t* p) { out[i * width + c] = ToFloat(a, p); });
    return out;
  }

  // Returns indices relative to the primitive's own vertices; vertexCount is that primitive's
  // count, and MakeMesh adds the offset into the merged mesh later.
  std::vector<int> Indices(int index, int vertexCount) const {
    const auto& a = Accessor(index);
    if (a.type != TINYGLTF_TYPE_SCALAR) Fail("index accessor is not scalar");
    Check(a, index);
    std::vector<int> out(static_cast<size_t>(a.count));
    Visit(a, index, [&](size_t i, int, const uint8_t* p) {
      uint32_t v = 0;
      switch (a.componentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: v = *p; break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: { uint16_t s; std::memcpy(&s, p, 2); v = s; break; }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: std::memcpy(&v, p, 4); break;
        default: Fail("bad index type");
      }
      // Compared as unsigned, so a large 32-bit index is refused here instead of turning negative
      // in the cast to int.
      if (v >= static_cast<uint32_t>(vertexCount)) Fail("index outside the vertices");
      out[i] = static_cast<int>(v);
    });
    return out;
  }

 private:
  // Common entry for accessor lookups: it checks the index, refuses sparse data, which Visit would
  // not apply, and limits the count before anyone computes sizes from it.
  const tinygltf::Accessor& Accessor(int index) const {
    if (index < 0 || index >= static_cast<int>(m_.accessors.size())) Fail("missing accessor " + std::to_string(index));
    const auto& a = m_.accessors[static_cast<size_t>(index)];
    if (a.sparse.isSparse) Fail("sparse accessors are not supported");
    if (a.count > kMaxElements) Fail("accessor too large");
    return a;
  }

  // Values are copied out with memcpy because p need not be aligned for its type. Non-finite
  // floats become 0, which keeps NaN out of positions, weights and key times.
  static float ToFloat(const tinygltf::Accessor& a, const uint8_t* p) {
    switch (a.componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: { float f; std::memcpy(&f, p, 4); return std::isfinite(f) ? f : 0.0f; }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return a.normalized ? *p / 255.0f : *p;
      // Signed types have one more negative value than positive: -128 / 127 is about -1.008, so it
      // is clamped to -1.
      case TINYGLTF_COMPONENT_TYPE_BYTE: { int8_t v; std::memcpy(&v, p, 1); return a.normalized ? std::max(v / 127.0f, -1.0f) : v; }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: { uint16_t v; std::memcpy(&v, p, 2); return a.normalized ? v / 65535.0f : v; }
      case TINYGLTF_COMPONENT_TYPE_SHORT: { int16_t v; std::memcpy(&v, p, 2); return a.normalized ? std::max(v / 32767.0f, -1.0f) : v; }
      // A float holds whole numbers exactly only up to 16777216; larger ones are rounded.
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: { uint32_t v; std::memcpy(&v, p, 4); return static_cast<float>(v); }
      default: return 0.0f;
    }
  }

  // The bytes of an accessor, all inside its buffer view and buffer; nullptr for an accessor
  // without a view (all zeros).
  const uint8_t* Check(const tinygltf::Accessor& a, int index, uint64_t* strideOut = nullptr) const {
    // Checks from the outside in: element type, view index, buffer index, view inside buffer, then
    // elements inside view. Sums are done in 64 bits so that 32-bit arithmetic cannot wrap.
    int comps = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    int csize = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
    if (comps <= 0 || csize <= 0) Fail("accessor " + std::to_string(index) + " has a bad type");
    if (a.bufferView < 0) return nullptr;
    if (a.bufferView >= static_cast<int>(m_.bufferViews.size())) Fail("missing buffer view");
    const auto& v = m_.bufferViews[static_cast<size_t>(a.bufferView)];
    if (v.buffer < 0 || v.buffer >= static_cast<int>(m_.buffers.size())) Fail("missing buffer");
    const auto& data = m_.buffers[static_cast<size_t>(v.buffer)].data;
    uint64_t elem = static_cast<uint64_t>(comps) * csize;
    // A byteStride of 0 means tightly packed elements, so the stride is then the element size.
    uint64_t stride = v.byteStride ? v.byteStride : elem;
    if (stride < elem) Fail("buffer view stride too small");
    if (uint64_t(v.byteOffset) + v.byteLength > data.size()) Fail("buffer view outside its buffer");
    uint64_t start = uint64_t(v.byteOffset) + a.byteOffset;
    // An empty accessor skips this, as count - 1 would wrap around.
    if (a.count > 0) {
      // The last element needs only its own bytes, not a whole stride: three elements of 12 bytes
      // with stride 16 end at start + 2 * 16 + 12 = start + 44.
      uint64_t end = start + (uint64_t(a.count) - 1) * stride + elem;
      if (end > uint64_t(v.byteOffset) + v.byteLength) Fail("accessor " + std::to_string(index) + " outside its buffer");
    }
    if (strideOut) *strideOut = stride;
    return data.data() + start;
  }

  // Calls f(element, component, address) for every component in order. Without a buffer view f is
  // not called at all, so callers must fill their output with zeros beforehand.
  template <typename F>
  void Visit(const tinygltf::Accessor& a, int index, F f) const {
    uint64_t stride = 0;
    const uint8_t* base = Check(a, index, &stride);
    if (!base) return;
    int comps = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    int csize = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
    for (size_t i = 0; i < a.count; ++i) {
      // Steps by the stride, not the element size, so interleaved attributes are read from the
      // right place.
      const uint8_t* p = base + i * stride;
      for (int c = 0; c < comps; ++c) f(i, c, p + static_cast<size_t>(c) * csize);
    }
  }

  const tinygltf::Model& m_;
  const std::string& source_;
};

// Pictures inside the model go through our own decoders.
bool LoadImage(tinygltf::Image* image, const int, std::string* err, std::string*, int, int, const unsigned char* bytes,
               int size, void* user) {
  // user is the source name that LoadGlb registers with the callback, used here only to label
  // decoding errors.
  const std::string& source = *static_cast<const std::string*>(user);
  // Exceptions are turned into a message and false, the way a tinygltf callback reports failure.
  try {
    // A negative size would become huge as size_t, so it is raised to 0 first.
    ImageData img = ImageCodec::Decode(bytes, static_cast<size_t>(std::max(size, 0)), source + " (embedded picture)");
    image->width = img.width;
    image->height = img.height;
    // Four channels of 8 bits are what MakeTexture demands before it uses the pixels.
    image->component = 4;
    image->bits = 8;
    image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    image->image = std::move(img.pixels);
    return true;
  } catch (const std::exception& e) {
    if (err) *err += e.what();
    return false;
  }
}

// External files only from inside the model's folder.
struct FsScope {
  std::filesystem::path base;
};
// Accepts a path only if it is a regular file below the base folder. ReadWholeFile calls this
// again itself, so reading does not depend on tinygltf having asked first.
bool FileExists(const std::string& path, void* user) {
  auto* scope = static_cast<FsScope*>(user);
  // Without a base folder there is nothing to compare with, so external files are refused.
  if (scope->base.empty()) return false;
  std::error_code ec;
  // Both paths are resolved first, so that links and ".." are gone before the comparison.
  auto p = std::filesystem::weakly_canonical(path, ec);
  auto b = std::filesystem::weakly_canonical(scope->base, ec);
  auto rel = p.lexically_relative(b);
  // A relative path starting with ".." leaves the folder: from /models, /models/a.png is "a.png"
  // but /other/a.png is "../other/a.png". It is empty when the paths share no root.
  if (ec || rel.empty() || *rel.begin() == "..") return false;
  return std::filesystem::is_regular_file(p, ec);
}
// Returned as it stands, so no variables or home folder marks are expanded.
std::string ExpandFilePath(const std::string& path, void*) { return path; }
bool ReadWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
  if (!FileExists(path, user)) {
    if (err) *err += "external file \"" + path + "\" is missing or outside the model's folder";
    return false;
  }
  try {
    *out = ImageCodec::ReadFileBytes(path);
    return true;
  } catch (const std::exception& e) {
    if (err) *err += e.what();
    return false;
  }
}
bool WriteWholeFile(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err += "writing is not allowed";
  return false;
}

// Right-handed glTF to the left-handed scene: mirror X.
Vector3 MirrorV(float x, float y, float z) { return {-x, y, z}; }
// Mirroring X keeps a turn about X and reverses turns about Y and Z: 90 degrees about Y, (0,
// 0.707, 0, 0.707), becomes (0, -0.707, 0, 0.707).
Quaternion MirrorQ(float x, float y, float z, float w) { return Quaternion(x, -y, -z, w).normalized(); }

// Returns nullptr when the texture or its image index does not exist, which leaves the material
// without a picture. An image that exists but lacks usable pixels throws instead.
std::shared_ptr<Texture2D> MakeTexture(const tinygltf::Model& m, int textureIndex, const std::string& source) {
  if (textureIndex < 0 || textureIndex >= static_cast<int>(m.textures.size())) return nullptr;
  const auto& t = m.textures[static_cast<size_t>(textureIndex)];
  if (t.source < 0 || t.source >= static_cast<int>(m.images.size())) return nullptr;
  const auto& img = m.images[static_cast<size_t>(t.source)];
  // The size is computed in size_t, so width * height * 4 is not cut to int.
  if (img.width <= 0 || img.height <= 0 || img.component != 4 || img.bits != 8 ||
      img.image.size() != static_cast<size_t>(img.width) * img.height * 4)
    throw ModelImportException(source, "picture " + std::to_string(t.source) + " could not be decoded");
  ImageData data;
  data.width = img.width;
  data.height = img.height;
  data.pixels = img.image;
  auto tex = Texture2D::FromImage(data);
  tex->name = img.name.empty() ? "Texture" + std::to_string(textureIndex) : img.name;
  if (t.sampler >= 0 && t.sampler < static_cast<int>(m.samplers.size())) {
    const auto& s = m.samplers[static_cast<size_t>(t.sampler)];
    // Only the horizontal wrap mode is read, since the texture has a single setting for it. Values
    // other than clamp and mirror count as repeat.
    tex->wrapMode = s.wrapS == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE      ? TextureWrapMode::Clamp
                    : s.wrapS == TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT ? TextureWrapMode::Mirror
                                                                       : TextureWrapMode::Repeat;
    if (s.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST) tex->filterMode = FilterMode::Point;
    // Comes after the magnification test, so Trilinear wins when both conditions hold.
    if (s.minFilter == TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR) tex->filterMode = FilterMode::Trilinear;
  }
  return tex;
}

// Picks the shader from two questions, blending mode and lit or unlit, then copies colour, cutoff,
// culling and base picture. Metallic and roughness values are not carried over.
std::shared_ptr<Material> MakeMaterial(const tinygltf::Model& m, int index,
                                       std::map<int, std::shared_ptr<Texture2D>>& textures, const std::string& source) {
  // MakeMesh passes -1 for a primitive without a material. Each such call makes a new default
  // material rather than sharing one.
  if (index < 0 || index >= static_cast<int>(m.materials.size())) {
    auto def = std::make_shared<Material>("Standard");
    def->name = "Default";
    return def;
  }
  const auto& g = m.materials[static_cast<size_t>(index)];
  // Lit, so a model's faces read as a shape; a material marked unlit by its author stays flat.
  const bool unlit = g.extensions.count("KHR_materials_unlit") > 0;
  std::string shader = g.alphaMode == "BLEND"  ? (unlit ? "Unlit/Transparent" : "Morvel/Lit Transparent")
                       : g.alphaMode == "MASK" ? (unlit ? "Unlit/Transparent Cutout" : "Morvel/Lit Cutout")
                                               : (unlit ? "Unlit/Texture" : "Standard");
  auto mat = std::make_shared<Material>(shader);
  mat->name = g.name.empty() ? "Material" + std::to_string(index) : g.name;
  // Factors are doubles in the model, hence the casts. With a list of another length the material
  // keeps its own colour.
  const auto& f = g.pbrMetallicRoughness.baseColorFactor;
  if (f.size() == 4)
    mat->set_color(Color(static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]),
                         static_cast<float>(f[3])));
  if (g.alphaMode == "MASK") mat->SetFloat("_Cutoff", static_cast<float>(g.alphaCutoff));
  if (g.doubleSided) mat->SetInt("_Cull", static_cast<int>(CullMode::Off));
  int ti = g.pbrMetallicRoughness.baseColorTexture.index;
  if (ti >= 0) {
    auto it = textures.find(ti);
    // textures is shared by the whole load, so materials naming the same texture index share one
    // object. A nullptr result is stored as well and is not tried again.
    if (it == textures.end()) it = textures.emplace(ti, MakeTexture(m, ti, source)).first;
    mat->set_mainTexture(it->second);
  }
  return mat;
}

// Merges the primitives of one glTF mesh into a single vertex list with one submesh and one
// material per drawn primitive. All per-vertex lists must stay as long as pos, so a primitive
// lacking an attribute gets filler values in that list.
ModelAsset::MeshEntry MakeMesh(const tinygltf::Model& m, const tinygltf::Mesh& gm, const Reader& r,
                               std::vector<std::shared_ptr<Material>>& materials,
                               std::map<int, std::shared_ptr<Texture2D>>& textures, const std::string& source) {
  std::vector<Vector3> pos, nrm;
  std::vector<Vector2> uv;
  std::vector<Color> col;
  std::vector<std::vector<int>> subs;
  bool anyColour = false, allNormals = true, anySkin = false;
  ModelAsset::MeshEntry entry;
  for (const auto& prim : gm.primitives) {
    // tinygltf leaves the mode at -1 when it is unset, and glTF then means triangles.
    int mode = prim.mode < 0 ? TINYGLTF_MODE_TRIANGLES : prim.mode;
    if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP && mode != TINYGLTF_MODE_TRIANGLE_FAN)
      continue;  // points and lines are not drawn
    auto pit = prim.attributes.find("POSITION");
    // Skipping happens before anything is added, so submeshes and materials stay in step.
    if (pit == prim.attributes.end()) continue;
    int n = 0;
    auto p = r.Floats(pit->second, 3, n);
    // Position of this primitive's first vertex in the merged list; the indices are moved by it
    // below.
    int base = static_cast<int>(pos.size());
    // Limits the sum over all primitives, which keeps the merged indices within int.
    if (static_cast<uint64_t>(base) + n > kMaxElements) r.Fail("mesh too large");
    for (int i = 0; i < n; ++i) pos.push_back(MirrorV(p[3 * i], p[3 * i + 1], p[3 * i + 2]));
    auto attr = [&](const char* name) { auto it = prim.attributes.find(name); return it == prim.attributes.end() ? -1 : it->second; };
    int count = 0;
    if (int a = attr("NORMAL"); a >= 0) {
      auto v = r.Floats(a, 3, count);
      if (count != n) r.Fail("normal count differs from the vertex count");
      for (int i = 0; i < n; ++i) nrm.push_back(MirrorV(v[3 * i], v[3 * i + 1], v[3 * i + 2]));
    } else {
      // One primitive without normals makes the whole mesh recalculate them at the end. The filler
      // only keeps later normals at their own vertices.
      allNormals = false;
      nrm.resize(pos.size());
    }
    if (int a = attr("TEXCOORD_0"); a >= 0) {
      auto v = r.Floats(a, 2, count);
      if (count != n) r.Fail("UV count differs from the vertex count");
      // glTF counts V from the top of the picture and the engine's meshes get it from the bottom:
      // 0.25 becomes 0.75.
      for (int i = 0; i < n; ++i) uv.push_back({v[2 * i], 1.0f - v[2 * i + 1]});
    } else {
      uv.resize(pos.size());
    }
    col.resize(static_cast<size_t>(base), Color::white());
    if (int a = attr("COLOR_0"); a >= 0) {
      anyColour = true;
      // The width is needed before Floats can check the accessor, so at() guards the index here;
      // its exception becomes a ModelImportException in LoadGlb.
      int width = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(m.accessors.at(static_cast<size_t>(a)).type));
      if (width != 3 && width != 4) r.Fail("bad vertex colour type");
      auto v = r.Floats(a, width, count);
      if (count != n) r.Fail("colour count differs from the vertex count");
      for (int i = 0; i < n; ++i)
        col.push_back(Color(v[width * i], v[width * i + 1], v[width * i + 2], width == 4 ? v[width * i + 3] : 1.0f));
    } else {
      col.resize(pos.size(), Color::white());
    }
    // Joints and weights only make sense together; a primitive with just one of them is treated as
    // unskinned.
    if (int a = attr("JOINTS_0"), b = attr("WEIGHTS_0"); a >= 0 && b >= 0) {
      // Joint numbers are at most 16 bits wide in glTF, so they pass through float without loss.
      auto j = r.Floats(a, 4, count);
      if (count != n) r.Fail("joint count differs from the vertex count");
      auto w = r.Floats(b, 4, count);
      if (count != n) r.Fail("weight count differs from the vertex count");
      // Gives vertices of earlier unskinned primitives zero weights, so that this primitive's
      // entries start at base.
      entry.boneIndices.resize(static_cast<size_t>(base), {0, 0, 0, 0});
      entry.boneWeights.resize(static_cast<size_t>(base), {0, 0, 0, 0});
      for (int i = 0; i < n; ++i) {
        entry.boneIndices.push_back({static_cast<int>(j[4 * i]), static_cast<int>(j[4 * i + 1]),
                                     static_cast<int>(j[4 * i + 2]), static_cast<int>(j[4 * i + 3])});
        entry.boneWeights.push_back({w[4 * i], w[4 * i + 1], w[4 * i + 2], w[4 * i + 3]});
      }
      anySkin = true;
    } else if (anySkin || !entry.boneIndices.empty()) {
      // An unskinned primitive after a skinned one also needs slots, or later entries would belong
      // to the wrong vertices.
      entry.boneIndices.resize(pos.size(), {0, 0, 0, 0});
      entry.boneWeights.resize(pos.size(), {0, 0, 0, 0});
    }
    std::vector<int> idx;
    if (prim.indices >= 0) {
      idx = r.Indices(prim.indices, n);
    } else {
      // Without an index list the vertices are used in order, so the code below has only one case.
      idx.resize(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) idx[i] = i;
    }
    std::vector<int> tris;
    if (mode == TINYGLTF_MODE_TRIANGLES) {
      // Leftover indices are dropped: seven give two triangles. Writing i + 2 < size avoids
      // subtracting from an unsigned size, which would wrap for short lists.
      for (size_t i = 0; i + 2 < idx.size(); i += 3) tris.insert(tris.end(), {idx[i], idx[i + 1], idx[i + 2]});
    } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
      for (size_t i = 0; i + 2 < idx.size(); ++i)
        if (i % 2 == 0)
          tris.insert(tris.end(), {idx[i], idx[i + 1], idx[i + 2]});
        else
          tris.insert(tris.end(), {idx[i + 1], idx[i], idx[i + 2]});
    } else {
      // All fan triangles share the first index: 0, 1, 2, 3 gives (0, 1, 2) and (0, 2, 3).
      for (size_t i = 1; i + 1 < idx.size(); ++i) tris.insert(tris.end(), {idx[0], idx[i], idx[i + 1]});
    }
    // Mirroring turns counter-clockwise glTF front faces clockwise; reverse them back.
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
      std::swap(tris[i + 1], tris[i + 2]);
      // Moves the indices to the merged list: with 100 vertices already read, index 5 becomes 105.
      tris[i] += base;
      tris[i + 1] += base;
      tris[i + 2] += base;
    }
    subs.push_back(std::move(tris));
    int mi = prim.material;
    if (mi >= 0 && mi < static_cast<int>(m.materials.size())) {
      // Materials are made on first use and kept in their slot, so meshes naming the same one
      // share it and unused ones are never made.
      if (!materials[static_cast<size_t>(mi)]) materials[static_cast<size_t>(mi)] = MakeMaterial(m, mi, textures, source);
      entry.materials.push_back(materials[static_cast<size_t>(mi)]);
    } else {
      entry.materials.push_back(MakeMaterial(m, -1, textures, source));
    }
  }
  if (anySkin) {
    // Primitives read before the first skinned one got no slots: pad every list to the vertices.
    entry.boneIndices.resize(pos.size(), {0, 0, 0, 0});
    entry.boneWeights.resize(pos.size(), {0, 0, 0, 0});
  }
  auto mesh = std::make_shared<Mesh>();
  mesh->name = gm.name;
  mesh->set_vertices(std::move(pos));
  mesh->set_uv(std::move(uv));
  // The white filler is passed on only if at least one primitive brought colours of its own.
  if (anyColour) mesh->set_colors(std::move(col));
  // A mesh without any drawable primitive still gets one empty submesh.
  mesh->set_subMeshCount(std::max<int>(1, static_cast<int>(subs.size())));
  for (size_t s = 0; s < subs.size(); ++s) mesh->SetTriangles(std::move(subs[s]), static_cast<int>(s));
  if (allNormals)
    mesh->set_normals(std::move(nrm));
  else
    mesh->RecalculateNormals();
  entry.mesh = mesh;
  return entry;
}

// Converts one glTF animation into channels that name their target by path. asset.nodes must
// already have final names and parents.
std::shared_ptr<ModelClip> MakeClip(const tinygltf::Model& m, const tinygltf::Animation& anim, int index,
                                    const ModelAsset& asset, const Reader& r) {
  auto clip = std::make_shared<ModelClip>();
  clip->name = anim.name.empty() ? "Animation" + std::to_string(index) : anim.name;
  for (const auto& ch : anim.channels) {
    // A channel without a valid target node has nothing to move and is left out, while a missing
    // sampler fails the import.
    if (ch.target_node < 0 || ch.target_node >= static_cast<int>(asset.nodes.size())) continue;
    if (ch.sampler < 0 || ch.sampler >= static_cast<int>(anim.samplers.size())) r.Fail("missing animation sampler");
    const auto& s = anim.samplers[static_cast<size_t>(ch.sampler)];
    TrsChannel c;
    c.path = asset.PathOf(ch.target_node);
    int width = 0;
    if (ch.target_path == "translation") {
      c.property = TrsChannel::Property::Translation;
      width = 3;
    } else if (ch.target_path == "rotation") {
      c.property = TrsChannel::Property::Rotation;
      width = 4;
    } else if (ch.target_path == "scale") {
      c.property = TrsChannel::Property::Scale;
      width = 3;
    } else {
      continue;  // morph weights
    }
    c.interpolation = s.interpolation == "STEP"          ? TrsChannel::Interpolation::Step
                      : s.interpolation == "CUBICSPLINE" ? TrsChannel::Interpolation::CubicSpline
                                                         : TrsChannel::Interpolation::Linear;
    int nt = 0, nv = 0;
    c.times = r.Floats(s.input, 1, nt);
    // Equal neighbouring times are accepted; only a step backwards fails.
    for (size_t i = 1; i < c.times.size(); ++i)
      if (c.times[i] < c.times[i - 1]) r.Fail("animation key times are not ascending");
    auto v = r.Floats(s.output, width, nv);
    // A cubic spline stores an in-tangent, a value and an out-tangent for each key, so 5 keys need
    // 15 outputs.
    int perKey = c.interpolation == TrsChannel::Interpolation::CubicSpline ? 3 : 1;
    if (nv != nt * perKey) r.Fail("animation key count mismatch");
    for (int i = 0; i < nv; ++i) {
      const float* p = &v[static_cast<size_t>(i) * width];
      if (width == 3) {
        // Scale has no direction along X, so mirroring leaves it alone; only translations change
        // sign.
        Vector3 x = c.property == TrsChannel::Property::Scale ? Vector3(p[0], p[1], p[2]) : MirrorV(p[0], p[1], p[2]);
        c.values.push_back(Vector4(x.x, x.y, x.z, 0));
      } else {
        // Tangents are not unit quaternions: mirror them without normalising.
        c.values.push_back(Vector4(p[0], -p[1], -p[2], p[3]));
      }
    }
    // Channels without keys are dropped, so each one in the clip has at least one time.
    if (!c.times.empty()) clip->channels.push_back(std::move(c));
  }
  return clip;
}

}  // namespace

// Parses and converts a whole model, or throws ModelImportException; a partly filled asset is
// never returned. baseFolder is the only place external files may come from, and source serves for
// messages and the asset's name.
std::shared_ptr<ModelAsset> ModelAsset::LoadGlb(const std::vector<uint8_t>& bytes, const std::string& source,
                                                const std::filesystem::path& baseFolder) {
  // Keeps the size within the 32 bits it is cast to for tinygltf below.
  if (bytes.size() > 0xFFFFFFF0u) throw ModelImportException(source, "file too large");
  tinygltf::Model m;
  tinygltf::TinyGLTF loader;
  // The callbacks get a pointer to this object, so it has to live until loading is finished.
  FsScope scope{baseFolder};
  // The callback takes a plain void pointer, hence the cast; LoadImage reads the string as const.
  loader.SetImageLoader(&LoadImage, const_cast<std::string*>(&source));
  loader.SetFsCallbacks({&FileExists, &ExpandFilePath, &ReadWholeFile, &WriteWholeFile, &scope});
  std::string err, warn;
  bool ok = false;
  try {
    ok = loader.LoadBinaryFromMemory(&m, &err, &warn, bytes.data(), static_cast<unsigned>(bytes.size()),
                                     baseFolder.empty() ? std::string() : baseFolder.string());
  } catch (const std::exception& e) {
    throw ModelImportException(source, e.what());
  }
  if (!ok) throw ModelImportException(source, err.empty() ? "not a GLB file" : err);

  auto asset = std::make_shared<ModelAsset>();
  // Lets Instantiate obtain an owning pointer to this same asset later through lock().
  asset->self_ = asset;
  // "props/tree.glb" gives "tree", which also names the top object made by Build.
  asset->name = std::filesystem::path(source).stem().string();
  Reader r(m, source);
  try {
    // Nodes, with names made unique among siblings so paths find one node each.
    asset->nodes.resize(m.nodes.size());
    for (size_t i = 0; i < m.nodes.size(); ++i) {
      const auto& g = m.nodes[i];
      Node& n = asset->nodes[i];
      n.name = g.name.empty() ? "Node" + std::to_string(i) : g.name;
      // PathOf joins names with '/', so a slash inside a name would look like an extra level.
      std::replace(n.name.begin(), n.name.end(), '/', '_');
      // References that do not exist become -1, so bounds and Build need only test for >= 0.
      n.mesh = g.mesh >= 0 && g.mesh < static_cast<int>(m.meshes.size()) ? g.mesh : -1;
      n.skin = g.skin >= 0 && g.skin < static_cast<int>(m.skins.size()) ? g.skin : -1;
      // glTF gives a node either a matrix or separate parts. The matrix is mirrored as a whole and
      // then split; parts that are absent keep the node's defaults.
      if (g.matrix.size() == 16) {
        Matrix4x4 mat;
        for (int k = 0; k < 16; ++k) mat[k] = static_cast<float>(g.matrix[static_cast<size_t>(k)]);
        // Mirror: negate row 0 and column 0.
        for (int k = 0; k < 4; ++k) {
          // Element (0, 0) is negated twice and keeps its sign, as mirroring on both sides
          // requires. A translation of (2, 3, 4) becomes (-2, 3, 4).
          mat(0, k) = -mat(0, k);
          mat(k, 0) = -mat(k, 0);
        }
        n.position = Vector3(mat.m03, mat.m13, mat.m23);
        n.rotation = mat.rotation();
        n.scale = mat.lossyScale();
      } else {
        if (g.translation.size() == 3)
          n.position = MirrorV(static_cast<float>(g.translation[0]), static_cast<float>(g.translation[1]),
                               static_cast<float>(g.translation[2]));
        if (g.rotation.size() == 4)
          n.rotation = MirrorQ(static_cast<float>(g.rotation[0]), static_cast<float>(g.rotation[1]),
                               static_cast<float>(g.rotation[2]), static_cast<float>(g.rotation[3]));
        if (g.scale.size() == 3)
          n.scale = Vector3(static_cast<float>(g.scale[0]), static_cast<float>(g.scale[1]), static_cast<float>(g.scale[2]));
      }
    }
    for (size_t i = 0; i < m.nodes.size(); ++i)
      for (int c : m.nodes[i].children) {
        // A parent already set means a second parent or a repeated child. Refusing both gives each
        // node at most one way up, which the walk below relies on.
        if (c < 0 || c >= static_cast<int>(m.nodes.size()) || asset->nodes[static_cast<size_t>(c)].parent >= 0 ||
            c == static_cast<int>(i))
          r.Fail("node tree is not a tree");
        asset->nodes[static_cast<size_t>(c)].parent = static_cast<int>(i);
        asset->nodes[i].children.push_back(c);
      }
    // A cycle leaves nodes that never reach a root.
    for (size_t i = 0; i < asset->nodes.size(); ++i) {
      // A way up cannot hold more nodes than exist: with two nodes that are each other's parent,
      // the third step fails. PathOf can then climb without a check of its own.
      size_t steps = 0;
      for (int p = static_cast<int>(i); p >= 0; p = asset->nodes[static_cast<size_t>(p)].parent)
        if (++steps > asset->nodes.size()) r.Fail("node tree has a cycle");
    }
    // A missing or invalid default scene falls back to the first one.
    int sceneIndex = m.defaultScene >= 0 && m.defaultScene < static_cast<int>(m.scenes.size()) ? m.defaultScene : 0;
    if (!m.scenes.empty()) {
      // Listed nodes that have a parent are passed over, because their parent's tree already
      // brings them in.
      for (int n : m.scenes[static_cast<size_t>(sceneIndex)].nodes)
        if (n >= 0 && n < static_cast<int>(asset->nodes.size()) && asset->nodes[static_cast<size_t>(n)].parent < 0)
          asset->roots.push_back(n);
    } else {
      // With no scene at all, each node without a parent counts as a root.
      for (size_t i = 0; i < asset->nodes.size(); ++i)
        if (asset->nodes[i].parent < 0) asset->roots.push_back(static_cast<int>(i));
    }
    // Renames later siblings until the name is free: A, A, A_1 becomes A, A_1, A_1_1. Testing
    // against all names seen so far also catches clashes with names the renaming itself produced.
    auto dedupe = [&](std::vector<int>& siblings) {
      std::set<std::string> seen;
      for (int s : siblings) {
        std::string& nm = asset->nodes[static_cast<size_t>(s)].name;
        std::string base = nm;
        for (int k = 1; seen.count(nm); ++k) nm = base + "_" + std::to_string(k);
        seen.insert(nm);
      }
    };
    dedupe(asset->roots);
    for (auto& n : asset->nodes) dedupe(n.children);

    std::vector<std::shared_ptr<Material>> materials(m.materials.size());
    // Lives across all meshes, so a texture used by several materials is converted once.
    std::map<int, std::shared_ptr<Texture2D>> textures;
    for (const auto& gm : m.meshes) asset->meshes.push_back(MakeMesh(m, gm, r, materials, textures, source));
    for (const auto& gs : m.skins) {
      Skin skin;
      // The order of joints matters: vertex joint numbers and the bind matrices both index this
      // list.
      for (int j : gs.joints) {
        if (j < 0 || j >= static_cast<int>(m.nodes.size())) r.Fail("skin joint is not a node");
        skin.joints.push_back(j);
      }
      if (gs.inverseBindMatrices >= 0) {
        int count = 0;
        auto f = r.Floats(gs.inverseBindMatrices, 16, count);
        if (count != static_cast<int>(skin.joints.size())) r.Fail("inverse bind matrix count differs from the joints");
        for (int j = 0; j < count; ++j) {
          Matrix4x4 mat;
          for (int k = 0; k < 16; ++k) mat[k] = f[static_cast<size_t>(16 * j + k)];
          // Mirror: negate row 0 and column 0.
          for (int k = 0; k < 4; ++k) {
            // The same mirroring as for node matrices, so that bind poses agree with the mirrored
            // vertices and joints.
            mat(0, k) = -mat(0, k);
            mat(k, 0) = -mat(k, 0);
          }
          skin.inverseBindMatrices.push_back(mat);
        }
      } else {
        // glTF takes identity matrices when none are given; the list still has to match the joints
        // one for one.
        skin.inverseBindMatrices.assign(skin.joints.size(), Matrix4x4::identity());
      }
      asset->skins.push_back(std::move(skin));
    }
    std::set<std::string> clipNames;
    for (size_t a = 0; a < m.animations.size(); ++a) {
      // Runs after dedupe, so the paths stored in the channels are the final ones.
      auto clip = MakeClip(m, m.animations[a], static_cast<int>(a), *asset, r);
      // The clip player finds clips by name: keep names unique.
      std::string base = clip->name;
      for (int k = 1; clipNames.count(clip->name); ++k) clip->name = base + "_" + std::to_string(k);
      clipNames.insert(clip->name);
      asset->clips.push_back(std::move(clip));
    }
  } catch (const ModelImportException&) {
    // Passed on unchanged; the handler below would wrap the message a second time.
    throw;
  } catch (const std::exception& e) {
    throw ModelImportException(source, e.what());
  }
  return asset;
}

// Reports read failures as ModelImportException too, and allows external files from the model's
// own folder.
std::shared_ptr<ModelAsset> ModelAsset::LoadGlbFile(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  try {
    bytes = ImageCodec::ReadFileBytes(path);
  } catch (const std::exception&) {
    throw ModelImportException(path.string(), "cannot read the file");
  }
  return LoadGlb(bytes, path.string(), path.parent_path());
}

// Climbs from the node to its root, putting each name in front: "Hips/Spine/Head". The asset's own
// name is not included, so paths start below the object that carries the ClipPlayer. A negative
// index gives an empty string.
std::string ModelAsset::PathOf(int node) const {
  std::string path;
  for (int n = node; n >= 0; n = nodes[static_cast<size_t>(n)].parent)
    path = path.empty() ? nodes[static_cast<size_t>(n)].name : nodes[static_cast<size_t>(n)].name + "/" + path;
  return path;
}

// Box around the meshes in the model's own space, in the node pose from the file; skinning and
// clips are not counted. Without any vertices the default Bounds comes back.
Bounds ModelAsset::bounds() const {
  Bounds b;
  bool any = false;
  // A std::function because the lambda calls itself for the children, handing down the combined
  // matrix.
  std::function<void(int, const Matrix4x4&)> walk = [&](int i, const Matrix4x4& parent) {
    const Node& n = nodes[static_cast<size_t>(i)];
    Matrix4x4 world = parent * Matrix4x4::TRS(n.position, n.rotation, n.scale);
    if (n.mesh >= 0 && meshes[static_cast<size_t>(n.mesh)].mesh->vertexCount() > 0) {
      Bounds mb = Bounds::Transform(meshes[static_cast<size_t>(n.mesh)].mesh->bounds(), world);
      // The first box replaces b instead of growing it, or the default box at its own place would
      // be included.
      if (any)
        b.Encapsulate(mb);
      else
        b = mb;
      any = true;
    }
    for (int c : n.children) walk(c, world);
  };
  for (int r : roots) walk(r, Matrix4x4::identity());
  return b;
}

// Creates the object tree in two passes, nodes first and skins second, then adds the player and
// the ModelInstance. Meshes and materials are handed over as shared pointers from the asset.
SceneObject* ModelAsset::Build(Transform* parent, const ModelImportOptions& options,
                               const std::shared_ptr<const ModelAsset>& self) const {
  SceneObject* root = SceneObject::Create(name, parent);
  if (parent) {
    // Under a parent the model starts at the parent's own place, unrotated and unscaled.
    root->transform().set_localPosition(Vector3::zero());
    root->transform().set_localRotation(Quaternion::identity());
    root->transform().set_localScale(Vector3::one());
  }
  // Maps node index to the created transform for the skins. Nodes that no root reaches stay
  // nullptr.
  std::vector<Transform*> made(nodes.size(), nullptr);
  std::vector<int> skinned;
  std::function<void(int, Transform*)> make = [&](int i, Transform* under) {
    const Node& n = nodes[static_cast<size_t>(i)];
    SceneObject* o = SceneObject::Create(n.name, under);
    made[static_cast<size_t>(i)] = &o->transform();
    // Only remembered here, since a joint may come later in the tree than the mesh it moves.
    if (n.mesh >= 0 && n.skin >= 0 && !meshes[static_cast<size_t>(n.mesh)].boneIndices.empty()) skinned.push_back(i);
    o->transform().set_localPosition(n.position);
    o->transform().set_localRotation(n.rotation);
    o->transform().set_localScale(n.scale);
    if (n.mesh >= 0) {
      const MeshEntry& e = meshes[static_cast<size_t>(n.mesh)];
      o->AddComponent<MeshFilter>()->set_sharedMesh(e.mesh);
      o->AddComponent<MeshRenderer>()->set_sharedMaterials(e.materials);
      if (options.addMeshColliders) {
        auto* c = o->AddComponent<MeshCollider>();
        c->set_sharedMesh(e.mesh);
        c->convex = options.convexColliders;
      }
    }
    for (int c : n.children) make(c, &o->transform());
  };
  for (int r : roots) make(r, &root->transform());
  // Skins once every joint exists.
  for (int i : skinned) {
    const Node& n = nodes[static_cast<size_t>(i)];
    const MeshEntry& e = meshes[static_cast<size_t>(n.mesh)];
    const Skin& skin = skins[static_cast<size_t>(n.skin)];
    auto* s = made[static_cast<size_t>(i)]->sceneObject()->AddComponent<SkinnedMesh>();
    s->sharedMesh = e.mesh;
    s->boneIndices = e.boneIndices;
    s->boneWeights = e.boneWeights;
    s->bindposes = skin.inverseBindMatrices;
    // Bones follow the order of skin.joints, so they line up with bindposes and the vertex joint
    // numbers.
    for (int j : skin.joints) s->bones.push_back(made[static_cast<size_t>(j)]);
    // Comes last because the pose depends on the mesh, weights, bind poses and bones set above.
    s->UpdatePose();
  }
  if (!clips.empty()) {
    auto* player = root->AddComponent<ClipPlayer>();
    player->playAutomatically = options.playAutomatically;
    // The first clip added becomes the default one, so a model starts with its first animation
    // when playAutomatically is set.
    for (auto& c : clips) player->AddClip(c, c->name);
  }
  auto* inst = root->AddComponent<ModelInstance>();
  // Holding the asset here keeps it alive as long as the instance and gives Clone its source.
  inst->asset = self;
  inst->options = options;
  return root;
}

SceneObject* ModelAsset::Instantiate(Transform* parent, const ModelImportOptions& options) const {
  // Build needs an owning pointer to store in the instance. An asset that no shared_ptr holds
  // cannot give one, hence the exception.
  auto self = self_.lock();
  if (!self) throw std::logic_error("ModelAsset::Instantiate: the asset must be held by a shared_ptr");
  return Build(parent, options, self);
}

// Builds afresh from the asset with the same options; changes made to this instance's objects are
// not copied. Without an asset the result is nullptr.
SceneObject* ModelInstance::Clone(Transform* parent) const {
  return asset ? asset->Build(parent, options, asset) : nullptr;
}

}  // namespace engine
