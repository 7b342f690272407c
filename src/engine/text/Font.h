#pragma once
// A font face: HarfBuzz shapes with it (in font units), FreeType rasterises its glyphs.
// Fonts are found by name: a file resources/Font/<name>.ttf|.otf, else one of the Debian fonts
// the player ships with under a known name ("OpenSansSemiBold", "OpenSansRegular", "dejavu", ...).
// Characters a font lacks are taken from its fallbacks (by default DejaVu Sans, which covers
// Arabic), so mixed Latin and Arabic text draws with every glyph.
// Main thread only (FreeType faces are not shared between threads).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct hb_font_t;

namespace engine {

class FontException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct GlyphBitmap {
  int width = 0, height = 0;
  int left = 0, top = 0;  // from the pen position on the baseline to the bitmap's top-left, pixels
  std::vector<uint8_t> coverage;  // width * height, top row first
};

class Font {
 public:
  // Throws FontException naming the file when it cannot be read as a font.
  static std::shared_ptr<Font> FromFile(const std::filesystem::path& file, const std::string& name = {});
  // By name (see above), cached; none when no file is known for the name.
  static std::shared_ptr<Font> Find(const std::string& name);
  // Open Sans Regular, falling back to DejaVu Sans.
  static std::shared_ptr<Font> Default();
  // Registers Resources::Load<Font>("Font/<name>") (Find on the last path element).
  static void RegisterResourceLoader();
  // The file a name stands for, or empty.
  static std::filesystem::path Locate(const std::string& name);

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& name() const { return name_; }
  const std::string& familyName() const { return family_; }
  uint32_t id() const { return id_; }
  int unitsPerEm() const { return upem_; }
  // In font units (descender negative).
  int ascender() const { return ascender_; }
  int descender() const { return descender_; }
  int lineGap() const { return lineGap_; }

  bool HasGlyph(uint32_t codepoint) const;
  uint32_t GlyphIndex(uint32_t codepoint) const;  // 0 when missing
  hb_font_t* hbFont() const { return hb_; }

  // Fonts asked, in order, for characters this one lacks.
  std::vector<std::shared_ptr<Font>> fallbacks;

  // Renders glyph at pixelSize (the em height in pixels).
  GlyphBitmap Rasterize(uint32_t glyphIndex, int pixelSize) const;

 private:
  Font() = default;
  std::string name_, family_;
  uint32_t id_ = 0;
  void* ftFace_ = nullptr;
  hb_font_t* hb_ = nullptr;
  int upem_ = 1000;
  int ascender_ = 800, descender_ = -200, lineGap_ = 0;
  mutable int currentPixelSize_ = 0;
};

}  // namespace engine
