/*
 * Keeps GL copies of textures in step with their CPU side and binds them for drawing. Bind asks
 * Upload for the texture's slot, and Upload compares version numbers to choose between doing
 * nothing, sending a part, or making the storage again. A slot holds its texture weakly, so the
 * cache doesn't keep textures alive, and Sweep drops the slots whose texture has gone. The
 * destructor reads pixels back from the GPU before it frees the slots.
 */
#include "engine/render/gl/GlTextures.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/Log.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Texture2D.h"

namespace engine {

struct GlTextures::Slot {
  std::weak_ptr<Texture2D> texture;
  // The texture's version and storageVersion at the last upload; a difference in the second means
  // the GL storage must be made again.
  uint64_t version = 0, storage = 0;
  GLuint ids[3] = {0, 0, 0};
  int planes = 1;
  bool resampled = false;  // uploaded smaller than the texture: updates send everything again
  YuvColorSpace colorSpace = YuvColorSpace::BT709;
  bool fullRange = false;
  // Uses planes as the count of names, so planes must be set before the names are generated and
  // not change afterwards. Needs the GL context current.
  ~Slot() { glDeleteTextures(planes, ids); }
};

namespace {

// Applies to the texture bound at the time of the call. Without mips a mipmap filter must not be
// chosen: GL treats a texture lacking its mip levels as incomplete and doesn't sample its image.
// Magnification has no mipmap modes, so Trilinear and Bilinear share GL_LINEAR there.
void SetSampling(const Texture2D& tex, bool mips) {
  GLint minF = GL_LINEAR, magF = GL_LINEAR;
  switch (tex.filterMode) {
    case FilterMode::Point:
      minF = mips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
      magF = GL_NEAREST;
      break;
    case FilterMode::Bilinear:
      minF = mips ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
      break;
    case FilterMode::Trilinear:
      minF = mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
      break;
  }
  GLint wrap = tex.wrapMode == TextureWrapMode::Clamp    ? GL_CLAMP_TO_EDGE
               : tex.wrapMode == TextureWrapMode::Mirror ? GL_MIRRORED_REPEAT
                                                         : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minF);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magF);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// Column-major RGB-from-YUV matrices with the range scaling folded in.
void YuvMatrix(YuvColorSpace cs, bool full, float m[9], float off[3]) {
  // Any colour space other than BT709 takes the second set of coefficients.
  float kr = cs == YuvColorSpace::BT709 ? 1.5748f : 1.402f;
  float kgb = cs == YuvColorSpace::BT709 ? -0.187324f : -0.344136f;
  float kgr = cs == YuvColorSpace::BT709 ? -0.468124f : -0.714136f;
  float kb = cs == YuvColorSpace::BT709 ? 1.8556f : 1.772f;
  // Limited range stretches luma 16..235 to 0..1: after the offset is taken off, a byte of 235
  // gives (235 - 16) / 255 * 255 / 219 = 1. Chroma spans 224 steps instead of 219 and is centred
  // on 128 in both ranges.
  float sy = full ? 1.0f : 255.0f / 219.0f, sc = full ? 1.0f : 255.0f / 224.0f;
  // columns: Y, U, V
  const float r[9] = {sy, sy, sy, 0, kgb * sc, kb * sc, kr * sc, kgr * sc, 0};
  std::memcpy(m, r, sizeof r);
  off[0] = full ? 0.0f : 16.0f / 255.0f;
  off[1] = off[2] = 128.0f / 255.0f;
}

}  // namespace

GlTextures::GlTextures(unsigned program, int maxTextureSize) : maxTextureSize_(maxTextureSize) {
  uYuv_ = glGetUniformLocation(program, "uYuv");
  uYuvMatrix_ = glGetUniformLocation(program, "uYuvMatrix");
  uYuvOffset_ = glGetUniformLocation(program, "uYuvOffset");
  uTexU_ = glGetUniformLocation(program, "uTexU");
  uTexV_ = glGetUniformLocation(program, "uTexV");
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  const uint8_t white[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

GlTextures::~GlTextures() {
  // Textures that outlive this renderer get their released pixels back from the GPU, so that a
  // renderer made later (a new window, the next test) can still draw them.
  for (auto& [id, slot] : slots_) {
    auto tex = slot->texture.lock();
    // Readable textures are passed over, as are YUV ones. A resampled slot holds fewer pixels than
    // width x height, so it cannot fill the texture's buffer.
    if (!tex || tex->isReadable() || slot->planes != 1 || slot->resampled) continue;
    bool single = tex->format() != TextureFormat::RGBA32;
    std::vector<uint8_t> bytes(static_cast<size_t>(tex->width()) * tex->height() * (single ? 1 : 4));
    glBindTexture(GL_TEXTURE_2D, slot->ids[0]);
    // Rows are packed without padding. With GL's default alignment of 4, a one-byte format of
    // width 5 would write 8 bytes per row and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, single ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    tex->ReturnPixels(std::move(bytes));
  }
  slots_.clear();
  glDeleteTextures(1, &white_);
}

// Returns null for a missing or zero-sized texture, which Bind draws as white. The texture is
// bound on whichever unit is active, so the caller has to set its bindings after this call.
GlTextures::Slot* GlTextures::Upload(const std::shared_ptr<Texture2D>& tex) {
  if (!tex || tex->width() == 0 || tex->height() == 0) return nullptr;
  auto& slot = slots_[tex->id()];
  if (slot && slot->version == tex->version()) return slot.get();
  const TextureFormat fmt = tex->format();
  const bool yuv = fmt == TextureFormat::YUV420;
  const int w = tex->width(), h = tex->height();
  bool storage = !slot || slot->storage != tex->storageVersion();
  // A slot is replaced when the number of planes changes; otherwise its GL names are kept and only
  // their storage is made again.
  if (!slot || (storage && slot->planes != (yuv ? 3 : 1))) {
    slot.reset();
    slot = std::make_unique<Slot>();
    slot->planes = yuv ? 3 : 1;
    glGenTextures(slot->planes, slot->ids);
  }
  slot->texture = tex;
  slot->version = tex->version();
  slot->storage = tex->storageVersion();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  TextureRect dirty = tex->dirtyRect();
  bool hasData = yuv ? tex->planes().data[0] != nullptr
                     : (fmt == TextureFormat::RGBA32 ? !tex->PixelsForUpload().empty() : !tex->BytesForUpload().empty());
  if (storage && !hasData && !dirty.empty())
    Log::Warning("Texture \"{}\": pixels released before this renderer uploaded them", tex->name);

  if (yuv) {
    const TexturePlanes& p = tex->planes();
    // Chroma planes are half size, rounded up so that odd sizes keep their last column and row: 5
    // x 3 luma has 3 x 2 chroma.
    int cw = (w + 1) / 2, ch = (h + 1) / 2;
    for (int i = 0; i < 3; ++i) {
      int pw = i == 0 ? w : cw, ph = i == 0 ? h : ch;
      glBindTexture(GL_TEXTURE_2D, slot->ids[i]);
      if (storage) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, pw, ph, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        SetSampling(*tex, false);
        ++fullUploads_;
      }
      // The dirty rectangle plays no part here: each plane that has data is sent whole. One byte
      // is one pixel, so the stride in bytes serves as the row length.
      if (p.data[i]) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, p.stride[i]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pw, ph, GL_RED, GL_UNSIGNED_BYTE, p.data[i]);
        ++partialUploads_;
      }
    }
    // Unpack state belongs to the context, so a stride left here would skew the next upload.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    slot->colorSpace = p.colorSpace;
    slot->fullRange = p.fullRange;
    tex->UploadDone();
    return slot.get();
  }

  glBindTexture(GL_TEXTURE_2D, slot->ids[0]);
  const bool single = fmt != TextureFormat::RGBA32;
  const GLenum internal = single ? GL_R8 : GL_RGBA8, layout = single ? GL_RED : GL_RGBA;
  int limit = maxTextureSize_;
  // A texture's own limit can lower the GPU's limit but not raise it.
  if (tex->maxUploadSize > 0) limit = std::min(limit, tex->maxUploadSize);
  bool tooBig = !single && (w > limit || h > limit);
  // A resampled texture takes this path on each new version, because its dirty rectangle is in
  // full-size coordinates that do not match the smaller GL image.
  if (storage || tooBig || slot->resampled) {
    slot->resampled = false;
    const void* data = nullptr;
    // Declared outside the block below because data points into it until glTexImage2D has copied
    // the pixels.
    ImageData small;
    int uw = w, uh = h;
    if (hasData) data = single ? static_cast<const void*>(tex->BytesForUpload().data())
                               : static_cast<const void*>(tex->PixelsForUpload().data());
    if (tooBig && hasData) {
      // Too large for this GPU: resample, keeping the aspect ratio.
      float s = static_cast<float>(limit) / std::max(w, h);
      // With a limit of 4096, an 8192 x 2048 image gets s = 0.5 and becomes 4096 x 1024. The lower
      // bound of 1 keeps a very thin image from rounding down to nothing.
      uw = std::max(1, static_cast<int>(w * s));
      uh = std::max(1, static_cast<int>(h * s));
      ImageData src(w, h);
      std::memcpy(src.pixels.data(), tex->PixelsForUpload().data(), src.pixels.size());
      small = ImageCodec::Resize(src, uw, uh);
      data = small.pixels.data();
      slot->resampled = true;
    }
    // With neither new storage nor pixels the call is skipped, since a null pointer would discard
    // the image already there.
    if (storage || slot->resampled || data)
      glTexImage2D(GL_TEXTURE_2D, 0, internal, uw, uh, 0, layout, GL_UNSIGNED_BYTE, data);
    // Both swizzles are set explicitly: a GL name can be reused when the format changes from
    // Alpha8 to another single-plane one, and would otherwise keep the old swizzle.
    const GLint alpha[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED}, plain[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, fmt == TextureFormat::Alpha8 ? alpha : plain);
    ++fullUploads_;
    if (tex->mipmaps()) glGenerateMipmap(GL_TEXTURE_2D);
  } else if (!dirty.empty() && hasData) {
    // The base pointer is the start of the whole image, and these settings select the rectangle in
    // it. For a width of 256 and a rectangle at (10, 20), reading begins at pixel 20 * 256 + 10 =
    // 5130.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, dirty.x);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, dirty.y);
    const void* base = single ? static_cast<const void*>(tex->BytesForUpload().data())
                              : static_cast<const void*>(tex->PixelsForUpload().data());
    glTexSubImage2D(GL_TEXTURE_2D, 0, dirty.x, dirty.y, dirty.width, dirty.height, layout, GL_UNSIGNED_BYTE, base);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    ++partialUploads_;
    // A partial update leaves the smaller levels as they were unless the texture asked for new
    // ones.
    if (tex->mipmaps() && tex->mipmapsRequested()) glGenerateMipmap(GL_TEXTURE_2D);
  }
  // Filter and wrap modes reach GL only here, so a change to them takes effect with the next
  // version of the texture.
  SetSampling(*tex, tex->mipmaps());
  tex->UploadDone();
  return slot.get();
}

void GlTextures::Bind(const std::shared_ptr<Texture2D>& tex) {
  Slot* s = Upload(tex);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s ? s->ids[0] : white_);
  bool yuv = s && s->planes == 3;
  // Set on every call, so a plain texture drawn after a YUV one turns the conversion off again.
  glUniform1i(uYuv_, yuv ? 1 : 0);
  if (yuv) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, s->ids[1]);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, s->ids[2]);
    // Unit 0 is made active again so that the binds in a later Upload leave the chroma units
    // alone.
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(uTexU_, 1);
    glUniform1i(uTexV_, 2);
    float m[9], off[3];
    YuvMatrix(s->colorSpace, s->fullRange, m, off);
    glUniformMatrix3fv(uYuvMatrix_, 1, GL_FALSE, m);
    glUniform3f(uYuvOffset_, off[0], off[1], off[2]);
  }
}

void GlTextures::Sweep() {
  // Erasing a slot deletes its GL textures, and erase returns the next valid iterator, so the loop
  // advances by only one of the two branches.
  for (auto it = slots_.begin(); it != slots_.end();)
    it = it->second->texture.expired() ? slots_.erase(it) : std::next(it);
}

}  // namespace engine
