# Run by cpack before it installs the files of a package (cmake/CPackOptions.cmake): the folder of
# the check_morvane link under /usr for that package.
if(CPACK_GENERATOR STREQUAL "RPM")
  set(ENV{MORVANE_NAGIOS_PLUGIN_DIR} "lib64/nagios/plugins")
else()
  unset(ENV{MORVANE_NAGIOS_PLUGIN_DIR})
endif()
