# Third-party libraries, as the same imported targets on both targets:
#   vaultlift::sqlite3, vaultlift::zlib, vaultlift::minizip (headers as <minizip/zip.h>), and on
#   POSIX hosts vaultlift::gsf (compound files) and vaultlift::curl (HTTP client).
# Native: Debian's -dev packages. Windows: zlib from libz-mingw-w64-dev; SQLite and minizip built
# from Debian's source packages by scripts/build-windows-deps into VAULTLIFT_WINDOWS_DEPS.

if(CMAKE_CROSSCOMPILING)
  set(VAULTLIFT_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/windows-deps" CACHE PATH
      "Prefix holding SQLite and minizip built for Windows by scripts/build-windows-deps")

  find_library(VAULTLIFT_MINGW_ZLIB NAMES libz.a z REQUIRED)
  find_path(VAULTLIFT_MINGW_ZLIB_INCLUDE zlib.h REQUIRED)
  add_library(vaultlift::zlib STATIC IMPORTED GLOBAL)
  set_target_properties(vaultlift::zlib PROPERTIES
    IMPORTED_LOCATION ${VAULTLIFT_MINGW_ZLIB}
    INTERFACE_INCLUDE_DIRECTORIES ${VAULTLIFT_MINGW_ZLIB_INCLUDE})

  # A fresh clone has no Windows build of SQLite and minizip yet: make it now, once per folder
  # (the script keeps a finished build and returns at once when asked again).
  if(NOT EXISTS ${VAULTLIFT_WINDOWS_DEPS}/lib/libsqlite3.a OR
     NOT EXISTS ${VAULTLIFT_WINDOWS_DEPS}/lib/libminizip.a OR
     NOT EXISTS ${VAULTLIFT_WINDOWS_DEPS}/include/minizip/zip.h)
    set(deps_command bash ${PROJECT_SOURCE_DIR}/scripts/build-windows-deps ${VAULTLIFT_WINDOWS_DEPS})
    list(JOIN deps_command " " deps_command_text)
    message(STATUS "Building SQLite and minizip for Windows: ${deps_command_text}")
    execute_process(COMMAND ${deps_command} RESULT_VARIABLE deps_result)
    if(NOT deps_result EQUAL 0 OR NOT EXISTS ${VAULTLIFT_WINDOWS_DEPS}/lib/libminizip.a)
      message(FATAL_ERROR "The Windows dependencies are missing from ${VAULTLIFT_WINDOWS_DEPS} and "
                          "could not be built. Run scripts/install-packages (as root), then\n"
                          "  ${deps_command_text}\nand configure again.")
    endif()
  endif()
  file(MAKE_DIRECTORY ${VAULTLIFT_WINDOWS_DEPS}/include)
  add_library(vaultlift::sqlite3 STATIC IMPORTED GLOBAL)
  set_target_properties(vaultlift::sqlite3 PROPERTIES
    IMPORTED_LOCATION ${VAULTLIFT_WINDOWS_DEPS}/lib/libsqlite3.a
    INTERFACE_INCLUDE_DIRECTORIES ${VAULTLIFT_WINDOWS_DEPS}/include)

  add_library(vaultlift::minizip STATIC IMPORTED GLOBAL)
  set_target_properties(vaultlift::minizip PROPERTIES
    IMPORTED_LOCATION ${VAULTLIFT_WINDOWS_DEPS}/lib/libminizip.a
    INTERFACE_INCLUDE_DIRECTORIES ${VAULTLIFT_WINDOWS_DEPS}/include
    INTERFACE_LINK_LIBRARIES vaultlift::zlib)
else()
  find_package(PkgConfig REQUIRED)
  find_package(SQLite3 REQUIRED)
  find_package(ZLIB REQUIRED)
  pkg_check_modules(VAULTLIFT_MINIZIP REQUIRED IMPORTED_TARGET minizip)
  pkg_check_modules(VAULTLIFT_GSF REQUIRED IMPORTED_TARGET libgsf-1)
  pkg_check_modules(VAULTLIFT_CURL REQUIRED IMPORTED_TARGET libcurl>=7.80)

  add_library(vaultlift::sqlite3 INTERFACE IMPORTED GLOBAL)
  target_link_libraries(vaultlift::sqlite3 INTERFACE SQLite::SQLite3)
  add_library(vaultlift::zlib INTERFACE IMPORTED GLOBAL)
  target_link_libraries(vaultlift::zlib INTERFACE ZLIB::ZLIB)
  # Debian's minizip.pc points its include path into minizip/; we include <minizip/...>.
  add_library(vaultlift::minizip INTERFACE IMPORTED GLOBAL)
  target_link_libraries(vaultlift::minizip INTERFACE PkgConfig::VAULTLIFT_MINIZIP vaultlift::zlib)
  add_library(vaultlift::gsf INTERFACE IMPORTED GLOBAL)
  target_link_libraries(vaultlift::gsf INTERFACE PkgConfig::VAULTLIFT_GSF)
  # libcurl with OpenSSL (Debian's libcurl4-openssl-dev).
  add_library(vaultlift::curl INTERFACE IMPORTED GLOBAL)
  target_link_libraries(vaultlift::curl INTERFACE PkgConfig::VAULTLIFT_CURL)
endif()
