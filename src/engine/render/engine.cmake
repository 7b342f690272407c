# Rendering: SDL2 window and OpenGL 3.3 core through libepoxy (found in cmake/Dependencies.cmake).
target_link_libraries(engine PUBLIC SDL2::SDL2 PkgConfig::EPOXY)
