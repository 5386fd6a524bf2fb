# Helpers shared by every folder.

function(quelm_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${QUELM_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<BOOL:${QUELM_WERROR}>:-Werror>)
  endif()
endfunction()

# One static library a folder, made of every source file in it (main.cpp excluded).
# Globbing keeps each folder's file list out of a shared file that several people edit.
function(quelm_folder_library target)
  file(GLOB _sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER _sources EXCLUDE REGEX "/main\\.cpp$")
  # The Windows-only calls hold no Qt: on Windows they make a library of their own, which the
  # folder's library links and their Qt-free tests link alone, so no Qt can creep into them.
  set(_win_sources ${_sources})
  list(FILTER _win_sources INCLUDE REGEX "_win\\.(cpp|h)$")
  list(FILTER _sources EXCLUDE REGEX "_win\\.(cpp|h)$")
  if(WIN32 AND _win_sources)
    add_library(${target}_win STATIC ${_win_sources})
    target_include_directories(${target}_win PUBLIC "${PROJECT_SOURCE_DIR}")
    # As Qt defines them for the rest of the program on Windows.
    target_compile_definitions(${target}_win PRIVATE UNICODE _UNICODE)
    quelm_warnings(${target}_win)
  endif()
  if(NOT _sources)
    # A folder whose code has not been written yet still yields a library to link.
    set(_placeholder "${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp")
    file(WRITE "${_placeholder}" "// intentionally empty\n")
    set(_sources "${_placeholder}")
  endif()
  add_library(${target} STATIC ${_sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  quelm_warnings(${target})
  if(TARGET ${target}_win)
    target_link_libraries(${target} PUBLIC ${target}_win)
  endif()
endfunction()

# Under Wine the driver manager behind odbc32 is the Linux one, which sees only the environment
# the test program started with, never a variable the program sets: so the test is given the
# folder of its odbcinst.ini, which it writes (tests/support/standin.cpp), and the file from
# which the test ODBC driver reads the login that stands for Windows authentication, which it
# writes too (tests/support/shim_setup.cpp). One folder a test, as tests run in parallel. For
# tests registered with add_test; quelm_add_test does it itself.
function(quelm_windows_odbc_environment test)
  if(WIN32)
    set(_folder "${PROJECT_BINARY_DIR}/odbc-sysini/${test}")
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "ODBCSYSINI=${_folder}" "QUELM_SHIM_WINDOWS_LOGIN_FILE=${_folder}/windows-login")
  endif()
endfunction()

# A QtTest executable registered with CTest.
#   quelm_add_test(NAME test_x SOURCES a.cpp LIBS quelm_app [TIMEOUT 60] [ENVIRONMENT K=V ...]
#                  [FIXTURES fixture ...] [LABELS l ...])
function(quelm_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT;FIXTURES;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} quelm_test_support quelm_test_process_start Qt6::Test)
  target_include_directories(${T_NAME} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_definitions(${T_NAME} PRIVATE
    QUELM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUELM_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    QUELM_BINARY_DIR="${PROJECT_BINARY_DIR}")
  quelm_warnings(${T_NAME})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENVIRONMENT}")
  quelm_windows_odbc_environment(${T_NAME})
  if(T_FIXTURES)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# The stand-in is one HSQLDB server for the whole run, and some tests change its schemas while
# they run. Under ctest -j, statements of parallel tests then stalled the server now and then
# (until every later login timed out), so the tests that use it take turns. Test properties are
# per directory: each test folder calls this after registering its tests.
function(quelm_serialise_standin_tests)
  get_property(_tests DIRECTORY PROPERTY TESTS)
  foreach(_test IN LISTS _tests)
    get_test_property(${_test} FIXTURES_REQUIRED _fixtures)
    if(_fixtures AND "standin" IN_LIST _fixtures)
      set_property(TEST ${_test} APPEND PROPERTY RESOURCE_LOCK standin_server)
    endif()
  endforeach()
endfunction()
