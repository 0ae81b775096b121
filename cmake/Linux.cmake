# The Linux programs as Debian builds its packages, and for older systems.
#
# Hardening (all code, Snap7 included), as dpkg-buildflags gives on amd64: stack protector, stack
# clash protection, control-flow protection, fortified C library calls, read-only relocations
# bound at start-up, and position-independent executables. Fortification needs an
# optimised build and is left out under the sanitizers, which check the same calls themselves.
#
# MORVANE_GLIBC_2_28  programs that need no glibc newer than 2.28, from a build on glibc 2.31
#                     or older (Debian 11): see cmake/glibc-2.28.h. scripts/release builds so.

if(WIN32)
  return()
endif()

add_compile_options(-fstack-protector-strong -fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
  add_compile_options(-fcf-protection)
endif()
if(NOT MORVANE_SANITIZE AND NOT MORVANE_FUZZ)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
add_link_options(-Wl,-z,relro,-z,now)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

option(MORVANE_GLIBC_2_28 "Linux programs that need no glibc newer than 2.28" OFF)
if(MORVANE_GLIBC_2_28)
  add_compile_options(-include "${CMAKE_CURRENT_LIST_DIR}/glibc-2.28.h")
endif()
