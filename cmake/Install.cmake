# Installs the player in the usual layout and packs it as a Debian package:
#   bin/morvel-player
#   share/morvel-player/            the resources (found there from the executable at run time)
#   share/applications/             the desktop entry
#   share/icons/hicolor/256x256/    the icon
# `cmake --install <build>` copies what was built; `cpack` in the build folder makes the .deb.
include(GNUInstallDirs)

# Installing and packing copy the built player; they never rebuild the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS morvel-player RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY "${PROJECT_SOURCE_DIR}/resources/" DESTINATION ${CMAKE_INSTALL_DATADIR}/morvel-player
        PATTERN "*.sql" EXCLUDE
        PATTERN "icons" EXCLUDE
        PATTERN "samples-src" EXCLUDE)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/morvel-player.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${PROJECT_SOURCE_DIR}/resources/icons/morvel-player.png"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "morvel-player")
set(CPACK_PACKAGE_VENDOR "morvel-player developers")
set(CPACK_PACKAGE_CONTACT "morvel-player developers <dev@morvel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Player for immersive learning experiences")
set(CPACK_PACKAGE_DESCRIPTION "Plays immersive learning experiences: 360-degree pictures and videos and\n void scenes holding interactive tags, on a desktop with OpenGL 3.3.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fonts are read by path; the libraries come from shlibdeps and are added to these.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-open-sans, fonts-dejavu-core")
# GL comes through libepoxy at run time: a driver (Mesa's software one at least) must be there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_STRIP_FILES ON)
include(CPack)
