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

# corvane_tests(NAME DIR <folder> LINKS ...)
# One GoogleTest executable per subsystem, from every *.cpp in <folder>; each TEST is a CTest case.
# Its main (cmake/test_main.cpp) gives every test process a temporary home and XDG folders.
# Saved fuzz inputs in <folder>/corpus/<target>/ are replayed by tests that read CORVANE_CORPUS_DIR.
function(corvane_tests name)
  cmake_parse_arguments(ARG "" "DIR" "LINKS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${CMAKE_SOURCE_DIR}/cmake/test_main.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    CORVANE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}"
    CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(labels unit ${ARG_LABELS})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # The discovered tests get their properties as one flat list, which splits a list of labels;
  # the labels are set afterwards, over the list of tests that discovery wrote.
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${label_script}
    "foreach(t IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${labels}\")\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()

# corvane_fuzz_target(NAME SOURCE <file> CORPUS <dir> LINKS ...)
# In a fuzzing build (clang, CORVANE_FUZZ) this is a libFuzzer binary; in every other build the
# same entry point is linked with a small driver that replays each saved input in CORPUS as an
# ordinary CTest case, so inputs that once crashed stay fixed (in a temporary home, as every test).
function(corvane_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS" "LINKS" ${ARGN})
  if(CORVANE_FUZZ)
    add_executable(${name} ${ARG_SOURCE})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  else()
    add_executable(${name}_replay ${ARG_SOURCE} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${ARG_LINKS})
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${ARG_CORPUS})
    set_tests_properties(${name}_replay PROPERTIES LABELS "unit;fuzz-replay" TIMEOUT 300)
  endif()
endfunction()
