# The experience model: Unicode normalisation for the speech rules.
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
target_link_libraries(morvel PUBLIC PkgConfig::UTF8PROC)

# The document reader under libFuzzer (clang): scripts/fuzz-model builds it
# with the "fuzz" preset. It compiles the JSON layer and the model itself, so
# the rest of the tree need not build with clang.
option(MORVEL_FUZZ "Build the libFuzzer target of the experience document reader" OFF)
if(MORVEL_FUZZ)
  file(GLOB MODEL_FUZZ_SOURCES CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/model/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/engine/json/*.cpp")
  list(FILTER MODEL_FUZZ_SOURCES EXCLUDE REGEX "/model/FontHelper\\.cpp$")  # fonts need the whole engine
  add_executable(document_fuzz "${PROJECT_SOURCE_DIR}/fuzz/document_fuzz.cpp" ${MODEL_FUZZ_SOURCES}
                               "${CMAKE_CURRENT_SOURCE_DIR}/engine/core/Log.cpp")
  target_include_directories(document_fuzz PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(document_fuzz PRIVATE nlohmann_json::nlohmann_json spdlog::spdlog Threads::Threads
                                              PkgConfig::UTF8PROC)
  set(MODEL_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(document_fuzz PRIVATE ${MODEL_FUZZ_FLAGS} -g -O1)
  target_link_options(document_fuzz PRIVATE ${MODEL_FUZZ_FLAGS})
  morvel_warnings(document_fuzz)
endif()
