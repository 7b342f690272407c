#pragma once
// The GL side of Texture2D: one GL texture per texture (three R8 ones for YUV420), created when
// the texture's storage changes and otherwise updated with glTexSubImage2D over the dirty
// rectangle only. Alpha8 textures are R8 swizzled to (1, 1, 1, r). YUV textures are bound to
// units 0, 1, 2 and the program converts them (uniforms uYuv, uYuvMatrix, uYuvOffset, uTexU,
// uTexV). GL objects of textures that no longer exist are freed by Sweep; at destruction the
// textures still alive get their released pixels back (Texture2D::ReturnPixels).
// Main thread only, with the renderer's context current.
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace engine {

class Texture2D;

class GlTextures {
 public:
  // program: the linked program whose YUV uniforms Bind sets.
  GlTextures(unsigned program, int maxTextureSize);
  ~GlTextures();
  GlTextures(const GlTextures&) = delete;
  GlTextures& operator=(const GlTextures&) = delete;

  // Uploads what changed and binds the texture (white for none) to unit 0, the chroma planes
  // to units 1 and 2. The program must be in use.
  void Bind(const std::shared_ptr<Texture2D>& texture);
  void Sweep();
  size_t count() const { return slots_.size(); }
  // Uploads done so far, full (storage made) and partial (sub-image).
  uint64_t fullUploads() const { return fullUploads_; }
  uint64_t partialUploads() const { return partialUploads_; }

 private:
  struct Slot;
  Slot* Upload(const std::shared_ptr<Texture2D>& texture);

  int maxTextureSize_;
  unsigned white_ = 0;
  int uYuv_ = -1, uYuvMatrix_ = -1, uYuvOffset_ = -1, uTexU_ = -1, uTexV_ = -1;
  std::unordered_map<uint64_t, std::unique_ptr<Slot>> slots_;
  uint64_t fullUploads_ = 0, partialUploads_ = 0;
};

}  // namespace engine
