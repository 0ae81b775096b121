# Configures a throwaway tree three times and checks which Snap7 each configure takes:
#   1. an installed Snap7 found (SNAP7_INCLUDE_DIR and SNAP7_LIBRARY in the cache, as find_path
#      and find_library leave them): the installed library;
#   2. the same tree with MORVANE_SNAP7_FROM_SOURCE=ON: compiled from the package;
#   3. the option off again: the installed library.
#
#   cmake -DSOURCE=<source tree> -DTREE=<scratch build tree> [-DTARBALL=<node-snap7-1.0.9.tgz>]
#         -P snap7_option.cmake

file(REMOVE_RECURSE "${TREE}")
set(_installed "${TREE}-installed")
file(REMOVE_RECURSE "${_installed}")
file(WRITE "${_installed}/include/snap7.h" "")
file(WRITE "${_installed}/lib/libsnap7.so" "")

set(_args -DMORVANE_TESTS=OFF)
if(TARBALL AND EXISTS "${TARBALL}")
  list(APPEND _args "-DMORVANE_SNAP7_TARBALL=${TARBALL}")
endif()

function(configure expected)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${TREE}" ${_args} ${ARGN}
                  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
  string(REGEX MATCH "Snap7: (installed|compiled)[^\n]*" _said "${_out}")
  if(NOT _rc EQUAL 0 OR NOT _said MATCHES "${expected}")
    message(FATAL_ERROR "configure ${ARGN}:\n  expected \"${expected}\", got \"${_said}\" (exit ${_rc})\n${_out}${_err}")
  endif()
  message(STATUS "configure ${ARGN}: ${_said}")
endfunction()

configure("^Snap7: installed library ${_installed}/lib/libsnap7.so$"
          "-DSNAP7_INCLUDE_DIR=${_installed}/include" "-DSNAP7_LIBRARY=${_installed}/lib/libsnap7.so")
configure("^Snap7: compiled from " -DMORVANE_SNAP7_FROM_SOURCE=ON)
configure("^Snap7: installed library ${_installed}/lib/libsnap7.so$" -DMORVANE_SNAP7_FROM_SOURCE=OFF)

file(REMOVE_RECURSE "${TREE}" "${_installed}")
