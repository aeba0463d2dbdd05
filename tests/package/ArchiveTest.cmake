# cmake -DBUILD_DIR=... -DWORK_DIR=... -DVERSION=... -DCPACK=... -P ArchiveTest.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

execute_process(
  COMMAND ${CPACK} -G TGZ --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed (${rc}):\n${out}\n${err}")
endif()
set(name ostrel-${VERSION}-linux-x86_64)
set(archive ${WORK_DIR}/${name}.tar.gz)
if(NOT EXISTS ${archive})
  file(GLOB made ${WORK_DIR}/*.tar.gz)
  message(FATAL_ERROR "no ${name}.tar.gz; made: ${made}")
endif()

set(unpacked ${WORK_DIR}/unpacked)
file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${unpacked})
set(run ${unpacked}/${name})

# The complete run folder, and nothing of the build's own use.
foreach(f ostrel update data.ini 入院模板.doc 出院模板.doc mydata/pass.dat mydata/etyy.edb
          icons/ostrel.svg icons/ostrel-16.png icons/ostrel-48.png icons/ostrel-256.png INSTALL .first-start)
  if(NOT EXISTS ${run}/${f})
    message(FATAL_ERROR "the archive lacks ${f}")
  endif()
endforeach()
foreach(f logs bin his-sim 入院记录.doc 出院记录.doc)
  if(EXISTS ${run}/${f})
    message(FATAL_ERROR "the archive holds ${f}, which is not part of a fresh run folder")
  endif()
endforeach()
file(READ ${run}/INSTALL install_text)
foreach(word "apt-get install" libreoffice-writer-nogui libreoffice-calc-nogui libsqlcipher0 libsodium23 liboping0 cups-client iputils-ping)
  string(FIND "${install_text}" "${word}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "INSTALL does not name ${word}")
  endif()
endforeach()
# The shipped data.ini is the pristine one: the first start still asks for a user.
file(READ ${run}/data.ini ini HEX)
file(READ ${BUILD_DIR}/shipped/data.ini shipped HEX)
if(NOT ini STREQUAL shipped)
  message(FATAL_ERROR "the archive's data.ini is not the shipped one")
endif()
# data.ini holds passwords: the archive and the staged run folder give it to its owner only, and
# no record-table key ships (each installation makes its own; "病历表密码=" in GBK).
execute_process(COMMAND tar -tvzf ${archive} ${name}/data.ini OUTPUT_VARIABLE listed RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT listed MATCHES "^-rw------- ")
  message(FATAL_ERROR "data.ini in the archive is not the owner's only: ${listed}")
endif()
foreach(copy ${run}/data.ini ${BUILD_DIR}/run/data.ini)
  execute_process(COMMAND stat -c %a ${copy} OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT mode STREQUAL "600")
    message(FATAL_ERROR "${copy} has mode ${mode}, not 600")
  endif()
endforeach()
string(FIND "${ini}" "b2a1c0fab1edc3dcc2eb3d" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the archive's data.ini ships a record-table key")
endif()

# --version and --help print and end: no display, no window, nothing written to the run folder.
file(GLOB_RECURSE before LIST_DIRECTORIES true RELATIVE ${run} ${run}/* ${run}/.*)
file(SHA256 ${run}/data.ini ini_before)
foreach(case "ostrel;--version;ostrel ${VERSION}" "update;--version;update ${VERSION}"
             "ostrel;--help;Usage: ostrel" "update;--help;Usage: update")
  list(GET case 0 program)
  list(GET case 1 option)
  list(GET case 2 expected)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
            ${run}/${program} ${option}
    WORKING_DIRECTORY ${WORK_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} ${option} ended with ${rc}:\n${out}\n${err}")
  endif()
  string(FIND "${out}" "${expected}" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "${program} ${option} printed:\n${out}\nexpected it to begin with: ${expected}")
  endif()
endforeach()
file(GLOB_RECURSE after LIST_DIRECTORIES true RELATIVE ${run} ${run}/* ${run}/.*)
file(SHA256 ${run}/data.ini ini_after)
if(NOT before STREQUAL after OR NOT ini_before STREQUAL ini_after)
  message(FATAL_ERROR "the run folder changed:\nbefore: ${before}\nafter: ${after}")
endif()

# An option neither program knows is refused without starting.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=QT_QPA_PLATFORM ${run}/update --bogus
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "update --bogus ended with ${rc}: ${err}")
endif()
message(STATUS "${archive}: unpacked, both programs answer --version")
