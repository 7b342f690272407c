#pragma once
// GIF pictures, decoded one frame at a time. Construction reads the headers and indexes every
// frame (offsets, delays, disposal) without decoding pixels; Frame(i) composites the frames up to
// i onto one canvas, so only the current canvas (and, for "restore to previous" frames, one saved
// copy) is held in memory. Going back to an earlier frame starts again from the first.
// Not thread-safe: one decoder per user.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/image/Image.h"

namespace engine {

class GifDecoder {
 public:
  // Throws ImageDecodeException (naming sourceName) for anything that is not a whole GIF.
  GifDecoder(std::vector<uint8_t> bytes, std::string sourceName);
  static GifDecoder FromFile(const std::filesystem::path& path);

  int width() const { return width_; }
  int height() const { return height_; }
  int frameCount() const { return static_cast<int>(frames_.size()); }
  bool animated() const { return frames_.size() > 1; }
  // Delay after frame i in milliseconds, as stored (files often store 0; players pick a minimum).
  int delayMs(int index) const;
  // NETSCAPE loop count: 0 = forever, -1 = no loop block (play once).
  int loopCount() const { return loopCount_; }
  const std::string& sourceName() const { return source_; }

  // The whole canvas after frame index (0-based), RGBA rows top to bottom. Throws
  // std::out_of_range for a bad index and ImageDecodeException for corrupt frame data.
  const ImageData& Frame(int index);

 private:
  struct FrameInfo {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    size_t paletteOffset = 0;
    int paletteSize = 0;  // 0: use the global palette
    size_t dataOffset = 0;  // the LZW minimum code size byte
    int delayMs = 0;
    int disposal = 0;
    int transparent = -1;
  };
  void Index();
  void Draw(const FrameInfo& f);
  void ClearRect(const FrameInfo& f);

  std::vector<uint8_t> bytes_;
  std::string source_;
  int width_ = 0, height_ = 0;
  size_t globalPaletteOffset_ = 0;
  int globalPaletteSize_ = 0;
  int loopCount_ = -1;
  std::vector<FrameInfo> frames_;
  ImageData canvas_;
  ImageData saved_;
  int current_ = -1;
};

}  // namespace engine
