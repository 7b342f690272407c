/*
 * Turns JPEG, PNG and GIF bytes into top-down RGBA pictures, and turns such pictures back into PNG
 * or JPEG. Decode looks at the leading bytes to pick a decoder; the JPEG and PNG paths read the
 * header first and check its size before taking memory for pixels. Decoding failures surface as
 * ImageDecodeException carrying the caller's source name, while encoding and writing failures are
 * std::runtime_error. No state is kept between calls: each JPEG call makes its own turbojpeg
 * handle, released by a small owner type even when an exception leaves the function.
 */
#include "engine/image/ImageCodec.h"

#include <turbojpeg.h>

#include <cstring>
#include <fstream>
#include <memory>

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include "engine/core/Log.h"
#include "engine/image/GifDecoder.h"

namespace engine {

// Coordinates outside the picture read the nearest edge pixel. The picture must have at least one
// pixel, since otherwise the clamp has nothing valid to land on. The offset is row-major with four
// bytes per pixel: in a picture 4 wide, (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
Color32 ImageData::At(int x, int y) const {
  x = x < 0 ? 0 : (x >= width ? width - 1 : x);
  y = y < 0 ? 0 : (y >= height ? height - 1 : y);
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// Unlike At, which clamps, a write outside the picture is dropped, so drawing past an edge never
// smears onto the border pixels.
void ImageData::Set(int x, int y, Color32 c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

ImageDecodeException::ImageDecodeException(const std::string& source, const std::string& reason)
    : std::runtime_error("Cannot read \"" + source + "\": " + reason), source_(source), reason_(reason) {}

// Each length test comes before its comparison, so a buffer shorter than a signature is never read
// past its end and falls through to Unknown.
ImageFormat DetectImageFormat(const uint8_t* d, size_t n) {
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return ImageFormat::Jpeg;
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n >= 8 && std::memcmp(d, png, 8) == 0) return ImageFormat::Png;
  if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0)) return ImageFormat::Gif;
  return ImageFormat::Unknown;
}

namespace ImageCodec {

namespace {

// Has to run between reading the header and allocating pixels. At the limit of 16384 x 16384 the
// RGBA buffer is already 1 GiB.
void CheckSize(int w, int h, const std::string& source) {
  if (w <= 0 || h <= 0) throw ImageDecodeException(source, "empty picture");
  if (w > kMaxImageDimension || h > kMaxImageDimension)
    throw ImageDecodeException(source, "picture too large (" + std::to_string(w) + "x" + std::to_string(h) + ")");
}

// Owns one turbojpeg handle, for compressing or decompressing. A null handle is accepted, so
// callers test h after construction. Copying is deleted because two owners would destroy the same
// handle twice.
struct TjHandle {
  tjhandle h;
  explicit TjHandle(tjhandle x) : h(x) {}
  ~TjHandle() {
    if (h) tjDestroy(h);
  }
  TjHandle(const TjHandle&) = delete;
  TjHandle& operator=(const TjHandle&) = delete;
};

// Fills w and ht from the header without judging them; limits are left to the caller. Subsampling
// and colour space are outputs the library call requires and are dropped here.
void JpegHeader(tjhandle h, const uint8_t* data, size_t size, const std::string& source, int& w, int& ht) {
  int subsamp = 0, colorspace = 0;
  // Tested before the casts to unsigned long, which has only 32 bits on some platforms and would
  // silently cut a longer size.
  if (size > 0xFFFFFFFFul) throw ImageDecodeException(source, "file too large");
  if (tjDecompressHeader3(h, data, static_cast<unsigned long>(size), &w, &ht, &subsamp, &colorspace) != 0)
    throw ImageDecodeException(source, std::string("bad JPEG header: ") + tjGetErrorStr2(h));
}

}  // namespace

namespace {
// rgba must hold w * ht * 4 bytes, with rows packed without padding (w * 4 bytes each). The
// function relies on its callers having read w and ht from the same data's header.
void Decompress(tjhandle h, const uint8_t* data, size_t size, const std::string& source, uint8_t* rgba, int w, int ht,
                bool bottomUp) {
  if (tjDecompress2(h, data, static_cast<unsigned long>(size), rgba, w, w * 4, ht, TJPF_RGBA,
                    bottomUp ? TJFLAG_BOTTOMUP : 0) != 0) {
    std::string err = tjGetErrorStr2(h);
    // Warnings (stray bytes between markers and the like) still give a whole picture; a
    // truncated file does not, and neither does a real error.
    bool warning = tjGetErrorCode(h) == TJERR_WARNING;
    // The library reports a truncated file as a mere warning too, so the message text is what
    // separates it from harmless ones. Other warnings are logged and the picture is kept.
    if (!warning || err.find("Premature end") != std::string::npos)
      throw ImageDecodeException(source, "bad JPEG data: " + err);
    Log::Warning("JPEG \"{}\": {}", source, err);
  }
}
}  // namespace

// The caller has already allocated rgba for w x ht, so the header is read again and must match
// exactly before a byte is written; a different size would not fit the buffer's layout.
void DecodeJpegInto(const uint8_t* data, size_t size, const std::string& source, uint8_t* rgba, int w, int ht,
                    bool bottomUp) {
  TjHandle h(tjInitDecompress());
  if (!h.h) throw ImageDecodeException(source, "JPEG decoder unavailable");
  int fw = 0, fh = 0;
  JpegHeader(h.h, data, size, source, fw, fh);
  if (fw != w || fh != ht) throw ImageDecodeException(source, "JPEG size differs from its header");
  Decompress(h.h, data, size, source, rgba, w, ht, bottomUp);
}

bool IsJpeg(const uint8_t* data, size_t size) { return data && DetectImageFormat(data, size) == ImageFormat::Jpeg; }

ImageData DecodeJpeg(const uint8_t* data, size_t size, const std::string& source) {
  TjHandle h(tjInitDecompress());
  if (!h.h) throw ImageDecodeException(source, "JPEG decoder unavailable");
  int w = 0, ht = 0;
  JpegHeader(h.h, data, size, source, w, ht);
  CheckSize(w, ht, source);
  ImageData img(w, ht);
  Decompress(h.h, data, size, source, img.pixels.data(), w, ht, false);
  return img;
}

// The header is read in a first pass so that CheckSize can refuse the picture before stb_image
// allocates and decodes it.
ImageData DecodePng(const uint8_t* data, size_t size, const std::string& source) {
  // stb_image takes lengths as int, so anything above 0x7FFFFFFF is refused before the casts
  // below.
  if (size > 0x7FFFFFFF) throw ImageDecodeException(source, "file too large");
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &comp))
    throw ImageDecodeException(source, std::string("bad PNG header: ") + stbi_failure_reason());
  CheckSize(w, h, source);
  // The final 4 asks for RGBA whatever the file holds, which makes the copy below exactly w * h *
  // 4 bytes. The smart pointer frees stb_image's buffer even if allocating img throws.
  std::unique_ptr<stbi_uc, void (*)(void*)> px(stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comp, 4),
                                               stbi_image_free);
  if (!px) throw ImageDecodeException(source, std::string("bad PNG data: ") + stbi_failure_reason());
  ImageData img(w, h);
  std::memcpy(img.pixels.data(), px.get(), img.pixels.size());
  return img;
}

ImageData Decode(const uint8_t* data, size_t size, const std::string& source) {
  if (!data || size == 0) throw ImageDecodeException(source, "no data");
  switch (DetectImageFormat(data, size)) {
    case ImageFormat::Jpeg:
      return DecodeJpeg(data, size, source);
    case ImageFormat::Png:
      return DecodePng(data, size, source);
    case ImageFormat::Gif: {
      GifDecoder gif(std::vector<uint8_t>(data, data + size), source);
      // Frame returns a reference into gif, which dies at the end of this block; returning by
      // value copies the canvas out first.
      return gif.Frame(0);
    }
    case ImageFormat::Unknown:
      break;
  }
  throw ImageDecodeException(source, "not a JPEG, PNG or GIF picture");
}

void ReadSize(const uint8_t* data, size_t size, const std::string& source, int& width, int& height) {
  if (!data || size == 0) throw ImageDecodeException(source, "no data");
  switch (DetectImageFormat(data, size)) {
    case ImageFormat::Jpeg: {
      TjHandle h(tjInitDecompress());
      JpegHeader(h.h, data, size, source, width, height);
      return;
    }
    case ImageFormat::Png: {
      int comp = 0;
      if (size > 0x7FFFFFFF || !stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &comp))
        throw ImageDecodeException(source, "bad PNG header");
      return;
    }
    // Constructing the decoder indexes the frames but decodes no pixels, so this costs a copy of
    // the bytes and a walk through the file's structure.
    case ImageFormat::Gif: {
      GifDecoder gif(std::vector<uint8_t>(data, data + size), source);
      width = gif.width();
      height = gif.height();
      return;
    }
    case ImageFormat::Unknown:
      break;
  }
  throw ImageDecodeException(source, "not a JPEG, PNG or GIF picture");
}

// The size comes from seeking to the end, then the file is read in one go. An empty file gives an
// empty vector rather than an error here; Decode then rejects it as "no data".
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw ImageDecodeException(path.string(), "cannot open the file");
  f.seekg(0, std::ios::end);
  auto n = f.tellg();
  if (n < 0) throw ImageDecodeException(path.string(), "cannot read the file");
  std::vector<uint8_t> bytes(static_cast<size_t>(n));
  f.seekg(0);
  if (n > 0 && !f.read(reinterpret_cast<char*>(bytes.data()), n))
    throw ImageDecodeException(path.string(), "cannot read the file");
  return bytes;
}

ImageData DecodeFile(const std::filesystem::path& path) {
  auto bytes = ReadFileBytes(path);
  return Decode(bytes, path.string());
}

namespace {
// Write callback for stb_image_write. It appends rather than assigns, so the output stays complete
// however many pieces it arrives in.
void AppendBytes(void* ctx, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(ctx);
  auto* p = static_cast<uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}
}  // namespace

// A picture without pixels gives an empty vector, not an exception; EncodeJpeg does the same.
std::vector<uint8_t> EncodePng(const ImageData& image) {
  std::vector<uint8_t> out;
  if (image.empty()) return out;
  if (!stbi_write_png_to_func(AppendBytes, &out, image.width, image.height, 4, image.pixels.data(), image.width * 4))
    throw std::runtime_error("PNG encoding failed");
  return out;
}

std::vector<uint8_t> EncodeJpeg(const ImageData& image, int quality) {
  if (image.empty()) return {};
  TjHandle h(tjInitCompress());
  if (!h.h) throw std::runtime_error("JPEG encoder unavailable");
  // A null buffer with size 0 makes turbojpeg allocate the output itself, so it must be released
  // with tjFree on both the success and the failure path.
  unsigned char* buf = nullptr;
  unsigned long n = 0;
  // JPEG has no alpha, so that channel is lost. TJSAMP_420 stores colour at half resolution in
  // both directions, which makes smaller files but softens sharp colour edges.
  if (tjCompress2(h.h, image.pixels.data(), image.width, image.width * 4, image.height, TJPF_RGBA, &buf, &n,
                  TJSAMP_420, quality, 0) != 0) {
    std::string err = tjGetErrorStr2(h.h);
    tjFree(buf);
    throw std::runtime_error("JPEG encoding failed: " + err);
  }
  std::vector<uint8_t> out(buf, buf + n);
  tjFree(buf);
  return out;
}

void WritePng(const std::filesystem::path& path, const ImageData& image) {
  // Encoding comes before the file is opened with trunc, so a failed encode leaves an existing
  // file untouched.
  auto bytes = EncodePng(image);
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f || !f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    throw std::runtime_error("cannot write " + path.string());
}

// An empty source gives a picture of the requested size filled with zeros, that is, transparent
// black. A target size that is not positive throws instead.
ImageData Resize(const ImageData& image, int width, int height) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("Resize: size must be positive");
  ImageData out(width, height);
  if (image.empty()) return out;
  // The sRGB variant filters colours in linear light, so blended pixels don't come out too dark.
  // The arguments 4, 3, 0 are four channels, alpha at index 3, and no flags, meaning alpha isn't
  // premultiplied.
  stbir_resize_uint8_srgb(image.pixels.data(), image.width, image.height, image.width * 4, out.pixels.data(), width,
                          height, width * 4, 4, 3, 0);
  return out;
}

// Copies whole rows in reverse order: with height 3, output rows 0, 1, 2 take input rows 2, 1, 0.
ImageData FlipVertical(const ImageData& image) {
  ImageData out(image.width, image.height);
  size_t row = static_cast<size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y)
    std::memcpy(&out.pixels[y * row], &image.pixels[(image.height - 1 - y) * row], row);
  return out;
}

}  // namespace ImageCodec

}  // namespace engine
