# Video: FFmpeg demuxes (libavformat), decodes (libavcodec), converts uncommon pixel formats
# (libswscale) and resamples the sound (libswresample).
pkg_check_modules(MORVEL_VIDEO REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
target_link_libraries(engine PUBLIC PkgConfig::MORVEL_VIDEO)
