/*
 * Turns font names and files into shared Font objects that look up glyphs through HarfBuzz and
 * draw them through FreeType. Find tries the cache, then Locate for a path and FromFile to load
 * it, and keeps the font under the name asked for. Both libraries open the same file, and its
 * metrics stay in font units. Cached fonts are held until the process ends.
 */
#include "engine/text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

FT_Library Library() {
  // Initialised once, even with several threads calling. If the initialiser throws, the static
  // stays unset and the next call tries again.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) throw FontException("FreeType cannot start");
    return l;
  }();
  return lib;
}

// FromFile takes a number before it opens the file, so a failed load leaves a gap in the ids.
std::atomic<uint32_t> g_nextId{1};

// Keeps letters and digits in lower case, so "Open Sans-Bold" and "OpenSansBold" both become
// "opensansbold".
std::string Normalise(const std::string& name) {
  std::string out;
  for (unsigned char c : name)
    if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
  return out;
}

// Names the player knows for the Debian font packages it depends on.
const std::map<std::string, std::string>& SystemFonts() {
  static const std::map<std::string, std::string> m = {
      {"opensans", "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"},
      {"opensansregular", "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"},
      {"opensanssemibold", "/usr/share/fonts/truetype/open-sans/OpenSans-Semibold.ttf"},
      {"opensansbold", "/usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf"},
      {"opensanslight", "/usr/share/fonts/truetype/open-sans/OpenSans-Light.ttf"},
      {"opensansitalic", "/usr/share/fonts/truetype/open-sans/OpenSans-Italic.ttf"},
      {"opensansextrabold", "/usr/share/fonts/truetype/open-sans/OpenSans-ExtraBold.ttf"},
      {"opensanscondensedbold", "/usr/share/fonts/truetype/open-sans/OpenSans-CondBold.ttf"},
      {"opensanscondensedlight", "/usr/share/fonts/truetype/open-sans/OpenSans-CondLight.ttf"},
      {"dejavu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {"dejavusans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {"dejavusansbold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
      {"dejavusanscondensed", "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf"},
      {"dejavusansmono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
      {"dejavuserif", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"},
  };
  return m;
}

// Keyed by the name exactly as asked for: "OpenSans" and "opensans" are two entries, each with its
// own Font.
struct Cache {
  std::mutex m;
  std::map<std::string, std::shared_ptr<Font>> byName;
};
Cache& C() {
  static Cache c;
  return c;
}

}  // namespace

fs::path Font::Locate(const std::string& name) {
  if (name.empty()) return {};
  // Resource fonts win over system ones and are tried with the exact name; only the system table
  // uses the normalised one.
  for (const char* ext : {".ttf", ".otf", ".TTF", ".OTF"}) {
    fs::path p = Resources::Resolve("Font/" + name + ext);
    // With an error code, is_regular_file reports an unreadable path as false instead of throwing.
    std::error_code ec;
    if (!p.empty() && fs::is_regular_file(p, ec)) return p;
  }
  auto it = SystemFonts().find(Normalise(name));
  if (it != SystemFonts().end()) {
    std::error_code ec;
    if (fs::is_regular_file(it->second, ec)) return it->second;
  }
  return {};
}

std::shared_ptr<Font> Font::FromFile(const fs::path& file, const std::string& name) {
  std::shared_ptr<Font> f(new Font());
  f->id_ = g_nextId++;
  FT_Face face = nullptr;
  if (FT_New_Face(Library(), file.c_str(), 0, &face) != 0 || !face)
    throw FontException("Cannot read font " + file.string());
  if (!FT_IS_SCALABLE(face)) {
    // f does not own the face yet, so its destructor would not free it on this throw.
    FT_Done_Face(face);
    throw FontException("Font " + file.string() + " is not scalable");
  }
  f->ftFace_ = face;
  hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
  hb_face_t* hbFace = hb_face_create(blob, 0);
  // Drops only the local reference: the face keeps the blob, and the font keeps the face destroyed
  // below.
  hb_blob_destroy(blob);
  f->hb_ = hb_font_create(hbFace);
  hb_face_destroy(hbFace);
  f->upem_ = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  // With the scale equal to the units per em, HarfBuzz reports positions in font units, like the
  // FreeType metrics below.
  hb_font_set_scale(f->hb_, f->upem_, f->upem_);
  f->ascender_ = face->ascender;
  f->descender_ = face->descender;
  // The descender is normally negative. Height 2500, ascender 1900 and descender -500 leave 2500 -
  // 2400 = 100; a smaller height gives 0.
  f->lineGap_ = std::max(0, face->height - (face->ascender - face->descender));
  f->family_ = face->family_name ? face->family_name : "";
  f->name_ = name.empty() ? file.stem().string() : name;
  return f;
}

Font::~Font() {
  if (hb_) hb_font_destroy(hb_);
  if (ftFace_) FT_Done_Face(static_cast<FT_Face>(ftFace_));
}

std::shared_ptr<Font> Font::Find(const std::string& name) {
  {
    // Released before loading, because the nested Find for the fallback locks the same
    // non-recursive mutex.
    std::lock_guard lock(C().m);
    auto it = C().byName.find(name);
    if (it != C().byName.end()) return it->second;
  }
  fs::path file = Locate(name);
  // A miss is not cached, so a font that appears later can still be found.
  if (file.empty()) return nullptr;
  std::shared_ptr<Font> f;
  try {
    f = FromFile(file, name);
  } catch (const FontException& e) {
    Log::Error("{}", e.what());
    return nullptr;
  }
  // Stops the recursion: the nested call normalises to "dejavusans" and asks for no fallback of
  // its own. Other fonts go without one if DejaVu is absent.
  if (Normalise(name) != "dejavusans" && Normalise(name) != "dejavu")
    if (auto fallback = Find("DejaVuSans")) f->fallbacks.push_back(fallback);
  std::lock_guard lock(C().m);
  // If another thread loaded the same name meanwhile, emplace keeps the first font and both
  // callers get that one.
  return C().byName.emplace(name, f).first->second;
}

std::shared_ptr<Font> Font::Default() {
  if (auto f = Find("OpenSansRegular")) return f;
  if (auto f = Find("DejaVuSans")) return f;
  throw FontException("No font: install fonts-open-sans or fonts-dejavu-core");
}

void Font::RegisterResourceLoader() {
  Resources::RegisterLoader<Font>([](const std::string& path) -> std::shared_ptr<Font> {
    return Find(fs::path(path).filename().string());
  });
}

// Returns 0, the index of the missing-glyph shape, when the font does not map the codepoint;
// HasGlyph relies on this.
uint32_t Font::GlyphIndex(uint32_t codepoint) const {
  hb_codepoint_t g = 0;
  return hb_font_get_nominal_glyph(hb_, codepoint, &g) ? g : 0;
}

bool Font::HasGlyph(uint32_t codepoint) const { return GlyphIndex(codepoint) != 0; }

// Returns an empty bitmap on failure. It changes the face's size and glyph slot although it is
// const, so calls on one font must not overlap.
GlyphBitmap Font::Rasterize(uint32_t glyphIndex, int pixelSize) const {
  GlyphBitmap out;
  auto face = static_cast<FT_Face>(ftFace_);
  pixelSize = std::clamp(pixelSize, 1, 512);
  if (currentPixelSize_ != pixelSize) {
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return out;
    // Recorded only on success, so a refused size is tried again next time.
    currentPixelSize_ = pixelSize;
  }
  if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) != 0) return out;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return out;
  const FT_Bitmap& bm = face->glyph->bitmap;
  // The copy below assumes one byte of coverage per pixel, so other pixel formats give an empty
  // bitmap.
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return out;
  out.width = static_cast<int>(bm.width);
  out.height = static_cast<int>(bm.rows);
  out.left = face->glyph->bitmap_left;
  out.top = face->glyph->bitmap_top;
  out.coverage.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  // Rows are copied singly because the source pitch can differ from the width: with width 5 and
  // pitch 8, row 2 starts at 16 in the source and 10 in coverage. A blank glyph such as a space
  // has no rows.
  for (int y = 0; y < out.height; ++y)
    std::copy_n(bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch, out.width,
                out.coverage.begin() + static_cast<ptrdiff_t>(y) * out.width);
  return out;
}

}  // namespace engine
