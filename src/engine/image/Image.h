#pragma once
// Decoded pictures and the exception every decoder throws.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/math/Color.h"

namespace engine {

// RGBA, 8 bits per channel, rows from top to bottom (as files store them).
struct ImageData {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4

  ImageData() = default;
  ImageData(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0) {}
  bool empty() const { return width <= 0 || height <= 0; }
  // (x, y) with y = 0 the top row; no bounds check beyond an assert-free clamp.
  Color32 At(int x, int y) const;
  void Set(int x, int y, Color32 c);
};

// A picture or model that cannot be read. what() names the source (file name or the name the
// caller gave the bytes) and the reason.
class ImageDecodeException : public std::runtime_error {
 public:
  ImageDecodeException(const std::string& source, const std::string& reason);
  const std::string& source() const { return source_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string source_;
  std::string reason_;
};

enum class ImageFormat { Unknown, Jpeg, Png, Gif };

// By the leading bytes, not the file name.
ImageFormat DetectImageFormat(const uint8_t* data, size_t size);

// Largest width or height accepted from a file: bigger headers are refused before any memory is
// taken for pixels (a corrupt or hostile header cannot ask for gigabytes).
inline constexpr int kMaxImageDimension = 16384;

}  // namespace engine
