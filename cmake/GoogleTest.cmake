# GoogleTest: Debian's packaged library on the native target; built from Debian's
# /usr/src/googletest sources for the cross target.
if(CMAKE_CROSSCOMPILING)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(VAULTLIFT_GTEST_LIBS gtest gmock)
else()
  find_package(GTest REQUIRED)
  set(VAULTLIFT_GTEST_LIBS GTest::gtest GTest::gmock)
endif()

add_library(vaultlift_gtest_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/test_main.cc)
target_include_directories(vaultlift_gtest_main PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(vaultlift_gtest_main PUBLIC ${VAULTLIFT_GTEST_LIBS} vaultlift_platform)
