#pragma once
// Picture decoding and encoding. JPEG goes through libjpeg-turbo (360-degree pictures are large),
// PNG through stb_image, GIF through GifDecoder (a single-frame GIF is a still picture; Decode
// gives the first frame of an animated one). Every function is thread-safe and pure: decode on
// the pool, build textures on the main thread.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/image/Image.h"

namespace engine::ImageCodec {

// Any supported format, chosen by content. Throws ImageDecodeException naming sourceName.
ImageData Decode(const uint8_t* data, size_t size, const std::string& sourceName);
inline ImageData Decode(const std::vector<uint8_t>& bytes, const std::string& sourceName) {
  return Decode(bytes.data(), bytes.size(), sourceName);
}
ImageData DecodeJpeg(const uint8_t* data, size_t size, const std::string& sourceName);
// Decodes a JPEG of width x height (from ReadSize) as RGBA straight into rgba (width * height * 4
// bytes), bottom row first when bottomUp. Throws like Decode.
void DecodeJpegInto(const uint8_t* data, size_t size, const std::string& sourceName, uint8_t* rgba, int width, int height,
                    bool bottomUp);
bool IsJpeg(const uint8_t* data, size_t size);
ImageData DecodePng(const uint8_t* data, size_t size, const std::string& sourceName);
// Reads and decodes a file; the exception names the file.
ImageData DecodeFile(const std::filesystem::path& path);

// Width and height from the header only; throws like Decode.
void ReadSize(const uint8_t* data, size_t size, const std::string& sourceName, int& width, int& height);

std::vector<uint8_t> EncodePng(const ImageData& image);
// quality 1..100.
std::vector<uint8_t> EncodeJpeg(const ImageData& image, int quality = 90);
// Writes a PNG, creating missing folders; throws std::runtime_error when the file cannot be written.
void WritePng(const std::filesystem::path& path, const ImageData& image);

// Resampled copy (box/triangle filter for shrinking, bilinear for growing).
ImageData Resize(const ImageData& image, int width, int height);
ImageData FlipVertical(const ImageData& image);

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);

}  // namespace engine::ImageCodec
