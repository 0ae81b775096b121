# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE, cmake/Packaging.cmake).

if(CPACK_GENERATOR STREQUAL "DEB")
  # dpkg-shlibdeps names the packages of the libraries the programs link; without dpkg-dev only
  # the C library's package can be named, by hand.
  find_program(MORVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT MORVANE_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.28)")
  endif()
endif()

# The link check_morvane goes where the distribution keeps Nagios plugins: /usr/lib64/nagios/plugins
# on RPM systems (the RPM packages of the monitoring plugins use it), /usr/lib/nagios/plugins on
# Debian. The install rule reads the folder from the environment (cmake/Packaging.cmake).
set(CPACK_INSTALL_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/PluginDir.cmake")

if(CPACK_GENERATOR STREQUAL "RPM")
  # Keeps empty scriptlets out of the package, which would make it require /bin/sh (cmake/rpmbuild).
  set(RPMBUILD_EXECUTABLE "${CMAKE_CURRENT_LIST_DIR}/rpmbuild" CACHE FILEPATH "rpmbuild for cpack" FORCE)
endif()
