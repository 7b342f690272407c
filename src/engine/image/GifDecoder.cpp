/*
 * Decodes GIF animations in two stages. Construction walks the blocks once through a
 * bounds-checked cursor and records where each frame's palette and data lie, without decoding
 * pixels. Frame() then draws frames in order onto one canvas, because a frame may cover only part
 * of the picture and build on what earlier ones left. Drawing reads the bytes unchecked and relies
 * on the ranges the first stage has already walked.
 */
#include "engine/image/GifDecoder.h"

#include <cstring>
#include <stdexcept>

#include "engine/image/ImageCodec.h"

namespace engine {

namespace {

// Bounds-checked reading of the byte stream.
struct Cursor {
  const std::vector<uint8_t>& b;
  size_t pos;
  const std::string& source;
  void Need(size_t n) const {
    if (pos + n > b.size()) throw ImageDecodeException(source, "truncated GIF");
  }
  uint8_t U8() {
    Need(1);
    return b[pos++];
  }
  int U16() {
    Need(2);
    int v = b[pos] | (b[pos + 1] << 8);
    pos += 2;
    return v;
  }
  void Skip(size_t n) {
    Need(n);
    pos += n;
  }
  void SkipSubBlocks() {
    for (;;) {
      uint8_t n = U8();
      if (n == 0) return;
      Skip(n);
    }
  }
};

}  // namespace

// Malformed input throws from here, so a constructed decoder has at least one frame.
GifDecoder::GifDecoder(std::vector<uint8_t> bytes, std::string sourceName)
    : bytes_(std::move(bytes)), source_(std::move(sourceName)) {
  Index();
}

GifDecoder GifDecoder::FromFile(const std::filesystem::path& path) {
  return GifDecoder(ImageCodec::ReadFileBytes(path), path.string());
}

int GifDecoder::delayMs(int index) const {
  if (index < 0 || index >= frameCount()) throw std::out_of_range("GIF frame index");
  return frames_[index].delayMs;
}

void GifDecoder::Index() {
  Cursor c{bytes_, 0, source_};
  if (bytes_.size() < 13 || (std::memcmp(bytes_.data(), "GIF87a", 6) != 0 && std::memcmp(bytes_.data(), "GIF89a", 6) != 0))
    throw ImageDecodeException(source_, "not a GIF picture");
  c.pos = 6;
  width_ = c.U16();
  height_ = c.U16();
  uint8_t packed = c.U8();
  c.Skip(2);  // background colour, aspect ratio
  if (width_ <= 0 || height_ <= 0) throw ImageDecodeException(source_, "empty picture");
  if (width_ > kMaxImageDimension || height_ > kMaxImageDimension)
    throw ImageDecodeException(source_, "picture too large");
  if (packed & 0x80) {
    // The low three bits give the size: 7 means 1 << 8 = 256 colours, or 768 bytes to skip.
    globalPaletteSize_ = 1 << ((packed & 7) + 1);
    globalPaletteOffset_ = c.pos;
    c.Skip(3 * static_cast<size_t>(globalPaletteSize_));
  }
  // Graphic control values wait here for the next image block, which takes them and resets them,
  // so they apply to one frame only.
  FrameInfo pending;
  for (;;) {
    // Only a file that ends exactly between blocks is accepted without its trailer; one cut inside
    // a block still throws.
    if (c.pos >= bytes_.size() && !frames_.empty()) break;  // missing trailer after whole frames
    uint8_t block = c.U8();
    if (block == 0x3B) break;
    if (block == 0x21) {
      uint8_t label = c.U8();
      if (label == 0xF9) {
        uint8_t n = c.U8();
        if (n >= 4) {
          uint8_t p = c.U8();
          // Stored in hundredths of a second, so 7 becomes 70 ms.
          pending.delayMs = c.U16() * 10;
          uint8_t t = c.U8();
          pending.disposal = (p >> 2) & 7;
          pending.transparent = (p & 1) ? t : -1;
          c.Skip(n - 4);
        } else {
          c.Skip(n);
        }
        c.SkipSubBlocks();
      } else if (label == 0xFF) {
        uint8_t n = c.U8();
        // The comparisons below read bytes_ directly, past the cursor's own checks.
        c.Need(n);
        bool netscape = n == 11 && (std::memcmp(&bytes_[c.pos], "NETSCAPE2.0", 11) == 0 ||
                                    std::memcmp(&bytes_[c.pos], "ANIMEXTS1.0", 11) == 0);
        c.Skip(n);
        for (;;) {
          uint8_t m = c.U8();
          if (m == 0) break;
          c.Need(m);
          // The count is little-endian after an id byte of 1: bytes 1, 5, 0 give 5.
          if (netscape && m >= 3 && bytes_[c.pos] == 1) loopCount_ = bytes_[c.pos + 1] | (bytes_[c.pos + 2] << 8);
          c.Skip(m);
        }
      } else {
        c.SkipSubBlocks();
      }
      continue;
    }
    if (block == 0x2C) {
      FrameInfo f = pending;
      pending = FrameInfo{};
      f.left = c.U16();
      f.top = c.U16();
      f.width = c.U16();
      f.height = c.U16();
      uint8_t p = c.U8();
      f.interlaced = (p & 0x40) != 0;
      if (p & 0x80) {
        f.paletteSize = 1 << ((p & 7) + 1);
        f.paletteOffset = c.pos;
        c.Skip(3 * static_cast<size_t>(f.paletteSize));
      } else if (globalPaletteSize_ == 0) {
        throw ImageDecodeException(source_, "GIF frame without a colour table");
      }
      f.dataOffset = c.pos;
      uint8_t minCode = c.U8();
      // Codes start one bit wider than this, so 11 is the largest value that keeps them within the
      // 12 bits of the 4096-entry tables.
      if (minCode < 1 || minCode > 11) throw ImageDecodeException(source_, "bad GIF image data");
      c.SkipSubBlocks();
      frames_.push_back(f);
      continue;
    }
    if (!frames_.empty()) break;  // trailing bytes after whole frames
    throw ImageDecodeException(source_, "bad GIF block");
  }
  if (frames_.empty()) throw ImageDecodeException(source_, "GIF without frames");
}

// Clips only at the right and bottom, because left and top are read as unsigned and cannot be
// negative.
void GifDecoder::ClearRect(const FrameInfo& f) {
  for (int y = f.top; y < f.top + f.height && y < height_; ++y)
    for (int x = f.left; x < f.left + f.width && x < width_; ++x) canvas_.Set(x, y, Color32(0, 0, 0, 0));
}

void GifDecoder::Draw(const FrameInfo& f) {
  // Index() has rejected frames that have neither a local nor a global table.
  const uint8_t* palette = f.paletteSize ? &bytes_[f.paletteOffset] : &bytes_[globalPaletteOffset_];
  int paletteSize = f.paletteSize ? f.paletteSize : globalPaletteSize_;
  const size_t pixelCount = static_cast<size_t>(f.width) * f.height;

  // Sequential pixel position -> canvas row, for plain and interlaced frames.
  auto rowOf = [&](int r) {
    if (!f.interlaced) return r;
    int h = f.height;
    // Row counts of the first three interlace passes; the fourth takes the rest. For h = 10 they
    // are 2, 1 and 2, so stored rows land on 0, 8, 4, 2, 6, then 1, 3, 5, 7, 9.
    int n1 = (h + 7) / 8, n2 = (h + 3) / 8, n3 = (h + 1) / 4;
    if (r < n1) return r * 8;
    r -= n1;
    if (r < n2) return 4 + r * 8;
    r -= n2;
    if (r < n3) return 2 + r * 4;
    r -= n3;
    return 1 + r * 2;
  };
  size_t produced = 0;
  auto emit = [&](uint8_t index) {
    // A string can run past the last pixel of the frame; the surplus is dropped.
    if (produced >= pixelCount) return;
    int row = static_cast<int>(produced / f.width);
    int col = static_cast<int>(produced % f.width);
    // Counted before the tests below, so transparent and clipped pixels still take up their
    // position and later ones stay aligned.
    ++produced;
    if (index == f.transparent) return;
    int x = f.left + col, y = f.top + rowOf(row);
    if (x >= width_ || y >= height_) return;
    // Keeps the lookup below inside the palette; such pixels become opaque black.
    if (index >= paletteSize) {
      canvas_.Set(x, y, Color32(0, 0, 0, 255));
      return;
    }
    const uint8_t* rgb = palette + 3 * index;
    canvas_.Set(x, y, Color32(rgb[0], rgb[1], rgb[2], 255));
  };

  // LZW over the data sub-blocks.
  size_t pos = f.dataOffset;
  const int minCode = bytes_[pos++];
  size_t blockLeft = 0;
  bool dataEnd = false;
  uint32_t bitBuf = 0;
  int bitCount = 0;
  auto readBits = [&](int n, int& out) -> bool {
    while (bitCount < n) {
      if (dataEnd) return false;
      if (blockLeft == 0) {
        blockLeft = bytes_[pos++];  // indexed already: every sub-block is in bounds
        if (blockLeft == 0) {
          dataEnd = true;
          return false;
        }
      }
      // Bits enter above those still waiting, lowest first. At most 11 wait when a byte is added,
      // so the buffer never holds more than 19.
      bitBuf |= static_cast<uint32_t>(bytes_[pos++]) << bitCount;
      bitCount += 8;
      --blockLeft;
    }
    out = static_cast<int>(bitBuf & ((1u << n) - 1));
    bitBuf >>= n;
    bitCount -= n;
    return true;
  };

  // One set per thread, reused between calls. Only the literals are reset below; higher entries
  // are stale until written, which is why codes are compared with next before use.
  static thread_local int16_t prefix[4096];
  static thread_local uint8_t suffix[4096];
  static thread_local uint8_t first[4096];
  static thread_local uint8_t stack[4097];
  const int clear = 1 << minCode, eoi = clear + 1;
  for (int i = 0; i < clear; ++i) {
    prefix[i] = -1;
    suffix[i] = static_cast<uint8_t>(i);
    first[i] = static_cast<uint8_t>(i);
  }
  int codeSize = minCode + 1, next = clear + 2, old = -1;
  // Follows prefixes from the last pixel back to the first, so the stack restores the order. It
  // ends because a prefix is always smaller than its code.
  auto output = [&](int code) {
    int n = 0;
    while (code >= clear) {
      stack[n++] = suffix[code];
      code = prefix[code];
    }
    stack[n++] = static_cast<uint8_t>(code);
    while (n > 0) emit(stack[--n]);
  };
  int code = 0;
  // Data that ends early is not an error: the remaining pixels keep what the canvas held.
  while (produced < pixelCount && readBits(codeSize, code)) {
    if (code == clear) {
      codeSize = minCode + 1;
      next = clear + 2;
      old = -1;
      continue;
    }
    if (code == eoi) break;
    if (old < 0) {
      // With no previous string since the clear, only a literal has a meaning.
      if (code >= clear) throw ImageDecodeException(source_, "bad GIF image data");
      output(code);
      old = code;
      continue;
    }
    uint8_t head;
    if (code < next && code != clear && code != eoi) {
      output(code);
      head = first[code];
    } else if (code == next) {
      // The code names the entry about to be added: the old string plus its own first pixel. With
      // minCode 2, codes 1 then 6 give pixel 1, then 1, 1.
      head = first[old];
      output(old);
      emit(head);
    } else {
      throw ImageDecodeException(source_, "bad GIF image data");
    }
    if (next < 4096) {
      prefix[next] = static_cast<int16_t>(old);
      suffix[next] = head;
      first[next] = first[old];
      ++next;
      // The width grows as soon as the next free code needs it: with minCode 2, adding entry 7
      // makes next 8 and codes go from 3 to 4 bits. A full table stays at 12 bits and takes no new
      // entries until a clear.
      if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
    }
    old = code;
  }
}

// Returns the shared canvas, which a later call for another frame overwrites. Going from frame 2
// to 5 draws 3, 4 and 5; going from 5 to 3 starts over and draws 0 to 3.
const ImageData& GifDecoder::Frame(int index) {
  if (index < 0 || index >= frameCount()) throw std::out_of_range("GIF frame index");
  if (index == current_) return canvas_;
  if (index < current_ || current_ < 0) {
    canvas_ = ImageData(width_, height_);
    saved_ = ImageData();
    current_ = -1;
  }
  while (current_ < index) {
    if (current_ >= 0) {
      const FrameInfo& prev = frames_[current_];
      // Disposal is put off until the next frame is drawn, so the canvas handed out still shows
      // the frame itself.
      if (prev.disposal == 2) ClearRect(prev);
      if (prev.disposal == 3 && !saved_.empty()) canvas_ = saved_;
    }
    const FrameInfo& f = frames_[current_ + 1];
    // Must come before Draw: the copy is what the canvas returns to once this frame is over.
    if (f.disposal == 3) saved_ = canvas_;
    try {
      Draw(f);
    } catch (...) {
      current_ = -1;  // canvas half drawn: start again next time
      throw;
    }
    ++current_;
  }
  return canvas_;
}

}  // namespace engine
