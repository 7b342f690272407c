# Text: FreeType rasterises glyphs, HarfBuzz shapes runs, FriBidi orders mixed-direction lines.
pkg_check_modules(MORVEL_TEXT REQUIRED IMPORTED_TARGET freetype2 harfbuzz fribidi)
target_link_libraries(engine PUBLIC PkgConfig::MORVEL_TEXT)
