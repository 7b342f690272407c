#pragma once
// A picture on the CPU side; backends upload it again whenever version() changes.
// Pixels are RGBA bytes stored bottom row first (row 0 is v = 0, the way UVs and GL count), so
// GetPixel(0, 0) is the lower-left corner. Decoded files (top row first) are flipped on load.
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

class Texture2D {
 public:
  // A blank (transparent black) texture.
  Texture2D(int width, int height, bool mipChain = true);
  Texture2D(const Texture2D&) = delete;
  Texture2D& operator=(const Texture2D&) = delete;

  static std::shared_ptr<Texture2D> FromImage(const ImageData& image, bool mipChain = true);
  // Throws ImageDecodeException naming the file.
  static std::shared_ptr<Texture2D> FromFile(const std::filesystem::path& path, bool mipChain = true);

  std::string name;
  FilterMode filterMode = FilterMode::Bilinear;
  TextureWrapMode wrapMode = TextureWrapMode::Repeat;
  // Largest side a backend may upload; bigger textures are resampled on upload (0: backend limit).
  int maxUploadSize = 0;

  uint64_t id() const { return id_; }
  uint64_t version() const { return version_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool mipmaps() const { return mipChain_; }
  // False once Apply(true) released the pixels after upload.
  bool isReadable() const { return readable_; }

  // Replaces size and content with the decoded bytes (JPEG, PNG, first GIF frame). Throws
  // ImageDecodeException naming sourceName; the texture is unchanged then.
  void LoadImage(const std::vector<uint8_t>& bytes, const std::string& sourceName);
  // The same, answering false instead of throwing (the texture is unchanged).
  bool TryLoadImage(const std::vector<uint8_t>& bytes);
  void SetImage(const ImageData& image);  // top row first, like files
  ImageData ToImage() const;              // top row first

  Color GetPixel(int x, int y) const;  // clamped to the edges
  // Bilinear sample at (u, v) in 0..1, clamped.
  Color GetPixelBilinear(float u, float v) const;
  void SetPixel(int x, int y, const Color& c);
  const std::vector<Color32>& GetPixels32() const { return pixels_; }
  // Throws std::invalid_argument when the count is not width * height.
  void SetPixels32(std::vector<Color32> pixels);
  // Publishes pixel edits to the backends; makeNoLongerReadable frees the CPU copy once uploaded.
  void Apply(bool makeNoLongerReadable = false);
  // New size, content cleared.
  void Reinitialize(int width, int height);
  // New size, content resampled.
  void Resample(int width, int height);

  // Backends: take the pixels for upload; drops the CPU copy when Apply(true) asked for it.
  const std::vector<Color32>& PixelsForUpload() const { return pixels_; }
  void UploadDone();

 private:
  uint64_t id_;
  uint64_t version_ = 1;
  int width_ = 0, height_ = 0;
  bool mipChain_ = true;
  bool readable_ = true;
  bool releaseAfterUpload_ = false;
  std::vector<Color32> pixels_;
};

}  // namespace engine
