# Makes the simulator's signed demo update in OUT with the signing tool SIGN: a key pair of this
# build tree (made once and kept in KEYDIR, which the simulator does not serve), the package of
# SOURCE/package with version 1.84 and its signature, and the manifest and description page that
# announce it.
file(MAKE_DIRECTORY ${OUT} ${KEYDIR})
if(NOT EXISTS ${KEYDIR}/secret.key)
  execute_process(COMMAND ${SIGN} keygen ${KEYDIR}/secret.key OUTPUT_FILE ${OUT}/public.key RESULT_VARIABLE rc)
else()
  execute_process(COMMAND ${SIGN} public ${KEYDIR}/secret.key OUTPUT_FILE ${OUT}/public.key RESULT_VARIABLE rc)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "update-sign could not make or read the demo key")
endif()
file(REMOVE ${OUT}/ostrel-update.zip ${OUT}/ostrel-update.zip.sig)
execute_process(COMMAND ${SIGN} pack ${KEYDIR}/secret.key 1.84 ${SOURCE}/package ${OUT}/ostrel-update.zip
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "update-sign could not make the demo package")
endif()
file(COPY ${SOURCE}/updata.txt ${SOURCE}/banben.txt DESTINATION ${OUT})
