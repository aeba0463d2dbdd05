# cmake -DSOURCE=<UTF-8 data.ini> -DOUTPUT=<data.ini> -DICONV=<iconv> [-DKEEP_RECORD_KEY=ON] -P StageDataIni.cmake
# Writes OUTPUT in GBK from SOURCE, readable by its owner only from the start (it holds passwords).
# With KEEP_RECORD_KEY, the record tables' key that a start of the program stored in the OUTPUT being
# replaced is carried over when SOURCE names none: a restaged run folder still opens its tables.
file(READ ${SOURCE} text)
if(KEEP_RECORD_KEY AND EXISTS ${OUTPUT} AND NOT text MATCHES "(^|\n)病历表密码=")
  execute_process(COMMAND ${ICONV} -f CP936 -t UTF-8 ${OUTPUT} RESULT_VARIABLE rc OUTPUT_VARIABLE old ERROR_QUIET)
  if(rc EQUAL 0 AND old MATCHES "(^|\n)病历表密码=([^\r\n]+)")
    string(REGEX REPLACE "(^|\n)(\\[安装配置\\]\r?\n)" "\\1\\2病历表密码=${CMAKE_MATCH_2}\n" text "${text}")
  endif()
endif()
set(new ${OUTPUT}.new)
file(REMOVE ${new})
file(TOUCH ${new})
file(CHMOD ${new} PERMISSIONS OWNER_READ OWNER_WRITE)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${text}"
                COMMAND ${ICONV} -f UTF-8 -t CP936
                OUTPUT_FILE ${new} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE ${new})
  message(FATAL_ERROR "iconv could not write ${OUTPUT}: ${err}")
endif()
file(RENAME ${new} ${OUTPUT})
