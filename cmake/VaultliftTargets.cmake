# vaultlift_library(NAME [SOURCES ...] [DEPENDS ...]): a static library. Without SOURCES it takes
# every .cc file of the calling folder, so adding a file needs no edit here.
function(vaultlift_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_SOURCES AND NOT "SOURCES" IN_LIST ARGN)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  endif()
  if(NOT ARG_SOURCES)  # a subsystem whose code has not been written yet
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${VAULTLIFT_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# vaultlift_test(NAME [SOURCES ...] DEPENDS ...): one GoogleTest executable registered with ctest.
# Without SOURCES it takes every .cc file of the calling folder (tests and their fixtures).
# On the Windows target ctest runs it through CMAKE_CROSSCOMPILING_EMULATOR (wine64).
function(vaultlift_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VAULTLIFT_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} vaultlift_test_support vaultlift_gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  # A hang fails its test instead of eating the whole run's time.
  set_tests_properties(${name} PROPERTIES
    # The POSIX build keeps each executable's data folder (and log) in the build tree.
    ENVIRONMENT "VAULTLIFT_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp;STATE_DIRECTORY=${CMAKE_BINARY_DIR}/test-tmp/${name}-state"
    TIMEOUT 900)
  if(CMAKE_CROSSCOMPILING)
    # Under wine every test executable shares one fixed data folder and its log, which the log
    # tests delete and read back: they take turns.
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK windows_data_folder)
  endif()
endfunction()
