# Helpers shared by every subsystem's CMakeLists.

# corvane_library(NAME [STATIC|SHARED] DIR <folder> [LINKS ...])
# Builds every *.cpp directly below <folder> (and below its listed SUBDIRS) into one library.
function(corvane_library name kind)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS;PUBLIC_INCLUDE" ${ARGN})
  set(sources)
  foreach(d ${ARG_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND sources ${s})
  endforeach()
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// nothing built yet\n")
    list(APPEND sources ${stub})
  endif()
  add_library(${name} ${kind} ${sources})
  target_include_directories(${name} PUBLIC ${ARG_PUBLIC_INCLUDE})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# corvane_tests(NAME DIR <folder> | DIRS <folder>... LINKS ... [LABELS ...])
# One GoogleTest executable per subsystem, from every *.cpp in <folder> or in each
# folder of DIRS (rooms: a test finds its data under CORVANE_SOURCE_DIR); each TEST is a CTest
# case. No test file carries definitions of its own: a file with any would be left out of the
# sanitizer tree's unity build.
# Its main (cmake/test_main.cpp) gives every test process a temporary home and XDG folders.
# Saved fuzz inputs in <folder>/corpus/<target>/ are replayed by tests that read CORVANE_CORPUS_DIR.
# Every case carries what it needs to run: the offscreen platform, a time-out and its labels.
function(corvane_tests name)
  cmake_parse_arguments(ARG "" "DIR" "DIRS;LINKS;LABELS" ${ARGN})
  if(NOT CORVANE_BUILD_TESTS)
    return()
  endif()
  set(sources)
  foreach(d ${ARG_DIR} ${ARG_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND sources ${s})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${CMAKE_SOURCE_DIR}/cmake/test_main.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock Threads::Threads)
  # Helpers every test may use (test_file_size_limit.h).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake)
  if(CORVANE_SANITIZE)
    # Warnings stop the sanitizer tree in the program's code; the tests' own code is not held
    # to that yet.
    target_compile_options(${name} PRIVATE -Wno-error)
  endif()
  if(ARG_DIR)
    target_compile_definitions(${name} PRIVATE
      CORVANE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}")
  endif()
  target_compile_definitions(${name} PRIVATE
    CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CORVANE_TEST_TMP="${CMAKE_BINARY_DIR}/test-tmp")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests hands its PROPERTIES on as one flat list, so a value that is itself a
  # list (two labels, two variables) would shift every pair after it. The properties are set
  # afterwards instead, over the list of tests that discovery wrote.
  set(labels unit ${ARG_LABELS})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${script}
    "foreach(t IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${labels}\" TIMEOUT 300\n"
    "    ENVIRONMENT \"QT_QPA_PLATFORM=offscreen\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# corvane_fuzz_target(NAME SOURCE <file> CORPUS <dir> LINKS ...)
# The same entry point is linked with a small driver that replays each saved input in CORPUS as
# an ordinary CTest case, so inputs that once crashed stay fixed (in a temporary home, as every
# test). In a fuzzing build (clang, CORVANE_FUZZ) it is also a libFuzzer binary, built only on
# request (tools/run-fuzzers), and listed with its corpus in <build>/fuzz-targets.txt.
function(corvane_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS" "LINKS" ${ARGN})
  if(CORVANE_FUZZ)
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCE})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer -Wno-error)  # as the tests (corvane_tests)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LINKS})
    get_filename_component(source_dir ${ARG_SOURCE} DIRECTORY)
    set_property(GLOBAL APPEND PROPERTY CORVANE_FUZZ_TARGETS "${name}\t${ARG_CORPUS}\t${source_dir}")
  endif()
  if(CORVANE_BUILD_TESTS)
    add_executable(${name}_replay ${ARG_SOURCE} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    if(CORVANE_SANITIZE)
      target_compile_options(${name}_replay PRIVATE -Wno-error)  # as the tests (corvane_tests)
    endif()
    target_link_libraries(${name}_replay PRIVATE ${ARG_LINKS})
    target_compile_definitions(${name}_replay PRIVATE CORVANE_TEST_TMP="${CMAKE_BINARY_DIR}/test-tmp")
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${ARG_CORPUS})
    set_tests_properties(${name}_replay PROPERTIES LABELS "unit;fuzz-replay" TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# Writes <build>/fuzz-targets.txt: one "<target> TAB <corpus folder> TAB <source folder>" line per
# libFuzzer target, for tools/run-fuzzers.
function(corvane_write_fuzz_list)
  get_property(targets GLOBAL PROPERTY CORVANE_FUZZ_TARGETS)
  string(REPLACE ";" "\n" lines "${targets}")
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${lines}\n")
endfunction()

# In a sanitizer build every executable (tests, the program, the simulator, fuzz targets) carries
# the sanitizer settings the suite needs: a report ends the process with a failure, and the
# leak check ignores what system libraries keep for the life of the process
# (cmake/lsan.supp). So a test, or a program a test starts, needs nothing in its environment.
function(corvane_sanitizer_defaults)
  file(READ ${CMAKE_SOURCE_DIR}/cmake/lsan.supp supp)
  string(REGEX REPLACE "#[^\n]*" "" supp "${supp}")
  string(REGEX REPLACE "\n+" "\n" supp "${supp}")
  string(STRIP "${supp}" supp)
  string(REPLACE "\n" "\\n" supp "${supp}")
  set(out ${CMAKE_BINARY_DIR}/sanitizer_defaults.cpp)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/sanitizer_defaults.cpp.in ${out} @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/lsan.supp)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs d)
    get_property(sub DIRECTORY ${d} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${sub})
    get_property(targets DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "EXECUTABLE")
        target_sources(${t} PRIVATE ${out})
      endif()
    endforeach()
  endwhile()
endfunction()
