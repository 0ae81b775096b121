# Install rules and packages.
#
# Linux:   cmake --install puts the programs in bin/ and the README and the sample profiles in
#          share/doc/morvane/; `cpack -G DEB` in the build tree makes a Debian package whose
#          dependencies dpkg-shlibdeps takes from what the programs link.
# Windows: `cpack -G ZIP` in the cross-build tree makes a zip laid out like PRTG's program
#          folder: "Custom Sensors/EXEXML" with morvane.exe, the marker and the profiles, beside
#          the simulator, the README and a short install text.

include(GNUInstallDirs)

set(_examples
  examples/S7-300.Prf
  examples/S7-400.Prf
  examples/Logo.Prf
  examples/Demo.Prf)

if(WIN32)
  set(_sensor_dir "Custom Sensors/EXEXML")
  set(_tools_dir "Simulator")

  install(TARGETS morvane RUNTIME DESTINATION "${_sensor_dir}")
  install(TARGETS morvane-plcsim RUNTIME DESTINATION "${_tools_dir}")
  install(FILES ${_examples} DESTINATION "${_sensor_dir}")
  install(FILES examples/demo.timers DESTINATION "${_tools_dir}")
  install(FILES tools/plcsim/README.md DESTINATION "${_tools_dir}" RENAME morvane-plcsim.md)

  # The marker that makes the folder an installation of the PRTG flavour: an empty file.
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/Morvane.PrtgXml" "")
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/Morvane.PrtgXml" DESTINATION "${_sensor_dir}")

  set(_install_text [=[
Morvane @PROJECT_VERSION@ for PRTG Network Monitor

1. Copy the folder "Custom Sensors" of this zip into PRTG's program folder on
   the probe system, usually
       C:\Program Files (x86)\PRTG Network Monitor
   so that morvane.exe, Morvane.PrtgXml and the profiles (*.Prf) end up in
       ...\PRTG Network Monitor\Custom Sensors\EXEXML
   Morvane.PrtgXml is an empty file; it must stay there, it marks the folder.

2. Copy one of the sample profiles (S7-300.Prf, S7-400.Prf, Logo.Prf) to a
   name of your own, e.g. Plant1.Prf, and enter your controller's address,
   rack and slot (or TSAPs) and your timers. Every line is explained in it.

3. In PRTG, add an "EXE/Script Advanced" sensor to the controller's device,
   choose morvane.exe and put in "Parameters", for example:
       Plant1.Prf Strt=10,No=8
   This reads the timers T10 to T17 as eight channels.

4. If PRTG does not start the sensor in the EXEXML folder, create the file
   C:\Prtg_Path.Txt with one line: PRTG's program folder, e.g.
       C:\Program Files (x86)\PRTG Network Monitor\

To try it without a controller, start the simulator on the probe system:
    Simulator\morvane-plcsim.exe --timers Simulator\demo.timers --seconds 3600
and add a sensor with the parameters "Demo.Prf Strt=10,No=8": Demo.Prf
reads the simulator at 127.0.0.1 (see Simulator\morvane-plcsim.md).
README.md describes every parameter, profile line and message.
]=])
  string(CONFIGURE "${_install_text}" _install_text @ONLY)
  file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/INSTALL.txt" CONTENT "${_install_text}" NEWLINE_STYLE CRLF)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/INSTALL.txt" README.md DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(_doc_dir "${CMAKE_INSTALL_DATAROOTDIR}/doc/morvane")
  install(TARGETS morvane morvane-plcsim RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(FILES README.md DESTINATION "${_doc_dir}")
  install(FILES tools/plcsim/README.md DESTINATION "${_doc_dir}" RENAME morvane-plcsim.md)
  install(FILES ${_examples} examples/demo.timers DESTINATION "${_doc_dir}/examples")

  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VENDOR "Morvane")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "S7 controller timers as sensor channels for network monitors")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Morvane reads a run of up to 127 timers from a Siemens S7 controller or a\n"
    "LOGO! once per call, through the Snap7 library, and prints them as channels\n"
    "for a network monitor: as the XML result of PRTG's EXE/XML sensors or as\n"
    "lines for monitors that read script output. The package holds the sensor,\n"
    "morvane-plcsim (a simulated controller for trying profiles) and sample\n"
    "profiles.")
set(MORVANE_PACKAGE_CONTACT "Morvane developers <morvane@example.org>" CACHE STRING
    "Maintainer of the packages, as \"Name <address>\"")
set(CPACK_PACKAGE_CONTACT "${MORVANE_PACKAGE_CONTACT}")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

# Debian package: morvane_<version>_<arch>.deb. The dependencies come from dpkg-shlibdeps, so
# they are exactly the shared libraries the programs link (the C and C++ runtimes; Snap7 is
# compiled in).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(MORVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(MORVANE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Without dpkg-dev the runtimes a GCC build links are named by hand.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

include(CPack)
