# Stages the run folder: data.ini (GBK, from the readable UTF-8 source in config/) and the
# files each module adds with ostrel_stage_file().
find_program(ICONV_EXECUTABLE iconv REQUIRED)

set(OSTREL_DATA_INI_SOURCE ${CMAKE_SOURCE_DIR}/config/data.ini CACHE FILEPATH
    "UTF-8 source of the shipped data.ini (installation settings of this site)")

# data.ini holds passwords: every copy is the owner's only (0600).  Restaging the run folder keeps
# the record tables' key its first start made (the repository ships none).
set(OSTREL_STAGE_INI ${CMAKE_COMMAND} -DSOURCE=${OSTREL_DATA_INI_SOURCE} -DICONV=${ICONV_EXECUTABLE})
add_custom_command(
  OUTPUT ${OSTREL_RUN_DIR}/data.ini
  COMMAND ${OSTREL_STAGE_INI} -DOUTPUT=${OSTREL_RUN_DIR}/data.ini -DKEEP_RECORD_KEY=ON
          -P ${CMAKE_CURRENT_LIST_DIR}/StageDataIni.cmake
  DEPENDS ${OSTREL_DATA_INI_SOURCE} ${CMAKE_CURRENT_LIST_DIR}/StageDataIni.cmake
  COMMENT "Staging data.ini (GBK)")
# The run folder's data.ini changes as the program is used; installs and the release archive take
# this untouched copy instead.
set(OSTREL_SHIPPED_DIR ${CMAKE_BINARY_DIR}/shipped)
add_custom_command(
  OUTPUT ${OSTREL_SHIPPED_DIR}/data.ini
  COMMAND ${CMAKE_COMMAND} -E make_directory ${OSTREL_SHIPPED_DIR}
  COMMAND ${OSTREL_STAGE_INI} -DOUTPUT=${OSTREL_SHIPPED_DIR}/data.ini -P ${CMAKE_CURRENT_LIST_DIR}/StageDataIni.cmake
  DEPENDS ${OSTREL_DATA_INI_SOURCE} ${CMAKE_CURRENT_LIST_DIR}/StageDataIni.cmake
  COMMENT "Making the shipped data.ini (GBK)")
add_custom_target(stage_run ALL DEPENDS ${OSTREL_RUN_DIR}/data.ini ${OSTREL_SHIPPED_DIR}/data.ini)

# Every target that puts something into the run folder registers here; the target run_folder
# (made at the end of the top-level list) builds just the programs and these, without the tests.
function(ostrel_run_folder_needs)
  set_property(GLOBAL APPEND PROPERTY OSTREL_RUN_FOLDER_TARGETS ${ARGN})
endfunction()
ostrel_run_folder_needs(stage_run)

# ostrel_stage_file(<source> <name in run folder>)
function(ostrel_stage_file src dest)
  # Names that differ only in non-ASCII characters (入院模板.doc, 出院模板.doc) need the hash.
  string(MAKE_C_IDENTIFIER "stage_${dest}" tgt)
  string(MD5 dest_hash "${dest}")
  string(SUBSTRING "${dest_hash}" 0 8 dest_hash)
  string(APPEND tgt "_${dest_hash}")
  add_custom_command(
    OUTPUT ${OSTREL_RUN_DIR}/${dest}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src} ${OSTREL_RUN_DIR}/${dest}
    DEPENDS ${src})
  add_custom_target(${tgt} ALL DEPENDS ${OSTREL_RUN_DIR}/${dest})
  ostrel_run_folder_needs(${tgt})
  install(FILES ${src} DESTINATION . RENAME ${dest})
endfunction()

install(FILES ${OSTREL_SHIPPED_DIR}/data.ini DESTINATION . PERMISSIONS OWNER_READ OWNER_WRITE)
install(DIRECTORY DESTINATION mydata)
