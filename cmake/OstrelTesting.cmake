# Helpers for declaring tests.
#   ostrel_gtest(NAME SOURCES ... LIBS ...)   GoogleTest executable, cases discovered by CTest
#   ostrel_qtest(NAME SOURCES ... LIBS ...)   Qt Test executable run under the offscreen platform
include(GoogleTest)

set(OSTREL_TEST_ENV
  "QT_QPA_PLATFORM=offscreen"
  "ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0:alloc_dealloc_mismatch=0"
  "UBSAN_OPTIONS=print_stacktrace=1"
  "OSTREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  "OSTREL_BUILD_DIR=${CMAKE_BINARY_DIR}")

function(ostrel_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # gtest_discover_tests hands a list-valued ENVIRONMENT to the discovered tests as separate
  # values (only the first variable would be set), so the test program is launched through
  # `cmake -E env` with the whole environment instead.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${OSTREL_TEST_ENV}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()

function(ostrel_qtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test Qt6::Widgets)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 180)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${OSTREL_TEST_ENV}" TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()
