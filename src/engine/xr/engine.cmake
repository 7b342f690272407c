# XR: the desktop and simulated backends need nothing beyond the engine; the OpenXR backend is
# built when Debian's loader (libopenxr-dev) is found.
pkg_check_modules(OPENXR IMPORTED_TARGET openxr)
file(GLOB_RECURSE OPENXR_SOURCES "${CMAKE_CURRENT_LIST_DIR}/openxr/*.cpp")
if(OPENXR_FOUND)
  # OpenXR structs are set up as `XrThing t{XR_TYPE_THING};`, the rest zeroed on purpose.
  set_source_files_properties(${OPENXR_SOURCES} PROPERTIES COMPILE_OPTIONS "-Wno-missing-field-initializers")
  # The Xlib graphics binding (SDL's X11 driver gives GLX contexts) needs Xlib itself.
  find_package(X11 REQUIRED)
  target_link_libraries(engine PUBLIC PkgConfig::OPENXR X11::X11)
  target_compile_definitions(engine PUBLIC MORVEL_HAVE_OPENXR=1)
else()
  set_source_files_properties(${OPENXR_SOURCES} PROPERTIES HEADER_FILE_ONLY ON)
  message(STATUS "OpenXR loader not found: the OpenXR backend is left out")
endif()
