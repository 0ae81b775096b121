# Makes NAME.tar.gz in the build tree TREE (cmake -P, run by the target `tarball`): the programs,
# stripped, with the link check_morvane, the sample profiles, the manual pages, the README, the
# reference, the licence files and a short INSTALL, in one folder NAME:
#
#   NAME/bin/        morvane, morvane-plcsim, check_morvane -> morvane
#   NAME/examples/   the sample profiles, the plugin marker, the demo's timer words
#   NAME/man/man1/   morvane.1.gz, morvane-plcsim.1.gz
#   NAME/zabbix/     the Zabbix template and its external check morvane.sh
#   NAME/            README.md, reference.md, morvane-plcsim.md, changelog.gz, LICENSE, THIRD-PARTY.md,
#                    LGPL-3.0.txt, GPL-3.0.txt, INSTALL
foreach(_var TREE SOURCE NAME VERSION)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "Tarball.cmake needs -D${_var}=...")
  endif()
endforeach()

set(_work "${TREE}/_tarball")
set(_stage "${_work}/stage")
set(_top "${_work}/${NAME}")
file(REMOVE_RECURSE "${_work}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${TREE}" --prefix "${_stage}" --strip
                OUTPUT_QUIET RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cmake --install ${TREE} failed (${_rc})")
endif()

set(_docs "${_stage}/share/doc/morvane")
file(MAKE_DIRECTORY "${_top}/bin" "${_top}/man")
file(COPY "${_stage}/bin/morvane" "${_stage}/bin/morvane-plcsim" DESTINATION "${_top}/bin")
file(CREATE_LINK morvane "${_top}/bin/check_morvane" SYMBOLIC)
file(COPY "${_docs}/examples" DESTINATION "${_top}")
file(COPY "${_stage}/share/man/man1" DESTINATION "${_top}/man")
file(COPY "${_stage}/share/morvane/zabbix" DESTINATION "${_top}")
foreach(_name README.md reference.md morvane-plcsim.md changelog.gz LICENSE THIRD-PARTY.md LGPL-3.0.txt GPL-3.0.txt)
  if(EXISTS "${_docs}/${_name}")
    file(COPY "${_docs}/${_name}" DESTINATION "${_top}")
  endif()
endforeach()
set(PROJECT_VERSION "${VERSION}")
configure_file("${SOURCE}/packaging/INSTALL.in" "${_top}/INSTALL" @ONLY)

# Owner and group root, and a fixed time, whoever makes it and when.
execute_process(COMMAND tar --owner=0 --group=0 --numeric-owner --sort=name --mtime=@0
                        -czf "${TREE}/${NAME}.tar.gz" -C "${_work}" "${NAME}"
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "tar ${NAME}.tar.gz failed (${_rc})")
endif()
file(REMOVE_RECURSE "${_work}")
message(STATUS "Made ${TREE}/${NAME}.tar.gz")
