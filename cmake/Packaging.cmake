# Install rules and packages.
#
# Linux:   cmake --install puts the programs in bin/ and the README, the reference, the licence
#          files and the sample profiles in share/doc/morvane/, the manual pages in share/man/man1/ and the
#          link check_morvane among the Nagios plugins; `cpack -G DEB` in the build tree makes a
#          Debian package whose dependencies dpkg-shlibdeps takes from what the programs link,
#          `cpack -G RPM` the same files as an RPM package (the link in lib64/nagios/plugins),
#          and the target `tarball` morvane-<version>-linux-x86_64.tar.gz (cmake/Tarball.cmake).
# Windows: `cpack -G ZIP` in the cross-build tree makes a zip laid out like PRTG's program
#          folder: "Custom Sensors/EXEXML" with morvane.exe, the marker and the profiles, beside
#          the simulator, the README, the reference, the licence files and a short install text; beside
#          morvane.exe a copy named check_morvane.exe, which runs as a Nagios plugin.
#
# Every install carries LICENSE, THIRD-PARTY.md and the LGPL-3.0 and GPL-3.0 texts of the Snap7
# in the programs (see cmake/Snap7.cmake), as LGPL-3.0.txt and GPL-3.0.txt.

include(GNUInstallDirs)

set(_examples
  examples/S7-300.Prf
  examples/S7-400.Prf
  examples/Logo.Prf
  examples/Demo.Prf
  examples/S7-1500.Prf)

set(MORVANE_PACKAGE_CONTACT "Morvane developers <morvane@example.org>" CACHE STRING
    "Maintainer of the packages, as \"Name <address>\"")

# Writes `text` to `path` unless the file holds it already, so that its time stamp moves only with
# its content.
function(morvane_write_if_changed path text)
  set(_old "")
  if(EXISTS "${path}")
    file(READ "${path}" _old)
  endif()
  if(NOT "${_old}" STREQUAL "${text}")
    file(WRITE "${path}" "${text}")
  endif()
endfunction()

# Compresses `input` into `output` with gzip's best compression and without a name or time stamp,
# as Debian's policy asks for manual pages and changelogs; only when the input changed.
function(morvane_gzip input output)
  if(EXISTS "${output}" AND NOT "${input}" IS_NEWER_THAN "${output}")
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${input}")
  find_program(MORVANE_GZIP gzip REQUIRED)
  execute_process(COMMAND "${MORVANE_GZIP}" -9nc "${input}" OUTPUT_FILE "${output}" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "gzip ${input} failed (${_rc})")
  endif()
endfunction()

# The installed README and the users' reference beside it: the simulator's document is installed
# under another name than in the source tree, and the benchmark and the documents for developers
# are not installed at all, so their links are rewritten.
function(morvane_installed_readme simulator_document)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/docs/reference.md")
  file(READ "${PROJECT_SOURCE_DIR}/README.md" _text)
  string(REPLACE "](tools/plcsim/README.md)" "](${simulator_document})" _text "${_text}")
  string(REPLACE "[bench/README.md](bench/README.md)" "`bench/README.md` in the source" _text "${_text}")
  string(REPLACE "](docs/reference.md" "](reference.md" _text "${_text}")
  # The documents for developers stay in the source.
  string(REGEX REPLACE "\\[([^]]*)\\]\\((docs/[^)]*)\\)" "\\1 (`\\2` in the source)" _text "${_text}")
  morvane_write_if_changed("${PROJECT_BINARY_DIR}/install/README.md" "${_text}")
  file(READ "${PROJECT_SOURCE_DIR}/docs/reference.md" _text)
  string(REPLACE "](../README.md" "](README.md" _text "${_text}")
  string(REPLACE "](../tools/plcsim/README.md)" "](${simulator_document})" _text "${_text}")
  morvane_write_if_changed("${PROJECT_BINARY_DIR}/install/reference.md" "${_text}")
endfunction()

# /usr/share/doc/morvane/copyright of the Debian package, in Debian's machine-readable format:
# Morvane under the MIT licence (Expat, as Debian names it), and Snap7 under the LGPL when it is
# compiled in.
function(morvane_debian_copyright path)
  file(READ "${PROJECT_SOURCE_DIR}/LICENSE" _mit)
  string(FIND "${_mit}" "Permission is hereby granted" _at)
  string(SUBSTRING "${_mit}" ${_at} -1 _mit)
  string(STRIP "${_mit}" _mit)
  # A license paragraph's text: each line indented by one blank, an empty line written " .".
  string(REPLACE "\n" "\n " _mit " ${_mit}")
  string(REPLACE "\n \n" "\n .\n" _mit "${_mit}")
  string(CONCAT _text
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: Morvane\n"
    "Upstream-Contact: ${MORVANE_PACKAGE_CONTACT}\n"
    "\n"
    "Files: *\n"
    "Copyright: 2026 the Morvane developers\n"
    "License: Expat\n")
  if(MORVANE_SNAP7_COMPILED_IN)
    string(CONCAT _text "${_text}"
      "\n"
      "Files: deps/snap7/*\n"
      "Copyright: 2013, 2015 Davide Nardella\n"
      "License: LGPL-3+\n"
      "Comment: Snap7 1.4.1, compiled into morvane and morvane-plcsim from the folder\n"
      " deps/snap7/src of the npm package ${MORVANE_SNAP7_FROM}. THIRD-PARTY.md in this\n"
      " folder tells how to use another Snap7.\n")
  endif()
  string(CONCAT _text "${_text}"
    "\n"
    "License: Expat\n"
    "${_mit}\n")
  if(MORVANE_SNAP7_COMPILED_IN)
    string(CONCAT _text "${_text}"
      "\n"
      "License: LGPL-3+\n"
      " This library is free software: you can redistribute it and/or modify it under\n"
      " the terms of the GNU Lesser General Public License as published by the Free\n"
      " Software Foundation, either version 3 of the License, or (at your option) any\n"
      " later version.\n"
      " .\n"
      " This library is distributed in the hope that it will be useful, but WITHOUT ANY\n"
      " WARRANTY; without even the implied warranty of MERCHANTABILITY or FITNESS FOR A\n"
      " PARTICULAR PURPOSE. See the GNU Lesser General Public License for more details.\n"
      " .\n"
      " The texts of the GNU Lesser General Public License version 3 and of the GNU\n"
      " General Public License version 3, which it builds on, are LGPL-3.0.txt and\n"
      " GPL-3.0.txt in this folder; on Debian systems also\n"
      " /usr/share/common-licenses/LGPL-3 and /usr/share/common-licenses/GPL-3.\n")
  endif()
  morvane_write_if_changed("${path}" "${_text}")
endfunction()

# The RPM changelog from the Debian one: each entry "* <day> <month> <date> <year> <maintainer> -
# <version>-1" followed by its items as "- " lines.
function(morvane_rpm_changelog input output)
  file(STRINGS "${input}" _lines)
  set(_text "")
  set(_items "")
  set(_version "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\)")
      set(_version "${CMAKE_MATCH_1}")
      set(_items "")
    elseif(_line MATCHES "^  \\* (.*)")
      string(APPEND _items "- ${CMAKE_MATCH_1}\n")
    elseif(_line MATCHES "^    (.*)")
      string(APPEND _items "  ${CMAKE_MATCH_1}\n")
    elseif(_line MATCHES "^ -- (.*)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
      string(APPEND _text "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} ${CMAKE_MATCH_5} ${CMAKE_MATCH_1} - ${_version}-1\n${_items}\n")
    endif()
  endforeach()
  morvane_write_if_changed("${output}" "${_text}")
endfunction()

# The licence files, installed into `destination`.
function(morvane_install_licenses destination)
  install(FILES LICENSE THIRD-PARTY.md DESTINATION "${destination}")
  if(MORVANE_SNAP7_LICENSES)
    list(GET MORVANE_SNAP7_LICENSES 0 _lgpl)
    list(GET MORVANE_SNAP7_LICENSES 1 _gpl)
    install(FILES "${_lgpl}" DESTINATION "${destination}" RENAME LGPL-3.0.txt)
    install(FILES "${_gpl}" DESTINATION "${destination}" RENAME GPL-3.0.txt)
  endif()
endfunction()

if(WIN32)
  set(_sensor_dir "Custom Sensors/EXEXML")
  set(_tools_dir "Simulator")

  install(TARGETS morvane RUNTIME DESTINATION "${_sensor_dir}")
  # Under this name the program runs as a Nagios plugin: a copy of the installed (and, by cpack,
  # stripped) morvane.exe.
  install(CODE "
    set(_at \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_sensor_dir}\")
    message(STATUS \"Installing: \${_at}/check_morvane.exe\")
    execute_process(COMMAND \"\${CMAKE_COMMAND}\" -E copy \"\${_at}/morvane.exe\" \"\${_at}/check_morvane.exe\"
                    RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR \"copying morvane.exe to check_morvane.exe failed\")
    endif()
  ")
  install(TARGETS morvane-plcsim RUNTIME DESTINATION "${_tools_dir}")
  install(FILES ${_examples} DESTINATION "${_sensor_dir}")
  install(FILES examples/demo.timers examples/demo.blocks DESTINATION "${_tools_dir}")
  install(FILES tools/plcsim/README.md DESTINATION "${_tools_dir}" RENAME morvane-plcsim.md)
  morvane_install_licenses(.)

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

For a Nagios-family monitor on Windows (NSClient++ and the like), call
check_morvane.exe, a copy of morvane.exe that always answers as a Nagios
plugin, with the profile's path, e.g.
    check_morvane.exe C:\Morvane\Plant1.Prf Strt=10,No=8 -w 120 -c 300

To try it without a controller, start the simulator on the probe system:
    Simulator\morvane-plcsim.exe --timers Simulator\demo.timers --seconds 3600
and add a sensor with the parameters "Demo.Prf Strt=10,No=8": Demo.Prf
reads the simulator at 127.0.0.1 (see Simulator\morvane-plcsim.md).
README.md describes every parameter, profile line and message, reference.md
the details it leaves out. LICENSE holds Morvane's licence; THIRD-PARTY.md
names the Snap7 library built into the programs and its licence, whose texts
are LGPL-3.0.txt and GPL-3.0.txt.
]=])
  string(CONFIGURE "${_install_text}" _install_text @ONLY)
  file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/INSTALL.txt" CONTENT "${_install_text}" NEWLINE_STYLE CRLF)
  morvane_installed_readme("${_tools_dir}/morvane-plcsim.md")
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/INSTALL.txt" "${PROJECT_BINARY_DIR}/install/README.md"
                "${PROJECT_BINARY_DIR}/install/reference.md" DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(_doc_dir "${CMAKE_INSTALL_DATAROOTDIR}/doc/morvane")
  install(TARGETS morvane morvane-plcsim RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  morvane_installed_readme(morvane-plcsim.md)
  install(FILES "${PROJECT_BINARY_DIR}/install/README.md" "${PROJECT_BINARY_DIR}/install/reference.md"
          DESTINATION "${_doc_dir}")
  install(FILES tools/plcsim/README.md DESTINATION "${_doc_dir}" RENAME morvane-plcsim.md)
  # The plugin flavour's marker goes only here, never into the PRTG folder, where it would stand
  # beside Morvane.PrtgXml.
  install(FILES ${_examples} examples/demo.timers examples/demo.blocks examples/Morvane.Nagios
          DESTINATION "${_doc_dir}/examples")
  # The Zabbix template and its external check, which goes into the Zabbix server's ExternalScripts
  # folder; its program path is that of the packages, /usr/bin/morvane.
  install(FILES integrations/zabbix/morvane_template.yaml DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/morvane/zabbix")
  install(PROGRAMS integrations/zabbix/morvane.sh DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/morvane/zabbix")
  morvane_install_licenses("${_doc_dir}")
  morvane_debian_copyright("${PROJECT_BINARY_DIR}/install/copyright")
  install(FILES "${PROJECT_BINARY_DIR}/install/copyright" DESTINATION "${_doc_dir}")

  # The manual pages and the changelog, compressed as Debian's policy asks; the .deb, the .rpm and
  # the tarball all carry these.
  morvane_gzip("${PROJECT_SOURCE_DIR}/packaging/changelog" "${PROJECT_BINARY_DIR}/install/changelog.gz")
  install(FILES "${PROJECT_BINARY_DIR}/install/changelog.gz" DESTINATION "${_doc_dir}")
  foreach(_page morvane morvane-plcsim)
    configure_file("packaging/${_page}.1.in" "${PROJECT_BINARY_DIR}/install/${_page}.1" @ONLY)
    morvane_gzip("${PROJECT_BINARY_DIR}/install/${_page}.1" "${PROJECT_BINARY_DIR}/install/${_page}.1.gz")
    install(FILES "${PROJECT_BINARY_DIR}/install/${_page}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endforeach()

  # check_morvane, a relative link to the program among the Nagios plugins: lib/nagios/plugins as
  # on Debian, or MORVANE_NAGIOS_PLUGIN_DIR from the environment of the install (the RPM package
  # sets lib64/nagios/plugins, see cmake/CPackOptions.cmake). The link's target is ../../../bin/morvane.
  set(MORVANE_NAGIOS_PLUGIN_DIR "lib/nagios/plugins" CACHE STRING
      "Folder of the check_morvane link under the prefix")
  install(CODE "
    set(_dir \"${MORVANE_NAGIOS_PLUGIN_DIR}\")
    if(DEFINED ENV{MORVANE_NAGIOS_PLUGIN_DIR})
      set(_dir \"\$ENV{MORVANE_NAGIOS_PLUGIN_DIR}\")
    endif()
    set(_at \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${_dir}\")
    file(RELATIVE_PATH _target \"\${CMAKE_INSTALL_PREFIX}/\${_dir}\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/morvane\")
    message(STATUS \"Installing: \${_at}/check_morvane -> \${_target}\")
    file(MAKE_DIRECTORY \"\${_at}\")
    file(REMOVE \"\${_at}/check_morvane\")
    file(CREATE_LINK \"\${_target}\" \"\${_at}/check_morvane\" SYMBOLIC)
  ")

  # The tarball for other distributions: `cmake --build <tree> --target tarball`.
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" _system)
  add_custom_target(tarball
    COMMAND "${CMAKE_COMMAND}" -DTREE=${PROJECT_BINARY_DIR} -DSOURCE=${PROJECT_SOURCE_DIR}
            -DNAME=morvane-${PROJECT_VERSION}-${_system} -DVERSION=${PROJECT_VERSION}
            -P "${PROJECT_SOURCE_DIR}/cmake/Tarball.cmake"
    WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
    COMMENT "Making morvane-${PROJECT_VERSION}-${_system}.tar.gz"
    VERBATIM)
  add_dependencies(tarball morvane morvane-plcsim)

  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VENDOR "Morvane")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "S7 controller timers as sensor channels for network monitors")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Morvane reads a run of up to 127 timers from a Siemens S7 controller or a\n"
    "LOGO! once per call, through the Snap7 library, and prints them as channels\n"
    "for a network monitor. A marker file chooses the output flavour: the XML\n"
    "result of PRTG's EXE/XML sensors, Statistic lines, ConText lines, the result\n"
    "of a Nagios plugin (also as check_morvane, for Icinga, Naemon, Checkmk and\n"
    "the like), or a JSON document. The package holds the sensor, morvane-plcsim\n"
    "(a simulated controller for trying profiles) and sample profiles.")
set(CPACK_PACKAGE_CONTACT "${MORVANE_PACKAGE_CONTACT}")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

# Debian package: morvane_<version>_<arch>.deb. The dependencies come from dpkg-shlibdeps, so
# they are exactly the shared libraries the programs link: the C library alone, as the C++
# runtime and Snap7 are compiled in (an installed Snap7 adds its package).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Without dpkg-dev where cpack runs, the C library is named by hand (cmake/CPackOptions.cmake).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# RPM package: morvane-<version>-1.<arch>.rpm. rpmbuild finds the dependencies in the programs,
# glibc's libraries alone. Its changelog is the Debian one, rewritten.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE "MIT and LGPL-3.0-or-later")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# The packager, and no build-id links in /usr/lib/.build-id: the package holds the files of the
# Debian package.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${MORVANE_PACKAGE_CONTACT}\n%define _build_id_links none")
# Folders of the file system the package must not own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1)
if(NOT WIN32)
  morvane_rpm_changelog("${PROJECT_SOURCE_DIR}/packaging/changelog" "${PROJECT_BINARY_DIR}/install/rpm-changelog")
  set(CPACK_RPM_CHANGELOG_FILE "${PROJECT_BINARY_DIR}/install/rpm-changelog")
endif()
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/CPackOptions.cmake")

include(CPack)
