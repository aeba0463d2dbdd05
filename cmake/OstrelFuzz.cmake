# libFuzzer targets.
#   ostrel_fuzz_target(NAME SOURCES ... LIBS ...)
# Each target is one LLVMFuzzerTestOneInput with its seed corpus in fuzz/corpus/<NAME>/.  Every
# build replays the corpus as the CTest test fuzz_replay_<NAME> (a small driver supplies main(),
# so this works with g++ too); with OSTREL_FUZZ (the clang preset `fuzz`) the target is also
# built as the libFuzzer program fuzz_<NAME>, which scripts/fuzz runs for longer.
option(OSTREL_FUZZ "Build the libFuzzer programs (needs clang)" OFF)

if(OSTREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "OSTREL_FUZZ needs clang (use the preset `fuzz`)")
  endif()
  # Every library is instrumented for coverage; undefined behaviour stops the run as a finding.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
add_custom_target(fuzzers)

set(OSTREL_FUZZ_DIR ${CMAKE_SOURCE_DIR}/fuzz)
set(OSTREL_FUZZ_ENV ${OSTREL_TEST_ENV})
list(FILTER OSTREL_FUZZ_ENV EXCLUDE REGEX "^UBSAN_OPTIONS=")
list(APPEND OSTREL_FUZZ_ENV "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

function(ostrel_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(corpus ${OSTREL_FUZZ_DIR}/corpus/${name})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "fuzz target ${name}: no seed corpus in ${corpus}")
  endif()
  if(OSTREL_FUZZ)
    set(exe fuzz_${name})
    add_executable(${exe} ${F_SOURCES})
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${exe})
    # libFuzzer itself replays a corpus when asked for no new runs.
    add_test(NAME fuzz_replay_${name} COMMAND ${exe} -runs=0 ${corpus})
  else()
    set(exe fuzz_${name}_replay)
    add_executable(${exe} ${F_SOURCES} ${OSTREL_FUZZ_DIR}/ReplayMain.cpp)
    add_test(NAME fuzz_replay_${name} COMMAND ${exe} ${corpus})
  endif()
  target_include_directories(${exe} PRIVATE ${OSTREL_FUZZ_DIR})
  target_link_libraries(${exe} PRIVATE ${F_LIBS})
  set_tests_properties(fuzz_replay_${name} PROPERTIES
    ENVIRONMENT "${OSTREL_FUZZ_ENV}" TIMEOUT 300 LABELS fuzz)
  set_property(GLOBAL APPEND PROPERTY OSTREL_FUZZ_TARGETS ${name})
endfunction()

# build/<preset>/fuzz-targets.txt: the names, one a line, for scripts/fuzz.
function(ostrel_write_fuzz_target_list)
  get_property(names GLOBAL PROPERTY OSTREL_FUZZ_TARGETS)
  list(JOIN names "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${text}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL ostrel_write_fuzz_target_list)
