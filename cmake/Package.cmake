# The release archive: the complete run folder as one .tar.gz (scripts/package, CPack TGZ).
set(OSTREL_VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_CURRENT_LIST_DIR}/package/INSTALL.in ${CMAKE_BINARY_DIR}/shipped/INSTALL @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/shipped/INSTALL DESTINATION .)
# Marks a folder that came out of the archive: its first start adds the desktop menu entry.
file(TOUCH ${CMAKE_BINARY_DIR}/shipped/first-start)
install(FILES ${CMAKE_BINARY_DIR}/shipped/first-start DESTINATION . RENAME .first-start)

# Installing (and so packing) needs the run folder only, not the tests: scripts/package builds the
# target run_folder, the test build has everything.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME ostrel)
set(CPACK_PACKAGE_VENDOR "Ostrel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ostrel work-bench of a township hospital")
set(CPACK_PACKAGE_FILE_NAME "ostrel-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# A release archive carries no debug information; the test build's archive keeps it (faster).
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(CPACK_STRIP_FILES ON)
endif()
# Only what `cmake --install` lays out: the run folder, nothing of the tests or the simulator.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Ostrel;ALL;/")
include(CPack)
