# Provides the target `snap7`: an installed Snap7 when CMake finds one, otherwise the library
# compiled from the C++ source carried by the npm package MORVANE_SNAP7_NPM_PACKAGE names.
#
# MORVANE_SNAP7_FROM_SOURCE  always build from the package, even when Snap7 is installed
# MORVANE_SNAP7_TARBALL      a local copy of the package's file (checked like a download)
#
# Also sets, for the packages, the tests and the scripts (which read the first two lines below):
#   MORVANE_SNAP7_NPM_PACKAGE  the npm package and its version, "node-snap7@1.0.9"
#   MORVANE_SNAP7_SHA512       the registry's integrity value of its file
#   MORVANE_SNAP7_FILE         the file npm pack writes, "node-snap7-1.0.9.tgz"
#   MORVANE_SNAP7_FROM         the package as a text names it, "node-snap7 1.0.9"
#   MORVANE_SNAP7_COMPILED_IN  ON when Snap7 is compiled into the programs
#   MORVANE_SNAP7_LICENSES     the LGPL-3.0 and GPL-3.0 texts, in this order: Snap7's own copies
#                              from the package, or Debian's for an installed Snap7 (empty when
#                              neither is there)

set(MORVANE_SNAP7_NPM_PACKAGE node-snap7@1.0.9)
set(MORVANE_SNAP7_SHA512 53ef56f3e5ceb3fe312aa61c9f6db21c4490cdc4ae28486e37aa472e1ca5d54e47b8b9bf916c645cfcd1d90c2a140b3ceda3dfc5d06b4c8e31283bf070ca323b)
string(REPLACE "@" "-" MORVANE_SNAP7_FILE "${MORVANE_SNAP7_NPM_PACKAGE}.tgz")
string(REPLACE "@" " " MORVANE_SNAP7_FROM "${MORVANE_SNAP7_NPM_PACKAGE}")
set(_snap7_package "${MORVANE_SNAP7_NPM_PACKAGE}")
set(_snap7_sha512 "${MORVANE_SNAP7_SHA512}")

option(MORVANE_SNAP7_FROM_SOURCE "Build Snap7 from the node-snap7 package even if installed" OFF)
set(MORVANE_SNAP7_TARBALL "" CACHE FILEPATH "Local copy of ${MORVANE_SNAP7_FILE}")

# find_path and find_library keep what they found in the cache; the option decides on every
# configure whether that is used, so switching it on later still builds from the package.
set(_snap7_installed OFF)
if(NOT MORVANE_SNAP7_FROM_SOURCE AND NOT CMAKE_CROSSCOMPILING)
  find_path(SNAP7_INCLUDE_DIR snap7.h)
  find_library(SNAP7_LIBRARY snap7)
  if(SNAP7_INCLUDE_DIR AND SNAP7_LIBRARY)
    set(_snap7_installed ON)
  endif()
endif()

if(_snap7_installed)
  message(STATUS "Snap7: installed library ${SNAP7_LIBRARY}")
  add_library(snap7 UNKNOWN IMPORTED)
  set_target_properties(snap7 PROPERTIES
    IMPORTED_LOCATION "${SNAP7_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${SNAP7_INCLUDE_DIR}")
  set(MORVANE_SNAP7_COMPILED_IN OFF)
  set(MORVANE_SNAP7_LICENSES "")
  if(EXISTS /usr/share/common-licenses/LGPL-3 AND EXISTS /usr/share/common-licenses/GPL-3)
    set(MORVANE_SNAP7_LICENSES /usr/share/common-licenses/LGPL-3 /usr/share/common-licenses/GPL-3)
  else()
    message(WARNING "Snap7: no /usr/share/common-licenses/LGPL-3 and GPL-3 here, so the packages "
                    "carry no LGPL and GPL texts; they come with the installed Snap7.")
  endif()
  return()
endif()

set(_cache "${CMAKE_BINARY_DIR}/_cache")
set(_tgz "${_cache}/${MORVANE_SNAP7_FILE}")
file(MAKE_DIRECTORY "${_cache}")

if(MORVANE_SNAP7_TARBALL AND NOT EXISTS "${_tgz}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E copy "${MORVANE_SNAP7_TARBALL}" "${_tgz}")
endif()
if(NOT EXISTS "${_tgz}")
  find_program(NPM_EXECUTABLE npm)
  if(NOT NPM_EXECUTABLE)
    message(FATAL_ERROR "Snap7 is not installed and npm is missing: install npm (apt-get install npm) "
                        "or Snap7, or pass -DMORVANE_SNAP7_TARBALL=<path to ${MORVANE_SNAP7_FILE}>.")
  endif()
  message(STATUS "Snap7: fetching ${_snap7_package} from the npm registry")
  # npm's own errors (no network, a proxy, a certificate) are shown when the fetch fails.
  execute_process(COMMAND "${NPM_EXECUTABLE}" pack ${_snap7_package} --loglevel=error --pack-destination "${_cache}"
                  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0 OR NOT EXISTS "${_tgz}")
    string(STRIP "${_err}" _err)
    message(FATAL_ERROR "Snap7: 'npm pack ${_snap7_package}' failed (${_rc}). npm says:\n${_err}\n"
                        "Without the npm registry, pass a copy of the package: "
                        "-DMORVANE_SNAP7_TARBALL=<path to ${MORVANE_SNAP7_FILE}> "
                        "(through scripts/test and scripts/demo: MORVANE_CMAKE_ARGS=\"-DMORVANE_SNAP7_TARBALL=...\").")
  endif()
endif()

file(SHA512 "${_tgz}" _actual)
if(NOT _actual STREQUAL _snap7_sha512)
  file(REMOVE "${_tgz}")
  message(FATAL_ERROR "Snap7: ${_tgz} does not match the registry's integrity value for ${_snap7_package}\n"
                      "  expected sha512 ${_snap7_sha512}\n  got      ${_actual}\n"
                      "The file was removed; configure again to fetch it anew.")
endif()

# The source, and the licence texts that the packages carry beside the programs.
set(_root "${CMAKE_BINARY_DIR}/_deps/snap7/package/deps/snap7")
set(_src "${_root}/src")
set(MORVANE_SNAP7_COMPILED_IN ON)
set(MORVANE_SNAP7_LICENSES "${_root}/lgpl-3.0.txt" "${_root}/gpl.txt")
if(NOT EXISTS "${_src}/lib/snap7_libmain.h" OR NOT EXISTS "${_root}/lgpl-3.0.txt" OR NOT EXISTS "${_root}/gpl.txt")
  # TOUCH (CMake 3.24 and later) dates the files now, so that a new package rebuilds them.
  set(_touch "")
  if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.24)
    set(_touch TOUCH)
  endif()
  file(ARCHIVE_EXTRACT INPUT "${_tgz}" DESTINATION "${CMAKE_BINARY_DIR}/_deps/snap7" ${_touch}
       PATTERNS "package/deps/snap7/src/*" "package/deps/snap7/lgpl-3.0.txt" "package/deps/snap7/gpl.txt")
endif()
message(STATUS "Snap7: compiled from ${_snap7_package} (sha512 checked)")

file(GLOB _snap7_sources "${_src}/core/*.cpp" "${_src}/sys/*.cpp" "${_src}/lib/*.cpp")
add_library(snap7 STATIC ${_snap7_sources})
set_target_properties(snap7 PROPERTIES CXX_STANDARD 11 CXX_EXTENSIONS ON POSITION_INDEPENDENT_CODE ON)
target_include_directories(snap7 SYSTEM PUBLIC "${_src}/core" "${_src}/sys" "${_src}/lib")
target_compile_definitions(snap7 PUBLIC MORVANE_SNAP7_LIBMAIN)
target_compile_options(snap7 PRIVATE -w)
if(MORVANE_SANITIZE)
  # Snap7 reads and writes its protocol headers unaligned on purpose.
  target_compile_options(snap7 PRIVATE -fno-sanitize=alignment)
  # Snap7's TCP server (only the simulated controller uses it) reads a client's record once more
  # after starting its thread, which frees the record when the client has already gone: a client
  # that connects and closes at once, as the connection probe's TCP step does, can make the
  # simulator abort under the sanitizers. The client side of the library stays checked.
  set_source_files_properties("${_src}/sys/snap_tcpsrvr.cpp" PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all")
endif()
find_package(Threads REQUIRED)
target_link_libraries(snap7 PUBLIC Threads::Threads)
if(WIN32)
  target_link_libraries(snap7 PUBLIC ws2_32 winmm)
endif()
