# The fake OpenXR runtime of the tests: a shared library the Khronos loader finds through
# XR_RUNTIME_JSON (the manifest written here), and the paths the tests give the loader. Its source
# ends in .cc so the support library (every *.cpp here) does not take it in.
pkg_check_modules(FAKE_OPENXR QUIET openxr)
if(FAKE_OPENXR_FOUND)
  add_library(morvel_fake_openxr SHARED "${CMAKE_CURRENT_LIST_DIR}/FakeOpenXrRuntime.cc")
  target_include_directories(morvel_fake_openxr PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_include_directories(morvel_fake_openxr SYSTEM PRIVATE ${FAKE_OPENXR_INCLUDE_DIRS})
  target_link_libraries(morvel_fake_openxr PRIVATE PkgConfig::EPOXY)
  target_compile_options(morvel_fake_openxr PRIVATE -Wno-missing-field-initializers)
  set_target_properties(morvel_fake_openxr PROPERTIES CXX_VISIBILITY_PRESET hidden)
  morvel_warnings(morvel_fake_openxr)
  set(FAKE_OPENXR_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/fake_openxr_runtime.json")
  file(GENERATE OUTPUT "${FAKE_OPENXR_MANIFEST}" CONTENT
"{\n  \"file_format_version\": \"1.0.0\",\n  \"runtime\": {\n    \"name\": \"morvel fake runtime\",\n    \"library_path\": \"$<TARGET_FILE:morvel_fake_openxr>\"\n  }\n}\n")
  add_dependencies(morvel_test_support morvel_fake_openxr)
  target_compile_definitions(morvel_test_support PUBLIC
    MORVEL_FAKE_OPENXR_MANIFEST="${FAKE_OPENXR_MANIFEST}"
    MORVEL_FAKE_OPENXR_LIBRARY="$<TARGET_FILE:morvel_fake_openxr>")
  target_link_libraries(morvel_test_support PUBLIC ${CMAKE_DL_LIBS})
endif()
