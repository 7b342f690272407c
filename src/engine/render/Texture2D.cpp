/*
 * Fills, edits and releases the CPU copy of a picture and records what a backend still has to
 * upload. Sizes and formats go through NewStorage, which picks one of three stores by format:
 * pixels_ for RGBA32, bytes_ for the single-channel formats, planes_ for YUV420. Edits such as
 * SetPixel only grow dirty_; Apply then bumps version_, while whole replacements such as SetImage
 * and SetPlanes bump it themselves. A backend reads dirty_ and the store, then calls UploadDone,
 * which empties the store unless the texture is kept readable. From then on reads throw until
 * SetImage, SetPixels32, NewStorage or ReturnPixels supplies pixels again.
 */
#include "engine/render/Texture2D.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "engine/image/ImageCodec.h"

namespace engine {

namespace {
// Counts up and never goes back, so the id of a destroyed texture is not given to a later one.
std::atomic<uint64_t> g_nextTextureId{1};

bool SingleChannel(TextureFormat f) { return f == TextureFormat::Alpha8 || f == TextureFormat::R8; }
}  // namespace

Texture2D::Texture2D(int width, int height, bool mipChain) : Texture2D(width, height, TextureFormat::RGBA32, mipChain) {}

// Width and height are still 0 when the body runs, so NewStorage sees the real size as a change
// and bumps storageVersion_; a 0 x 0 RGBA32 texture, as the factories below make, leaves it at 1.
Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain)
    : id_(g_nextTextureId++), mipChain_(mipChain) {
  Reinitialize(width, height, format);
}

std::shared_ptr<Texture2D> Texture2D::FromImage(const ImageData& image, bool mipChain) {
  auto t = std::make_shared<Texture2D>(0, 0, mipChain);
  t->SetImage(image);
  return t;
}

// Fills pixels_ by appending rows, so the memory is written once instead of being zeroed first and
// then overwritten. The size and buffer length are checked before anything is taken, and an image
// that fails the check keeps its pixels.
std::shared_ptr<Texture2D> Texture2D::FromImage(ImageData&& image, bool mipChain) {
  // The rows are copied by viewing the image's bytes as Color32, which only works while a Color32
  // is exactly four plain bytes.
  static_assert(sizeof(Color32) == 4 && std::is_trivially_copyable_v<Color32>);
  auto t = std::make_shared<Texture2D>(0, 0, mipChain);
  const int w = image.width, h = image.height;
  if (w < 0 || h < 0 || w > kMaxImageDimension || h > kMaxImageDimension ||
      image.pixels.size() < static_cast<size_t>(w) * h * 4)
    throw std::invalid_argument("Texture2D: bad image");
  // Storage is made at 0 x 0 on purpose: with the real size NewStorage would fill w * h pixels
  // with zeros. The size is set by hand afterwards, and since NewStorage saw no change,
  // storageVersion_ has to be bumped by hand too.
  t->NewStorage(0, 0, TextureFormat::RGBA32);
  t->width_ = w;
  t->height_ = h;
  ++t->storageVersion_;
  t->pixels_.reserve(static_cast<size_t>(w) * h);
  // Bottom row first, as the texture keeps them.
  for (int y = h - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const Color32*>(&image.pixels[static_cast<size_t>(y) * w * 4]);
    t->pixels_.insert(t->pixels_.end(), row, row + w);
  }
  // Swapping with an empty vector gives the memory back at once; clear() would keep the capacity.
  std::vector<uint8_t>().swap(image.pixels);
  image.width = image.height = 0;
  t->readable_ = true;
  // Has to come after width_ and height_ are set, because the dirty rectangle is built from them.
  t->MarkAllDirty();
  ++t->version_;
  return t;
}

// The vector is moved in after the same 0 x 0 storage step as in FromImage, so no pixel is copied.
// The count must match exactly here, whereas FromImage accepts a longer buffer.
std::shared_ptr<Texture2D> Texture2D::FromPixels(int w, int h, std::vector<Color32>&& pixels, bool mipChain) {
  if (w < 0 || h < 0 || w > kMaxImageDimension || h > kMaxImageDimension || pixels.size() != static_cast<size_t>(w) * h)
    throw std::invalid_argument("Texture2D: bad pixels");
  auto t = std::make_shared<Texture2D>(0, 0, mipChain);
  t->NewStorage(0, 0, TextureFormat::RGBA32);
  t->pixels_ = std::move(pixels);
  t->width_ = w;
  t->height_ = h;
  ++t->storageVersion_;
  t->readable_ = true;
  t->MarkAllDirty();
  ++t->version_;
  return t;
}

std::shared_ptr<Texture2D> Texture2D::FromEncoded(const std::vector<uint8_t>& bytes, const std::string& source,
                                                  bool mipChain) {
  // Formats other than JPEG are decoded to a temporary image, which picks the moving FromImage
  // overload.
  if (!ImageCodec::IsJpeg(bytes.data(), bytes.size())) return FromImage(ImageCodec::Decode(bytes, source), mipChain);
  int w = 0, h = 0;
  ImageCodec::ReadSize(bytes.data(), bytes.size(), source, w, h);
  // The size from the header is checked before the buffer is allocated, so a picture with an
  // absurd size fails without claiming the memory.
  if (w <= 0 || h <= 0 || w > kMaxImageDimension || h > kMaxImageDimension)
    throw ImageDecodeException(source, "picture size out of range");
  std::vector<Color32> pixels(static_cast<size_t>(w) * h);
  ImageCodec::DecodeJpegInto(bytes.data(), bytes.size(), source, reinterpret_cast<uint8_t*>(pixels.data()), w, h, true);
  return FromPixels(w, h, std::move(pixels), mipChain);
}

std::shared_ptr<Texture2D> Texture2D::FromFile(const std::filesystem::path& path, bool mipChain) {
  auto t = FromImage(ImageCodec::DecodeFile(path), mipChain);
  t->name = path.stem().string();
  return t;
}

// Drops all three stores and makes a cleared one for the format. storageVersion_ moves only when
// size or format differ, so clearing a texture at its old size lets the backend keep its GPU
// texture and just send the content again. A bad size throws before any field is touched.
void Texture2D::NewStorage(int w, int h, TextureFormat f) {
  if (w < 0 || h < 0 || w > kMaxImageDimension || h > kMaxImageDimension)
    throw std::invalid_argument("Texture2D: bad size");
  if (w != width_ || h != height_ || f != format_) ++storageVersion_;
  width_ = w;
  height_ = h;
  format_ = f;
  pixels_.clear();
  bytes_.clear();
  planes_ = {};
  if (f == TextureFormat::RGBA32) pixels_.assign(static_cast<size_t>(w) * h, Color32(0, 0, 0, 0));
  if (SingleChannel(f)) bytes_.assign(static_cast<size_t>(w) * h, 0);
  // A YUV texture has no pixels that can be read on the CPU, so it starts unreadable and SetPlanes
  // leaves it so.
  readable_ = f != TextureFormat::YUV420;
  MarkAllDirty();
  mipsRequested_ = true;
  ++version_;
}

void Texture2D::Reinitialize(int w, int h) { NewStorage(w, h, format_); }
void Texture2D::Reinitialize(int w, int h, TextureFormat f) { NewStorage(w, h, f); }

void Texture2D::RequireReadable() const {
  if (!readable_) throw std::logic_error("Texture2D: pixels were released after upload (mark the texture readable)");
}

// Grows the dirty rectangle to the smallest one that holds both the old and the new edit. With {2,
// 2, 1, 1} pending, an edit of {5, 3, 2, 1} gives corners (2, 2) and (7, 4), so {2, 2, 5, 2}.
// Pixels between two distant edits are therefore uploaded as well, and they must hold valid
// content.
void Texture2D::MarkDirty(const TextureRect& r) {
  if (r.empty()) return;
  if (dirty_.empty()) {
    dirty_ = r;
    return;
  }
  int x0 = std::min(dirty_.x, r.x), y0 = std::min(dirty_.y, r.y);
  int x1 = std::max(dirty_.x + dirty_.width, r.x + r.width), y1 = std::max(dirty_.y + dirty_.height, r.y + r.height);
  dirty_ = {x0, y0, x1 - x0, y1 - y0};
}

void Texture2D::LoadImage(const std::vector<uint8_t>& bytes, const std::string& sourceName) {
  // Decoding finishes before SetImage starts, so a decode error leaves the texture as it was.
  SetImage(ImageCodec::Decode(bytes, sourceName));
}

// Only a decode error turns into false; other exceptions pass through to the caller.
bool Texture2D::TryLoadImage(const std::vector<uint8_t>& bytes) {
  try {
    LoadImage(bytes, name.empty() ? "texture" : name);
    return true;
  } catch (const ImageDecodeException&) {
    return false;
  }
}

// Keeps the storage, and with it storageVersion_, when size and format already match. Rows are
// flipped while copying: at height 3, texture row 0 comes from image row 2.
void Texture2D::SetImage(const ImageData& image) {
  if (image.width != width_ || image.height != height_ || format_ != TextureFormat::RGBA32) {
    NewStorage(image.width, image.height, TextureFormat::RGBA32);
  } else if (pixels_.size() != static_cast<size_t>(width_) * height_) {
    // An upload may have released the pixels while the size stayed the same, so the buffer has to
    // be brought back before the rows are copied into it.
    pixels_.resize(static_cast<size_t>(width_) * height_);
  }
  for (int y = 0; y < height_; ++y)
    std::memcpy(&pixels_[static_cast<size_t>(y) * width_],
                &image.pixels[static_cast<size_t>(height_ - 1 - y) * width_ * 4], static_cast<size_t>(width_) * 4);
  readable_ = true;
  MarkAllDirty();
  ++version_;
}

ImageData Texture2D::ToImage() const {
  RequireReadable();
  ImageData img(width_, height_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      // Single-channel formats take the slower way through GetPixel, which expands a byte to a
      // full colour: Alpha8 becomes white with that alpha, R8 an opaque red.
      Color32 c = format_ == TextureFormat::RGBA32 ? pixels_[static_cast<size_t>(y) * width_ + x] : Color32(GetPixel(x, y));
      std::memcpy(&img.pixels[(static_cast<size_t>(height_ - 1 - y) * width_ + x) * 4], &c, 4);
    }
  return img;
}

Color Texture2D::GetPixel(int x, int y) const {
  RequireReadable();
  // This must precede the clamping: with a width of 0 the upper bound would be -1, below the lower
  // one, and std::clamp is undefined for that.
  if (width_ == 0 || height_ == 0) return Color::clear();
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  size_t i = static_cast<size_t>(y) * width_ + x;
  switch (format_) {
    case TextureFormat::RGBA32: return pixels_[i];
    case TextureFormat::Alpha8: return Color(1, 1, 1, bytes_[i] / 255.0f);
    case TextureFormat::R8: return Color(bytes_[i] / 255.0f, 0, 0, 1);
    case TextureFormat::YUV420: break;
  }
  throw std::logic_error("Texture2D: YUV pixels are not readable on the CPU");
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
  if (width_ == 0 || height_ == 0) return Color::clear();
  // Pixel centres lie at half positions, hence the 0.5. With width 4, u = 0.5 gives fx = 1.5, so
  // x0 = 1 and tx = 0.5, an even mix of pixels 1 and 2. At u = 0, fx is -0.5 and x0 is -1, which
  // GetPixel clamps to 0, so the edge pixel comes back unmixed.
  float fx = std::clamp(u, 0.0f, 1.0f) * width_ - 0.5f, fy = std::clamp(v, 0.0f, 1.0f) * height_ - 0.5f;
  // floor is needed because a plain cast rounds towards zero: -0.5 would become 0 and leave a
  // negative weight.
  int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  float tx = fx - x0, ty = fy - y0;
  Color a = Color::Lerp(GetPixel(x0, y0), GetPixel(x0 + 1, y0), tx);
  Color b = Color::Lerp(GetPixel(x0, y0 + 1), GetPixel(x0 + 1, y0 + 1), tx);
  return Color::Lerp(a, b, ty);
}

// Positions outside are ignored, unlike GetPixel, which clamps them. The edit reaches the backends
// as a new version only with Apply.
void Texture2D::SetPixel(int x, int y, const Color& c) {
  RequireReadable();
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  size_t i = static_cast<size_t>(y) * width_ + x;
  switch (format_) {
    case TextureFormat::RGBA32: pixels_[i] = Color32(c); break;
    case TextureFormat::Alpha8: bytes_[i] = Color32(c).a; break;
    case TextureFormat::R8: bytes_[i] = Color32(c).r; break;
    case TextureFormat::YUV420: throw std::logic_error("Texture2D: SetPixel on a YUV texture");
  }
  MarkDirty({x, y, 1, 1});
}

// The reference is to the live buffer, which UploadDone empties when the texture is not kept
// readable.
const std::vector<Color32>& Texture2D::GetPixels32() const {
  RequireReadable();
  if (format_ != TextureFormat::RGBA32) throw std::logic_error("Texture2D: GetPixels32 on a single-channel texture");
  return pixels_;
}

// Works on a released texture too, since every pixel is replaced and nothing old is needed.
// version_ stays as it is until Apply.
void Texture2D::SetPixels32(std::vector<Color32> pixels) {
  if (format_ != TextureFormat::RGBA32) throw std::logic_error("Texture2D: SetPixels32 on a non-RGBA texture");
  if (pixels.size() != static_cast<size_t>(width_) * height_)
    throw std::invalid_argument("Texture2D: pixel count does not match the size");
  pixels_ = std::move(pixels);
  readable_ = true;
  MarkAllDirty();
}

const std::vector<uint8_t>& Texture2D::GetPixelData() const {
  RequireReadable();
  if (!SingleChannel(format_)) throw std::logic_error("Texture2D: GetPixelData on a multi-channel texture");
  return bytes_;
}

// readable_ is left alone, so a released texture stays unreadable and the zeros around the staged
// block cannot be read as content. The dirty rectangle covers just the block.
void Texture2D::SetPixelData(int x, int y, int w, int h, const uint8_t* src, int srcStride) {
  if (!SingleChannel(format_)) throw std::logic_error("Texture2D: SetPixelData on a multi-channel texture");
  if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > width_ || y + h > height_ || srcStride < w)
    throw std::invalid_argument("Texture2D: block outside the texture");
  // A released texture takes the block as upload staging; the rest stays on the GPU.
  if (bytes_.size() != static_cast<size_t>(width_) * height_) bytes_.assign(static_cast<size_t>(width_) * height_, 0);
  for (int row = 0; row < h; ++row)
    std::memcpy(&bytes_[static_cast<size_t>(y + row) * width_ + x], src + static_cast<ptrdiff_t>(row) * srcStride,
                static_cast<size_t>(w));
  MarkDirty({x, y, w, h});
}

void Texture2D::SetPlanes(TexturePlanes planes) {
  if (format_ != TextureFormat::YUV420) throw std::logic_error("Texture2D: SetPlanes on a non-YUV texture");
  // Chroma planes are half as wide, rounded up: a width of 5 needs strides of at least 5, 3 and 3.
  int cw = (width_ + 1) / 2;
  for (int i = 0; i < 3; ++i)
    if (!planes.data[i] || planes.stride[i] < (i == 0 ? width_ : cw))
      throw std::invalid_argument("Texture2D: plane missing or narrower than the texture");
  planes_ = std::move(planes);
  MarkAllDirty();
  mipsRequested_ = false;
  ++version_;
}

void Texture2D::Apply(bool updateMipmaps) {
  // Requests add up until the next upload, so Apply(false) does not cancel an earlier Apply(true).
  mipsRequested_ = mipsRequested_ || updateMipmaps;
  if (dirty_.empty()) MarkAllDirty();  // Apply without a recorded edit: send everything
  ++version_;
}

void Texture2D::Resample(int w, int h) {
  if (w <= 0 || h <= 0) throw std::invalid_argument("Texture2D: bad size");
  if (w == width_ && h == height_) return;
  // Goes through a full RGBA image, so the pixels must be readable, and a single-channel texture
  // comes out as RGBA32.
  SetImage(ImageCodec::Resize(ToImage(), w, h));
}

void Texture2D::UploadDone() {
  dirty_ = {};
  mipsRequested_ = false;
  // The pending edits are cleared above in both cases; only the release of the memory depends on
  // keepPixels_.
  if (keepPixels_) return;
  pixels_.clear();
  pixels_.shrink_to_fit();
  bytes_.clear();
  bytes_.shrink_to_fit();
  // Lets go of the owner, so the frame's bytes can be freed if nothing else holds them.
  planes_ = {};
  readable_ = false;
}

// Takes pixels only when the CPU copy is gone, so a late read-back cannot overwrite newer content.
// A buffer of the wrong length is dropped quietly and the texture stays unreadable. On success the
// whole texture is dirty, so the next backend sends all of it.
void Texture2D::ReturnPixels(std::vector<uint8_t> bytes) {
  if (readable_ || format_ == TextureFormat::YUV420) return;
  size_t n = static_cast<size_t>(width_) * height_;
  if (format_ == TextureFormat::RGBA32) {
    if (bytes.size() != n * 4) return;
    pixels_.resize(n);
    std::memcpy(pixels_.data(), bytes.data(), bytes.size());
  } else {
    if (bytes.size() != n) return;
    bytes_ = std::move(bytes);
  }
  readable_ = true;
  MarkAllDirty();
  ++version_;
}

}  // namespace engine
