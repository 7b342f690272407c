# Culture-sensitive ordering of names (ICU collation).
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
target_link_libraries(morvel PRIVATE PkgConfig::ICU)
