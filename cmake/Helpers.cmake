# Warnings for our own targets only; third-party headers come in as SYSTEM.
function(morvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(MORVEL_WERROR)
    # g++ 12 reports these falsely inside the standard library at -O2 and -O3 (the bench preset);
    # they stay warnings.
    target_compile_options(${target} PRIVATE -Werror -Wno-error=array-bounds -Wno-error=stringop-overflow
                                             -Wno-error=stringop-overread -Wno-error=maybe-uninitialized
                                             -Wno-error=restrict)
  endif()
endfunction()

# Every folder under tests/ with sources becomes one executable per label:
#   *_test.cpp      -> label unit
#   *_it_test.cpp   -> label integration
#   *_gl_test.cpp   -> label gl
# The unit and integration executables of folders under MORVEL_THREADED_TEST_FOLDERS are labelled
# unit_threads and integration_threads instead (the ThreadSanitizer run picks "threads") and join
# the target threaded_tests.
function(morvel_add_test_folder dir)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${dir}")
  string(REPLACE "/" "_" base "${rel}")
  set(threaded FALSE)
  foreach(t ${MORVEL_THREADED_TEST_FOLDERS})
    if(rel STREQUAL t OR rel MATCHES "^${t}/")
      set(threaded TRUE)
    endif()
  endforeach()
  file(GLOB all CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  set(unit "")
  set(integ "")
  set(gl "")
  foreach(f ${all})
    if(f MATCHES "_gl_test\\.cpp$")
      list(APPEND gl ${f})
    elseif(f MATCHES "_it_test\\.cpp$")
      list(APPEND integ ${f})
    else()
      list(APPEND unit ${f})
    endif()
  endforeach()
  foreach(kind unit integration gl)
    if(kind STREQUAL "unit")
      set(srcs ${unit})
      set(name "test_${base}")
    elseif(kind STREQUAL "integration")
      set(srcs ${integ})
      set(name "test_${base}_it")
    else()
      set(srcs ${gl})
      set(name "test_${base}_gl")
    endif()
    if(kind STREQUAL "unit" AND NOT MORVEL_UNIT_TESTS)
      set(srcs "")
    endif()
    if(srcs)
      add_executable(${name} ${srcs})
      target_link_libraries(${name} PRIVATE morvel_test_support)
      if(MORVEL_TEST_PCH)
        target_precompile_headers(${name} REUSE_FROM morvel_test_support)
      endif()
      if(name IN_LIST MORVEL_OWN_NETWORK_TESTS)
        # Each test process on a loopback of its own: its fake service's fixed port is its alone.
        set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/own-network")
      endif()
      morvel_warnings(${name})
      # One label per test (gtest_discover_tests flattens a list of them); label filters are
      # regular expressions, so "unit_threads" still matches "unit".
      set(label ${kind})
      if(kind STREQUAL "unit")
        add_dependencies(unit_tests ${name})
      endif()
      if(threaded AND NOT kind STREQUAL "gl")
        set(label ${kind}_threads)
        add_dependencies(threaded_tests ${name})
      endif()
      # A parallel run starts the costliest first (until ctest has times of its own): the long
      # processes then run beside the many short tests instead of after them.
      if(rel STREQUAL "install" OR rel STREQUAL "journeys")
        set(cost 100)
      elseif(kind STREQUAL "integration")
        set(cost 10)
      elseif(kind STREQUAL "gl")
        set(cost 5)
      else()
        set(cost 1)
      endif()
      if(MORVEL_TESTS_PER_PROGRAM)
        # One process for all the tests of a program: under ASan, starting a process costs more
        # than most unit tests (the instrumented libraries' relocations and globals).
        add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
        set_tests_properties(${name} PROPERTIES LABELS ${label} COST ${cost})
      else()
        gtest_discover_tests(${name}
          WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
          PROPERTIES LABELS ${label} COST ${cost}
          DISCOVERY_TIMEOUT 60)
      endif()
    endif()
  endforeach()
endfunction()
