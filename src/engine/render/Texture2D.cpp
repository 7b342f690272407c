#include "engine/render/Texture2D.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine/image/ImageCodec.h"

namespace engine {

namespace {
std::atomic<uint64_t> g_nextTextureId{1};
}

Texture2D::Texture2D(int width, int height, bool mipChain)
    : id_(g_nextTextureId++), mipChain_(mipChain) {
  Reinitialize(width, height);
}

std::shared_ptr<Texture2D> Texture2D::FromImage(const ImageData& image, bool mipChain) {
  auto t = std::make_shared<Texture2D>(0, 0, mipChain);
  t->SetImage(image);
  return t;
}

std::shared_ptr<Texture2D> Texture2D::FromFile(const std::filesystem::path& path, bool mipChain) {
  auto t = FromImage(ImageCodec::DecodeFile(path), mipChain);
  t->name = path.stem().string();
  return t;
}

void Texture2D::Reinitialize(int w, int h) {
  if (w < 0 || h < 0 || w > kMaxImageDimension || h > kMaxImageDimension)
    throw std::invalid_argument("Texture2D: bad size");
  width_ = w;
  height_ = h;
  pixels_.assign(static_cast<size_t>(w) * h, Color32(0, 0, 0, 0));
  readable_ = true;
  ++version_;
}

void Texture2D::LoadImage(const std::vector<uint8_t>& bytes, const std::string& sourceName) {
  SetImage(ImageCodec::Decode(bytes, sourceName));
}

bool Texture2D::TryLoadImage(const std::vector<uint8_t>& bytes) {
  try {
    LoadImage(bytes, name.empty() ? "texture" : name);
    return true;
  } catch (const ImageDecodeException&) {
    return false;
  }
}

void Texture2D::SetImage(const ImageData& image) {
  width_ = image.width;
  height_ = image.height;
  pixels_.resize(static_cast<size_t>(width_) * height_);
  for (int y = 0; y < height_; ++y)
    std::memcpy(&pixels_[static_cast<size_t>(y) * width_],
                &image.pixels[static_cast<size_t>(height_ - 1 - y) * width_ * 4], static_cast<size_t>(width_) * 4);
  readable_ = true;
  ++version_;
}

ImageData Texture2D::ToImage() const {
  if (!readable_) throw std::logic_error("Texture2D: pixels were released after upload");
  ImageData img(width_, height_);
  for (int y = 0; y < height_; ++y)
    std::memcpy(&img.pixels[static_cast<size_t>(y) * width_ * 4],
                &pixels_[static_cast<size_t>(height_ - 1 - y) * width_], static_cast<size_t>(width_) * 4);
  return img;
}

Color Texture2D::GetPixel(int x, int y) const {
  if (!readable_) throw std::logic_error("Texture2D: pixels were released after upload");
  if (width_ == 0 || height_ == 0) return Color::clear();
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
  if (width_ == 0 || height_ == 0) return Color::clear();
  float fx = std::clamp(u, 0.0f, 1.0f) * width_ - 0.5f, fy = std::clamp(v, 0.0f, 1.0f) * height_ - 0.5f;
  int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  float tx = fx - x0, ty = fy - y0;
  Color a = Color::Lerp(GetPixel(x0, y0), GetPixel(x0 + 1, y0), tx);
  Color b = Color::Lerp(GetPixel(x0, y0 + 1), GetPixel(x0 + 1, y0 + 1), tx);
  return Color::Lerp(a, b, ty);
}

void Texture2D::SetPixel(int x, int y, const Color& c) {
  if (!readable_) throw std::logic_error("Texture2D: pixels were released after upload");
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = Color32(c);
}

void Texture2D::SetPixels32(std::vector<Color32> pixels) {
  if (pixels.size() != static_cast<size_t>(width_) * height_)
    throw std::invalid_argument("Texture2D: pixel count does not match the size");
  pixels_ = std::move(pixels);
  readable_ = true;
}

void Texture2D::Apply(bool makeNoLongerReadable) {
  releaseAfterUpload_ = makeNoLongerReadable;
  ++version_;
}

void Texture2D::Resample(int w, int h) {
  if (w <= 0 || h <= 0) throw std::invalid_argument("Texture2D: bad size");
  if (w == width_ && h == height_) return;
  SetImage(ImageCodec::Resize(ToImage(), w, h));
}

void Texture2D::UploadDone() {
  if (releaseAfterUpload_) {
    pixels_.clear();
    pixels_.shrink_to_fit();
    readable_ = false;
  }
}

}  // namespace engine
