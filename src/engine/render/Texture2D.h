#pragma once
// A picture for the GPU, with the CPU copy it is uploaded from.
//
// Formats:
//   RGBA32  Color32 pixels.
//   Alpha8  one byte per pixel, sampled as white with that alpha (glyph atlases).
//   R8      one byte per pixel, sampled as (r, 0, 0, 1).
//   YUV420  three byte planes (Y full size, U and V half size rounded up) handed over by SetPlanes
//           (a video frame); the backend converts to RGB while sampling, never on the CPU.
// RGBA32, Alpha8 and R8 pixels are stored bottom row first (row 0 is v = 0, the way UVs and GL
// count), so GetPixel(0, 0) is the lower-left corner; decoded files (top row first) are flipped on
// load. YUV420 planes come top row first, as decoders write them; backends flip them.
//
// Uploads: backends create the GPU texture when storageVersion() changes (size, format, mip chain)
// and otherwise copy only the rectangle edited since the last upload (dirtyRect()), regenerating
// mipmaps only when Apply asked for it. After an upload the CPU copy is released unless the texture
// is marked readable (MarkReadable): reading pixels of a released texture throws std::logic_error.
// A GL renderer that closes reads released pixels back from the GPU (ReturnPixels), so a texture
// that outlives it (a cached resource) can be drawn by the next one.
// Main thread only.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/image/Image.h"
#include "engine/math/Color.h"

namespace engine {

enum class FilterMode { Point, Bilinear, Trilinear };
enum class TextureWrapMode { Repeat, Clamp, Mirror };
enum class TextureFormat { RGBA32, Alpha8, R8, YUV420 };

// A pixel rectangle; (x, y) is the lower-left corner in the texture's row order.
struct TextureRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const TextureRect&) const = default;
};

// The planes of one YUV 4:2:0 frame; owner keeps the bytes alive until the texture lets go.
enum class YuvColorSpace { BT601, BT709 };
struct TexturePlanes {
  std::shared_ptr<const void> owner;
  std::array<const uint8_t*, 3> data{};
  std::array<int, 3> stride{};  // bytes per row, at least the plane's width
  YuvColorSpace colorSpace = YuvColorSpace::BT709;
  bool fullRange = false;  // false: Y in 16..235, U and V in 16..240
};

class Texture2D {
 public:
  // A blank (transparent black, or zero bytes) texture.
  Texture2D(int width, int height, bool mipChain = true);
  Texture2D(int width, int height, TextureFormat format, bool mipChain);
  Texture2D(const Texture2D&) = delete;
  Texture2D& operator=(const Texture2D&) = delete;

  static std::shared_ptr<Texture2D> FromImage(const ImageData& image, bool mipChain = true);
  // Takes the image's pixels: one pass into the texture's rows, no cleared storage first, and the
  // image's buffer freed (a 4096 x 2048 sky is 32 MB).
  static std::shared_ptr<Texture2D> FromImage(ImageData&& image, bool mipChain = true);
  // Takes pixels already in the texture's row order (bottom row first), as a pool thread prepares
  // them: the main thread neither copies nor touches them. Throws std::invalid_argument when the
  // count is not width * height.
  static std::shared_ptr<Texture2D> FromPixels(int width, int height, std::vector<Color32>&& pixels,
                                               bool mipChain = true);
  // A picture file's bytes (JPEG, PNG, GIF). A JPEG is decoded straight into the texture's rows,
  // bottom row first: no second buffer and no copy of a 32 MB sky. Throws ImageDecodeException.
  static std::shared_ptr<Texture2D> FromEncoded(const std::vector<uint8_t>& bytes, const std::string& sourceName,
                                                bool mipChain = true);
  // Throws ImageDecodeException naming the file.
  static std::shared_ptr<Texture2D> FromFile(const std::filesystem::path& path, bool mipChain = true);

  std::string name;
  FilterMode filterMode = FilterMode::Bilinear;
  TextureWrapMode wrapMode = TextureWrapMode::Repeat;
  // Largest side a backend may upload; bigger RGBA textures are resampled on upload (0: backend
  // limit).
  int maxUploadSize = 0;

  uint64_t id() const { return id_; }
  uint64_t version() const { return version_; }
  uint64_t storageVersion() const { return storageVersion_; }
  int width() const { return width_; }
  int height() const { return height_; }
  TextureFormat format() const { return format_; }
  bool mipmaps() const { return mipChain_; }
  // Keep the CPU copy after uploads (for code that reads pixels back).
  void MarkReadable(bool keep = true) { keepPixels_ = keep; }
  bool markedReadable() const { return keepPixels_; }
  // False once an upload released the CPU copy.
  bool isReadable() const { return readable_; }

  // Replaces size and content with the decoded bytes (JPEG, PNG, first GIF frame); the format
  // becomes RGBA32. Throws ImageDecodeException naming sourceName; the texture is unchanged then.
  void LoadImage(const std::vector<uint8_t>& bytes, const std::string& sourceName);
  // The same, answering false instead of throwing (the texture is unchanged).
  bool TryLoadImage(const std::vector<uint8_t>& bytes);
  void SetImage(const ImageData& image);  // top row first, like files; format becomes RGBA32
  ImageData ToImage() const;              // top row first

  Color GetPixel(int x, int y) const;  // clamped to the edges
  // Bilinear sample at (u, v) in 0..1, clamped.
  Color GetPixelBilinear(float u, float v) const;
  void SetPixel(int x, int y, const Color& c);
  // RGBA32 only.
  const std::vector<Color32>& GetPixels32() const;
  // Throws std::invalid_argument when the count is not width * height (RGBA32 only).
  void SetPixels32(std::vector<Color32> pixels);
  // Alpha8 and R8: the bytes, bottom row first.
  const std::vector<uint8_t>& GetPixelData() const;
  // Alpha8 and R8: copies a block of rows (bottom row first, srcStride bytes apart) to (x, y).
  // Throws std::invalid_argument for a block outside the texture.
  void SetPixelData(int x, int y, int width, int height, const uint8_t* src, int srcStride);
  // YUV420: the next frame's planes (sizes from width() and height()).
  void SetPlanes(TexturePlanes planes);
  // YUV420: the planes held on the CPU side (dropped after upload unless the texture is readable).
  const TexturePlanes& planes() const { return planes_; }

  // Publishes edits to the backends; updateMipmaps regenerates the mip chain on upload.
  void Apply(bool updateMipmaps = true);
  // New size (and format), content cleared.
  void Reinitialize(int width, int height);
  void Reinitialize(int width, int height, TextureFormat format);
  // New size, content resampled (RGBA32).
  void Resample(int width, int height);

  // Backends: what changed since the last upload (the whole texture after a storage change) and
  // whether mipmaps must be made again.
  TextureRect dirtyRect() const { return dirty_; }
  bool mipmapsRequested() const { return mipsRequested_; }
  const std::vector<Color32>& PixelsForUpload() const { return pixels_; }
  const std::vector<uint8_t>& BytesForUpload() const { return bytes_; }
  // Clears the dirty rectangle; releases the CPU copy unless marked readable.
  void UploadDone();
  // A backend going away hands the released pixels back (read from the GPU), so the next backend
  // can upload them again: RGBA32 width * height * 4 bytes, Alpha8 and R8 width * height.
  void ReturnPixels(std::vector<uint8_t> bytes);

 private:
  void RequireReadable() const;
  void MarkDirty(const TextureRect& r);
  void MarkAllDirty() { dirty_ = {0, 0, width_, height_}; }
  void NewStorage(int w, int h, TextureFormat f);

  uint64_t id_;
  uint64_t version_ = 1;
  uint64_t storageVersion_ = 1;
  int width_ = 0, height_ = 0;
  TextureFormat format_ = TextureFormat::RGBA32;
  bool mipChain_ = true;
  bool keepPixels_ = false;
  bool readable_ = true;
  bool mipsRequested_ = true;
  TextureRect dirty_;
  std::vector<Color32> pixels_;  // RGBA32
  std::vector<uint8_t> bytes_;   // Alpha8, R8
  TexturePlanes planes_;         // YUV420
};

}  // namespace engine
