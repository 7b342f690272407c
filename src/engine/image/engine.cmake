# Pictures: libjpeg-turbo for JPEG, stb_image / stb_image_write / stb_image_resize for the rest.
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
target_link_libraries(engine PUBLIC PkgConfig::TURBOJPEG PkgConfig::STB)
