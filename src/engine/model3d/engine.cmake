# GLB import: the tinygltf header (Debian's includes <stb_image.h> without the stb/ prefix).
find_path(TINYGLTF_INCLUDE_DIR tiny_gltf.h REQUIRED)
target_include_directories(engine SYSTEM PRIVATE ${TINYGLTF_INCLUDE_DIR} /usr/include/stb)
