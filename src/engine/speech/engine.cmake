# Speech: pocketsphinx with Debian's en-US model (pocketsphinx-en-us), libsamplerate for 16 kHz.
# Debian's sphinxbase.pc names an include folder that does not exist: take its flags without
# the imported target's path check.
pkg_check_modules(MORVEL_SPEECH REQUIRED pocketsphinx sphinxbase samplerate)
set(MORVEL_SPEECH_INCLUDES "")
foreach(dir ${MORVEL_SPEECH_INCLUDE_DIRS})
  if(EXISTS "${dir}")
    list(APPEND MORVEL_SPEECH_INCLUDES "${dir}")
  endif()
endforeach()
target_include_directories(engine PRIVATE ${MORVEL_SPEECH_INCLUDES})
target_link_libraries(engine PUBLIC ${MORVEL_SPEECH_LINK_LIBRARIES})
set(MORVEL_SPEECH_MODEL_DIR "/usr/share/pocketsphinx/model/en-us" CACHE PATH "pocketsphinx en-US model folder")
target_compile_definitions(engine PRIVATE MORVEL_SPEECH_MODEL_DIR="${MORVEL_SPEECH_MODEL_DIR}")
