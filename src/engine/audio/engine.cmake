# Audio: OpenAL Soft for output and capture, libsndfile for WAV/OGG/FLAC, mpg123 for MP3.
pkg_check_modules(MORVEL_AUDIO REQUIRED IMPORTED_TARGET openal sndfile libmpg123)
target_link_libraries(engine PUBLIC PkgConfig::MORVEL_AUDIO)
