# The portable Windows copy (scripts/package-windows) is made from the optimised build, the one
# handed to users, and started from its own folder by the start-up test of the program. The
# debug build's suite tests its own program.
if(WIN32 AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_test(NAME windows_package COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/package-windows" "${PROJECT_BINARY_DIR}")
  set_tests_properties(windows_package PROPERTIES FIXTURES_SETUP windows_package TIMEOUT 120)
  add_test(NAME test_packaged_program COMMAND test_executable)
  set_tests_properties(test_packaged_program PROPERTIES
    TIMEOUT 120
    FIXTURES_REQUIRED windows_package
    ENVIRONMENT "QUELM_PROGRAM_UNDER_TEST=${PROJECT_SOURCE_DIR}/build/quelm-connect-windows/quelm_connect.exe")
  add_test(NAME packaged_thread_exit
    COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/check_thread_exit.sh" "$<TARGET_FILE:quelm_connect>"
            "${PROJECT_SOURCE_DIR}/build/quelm-connect-windows")
  set_tests_properties(packaged_thread_exit PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED windows_package)
endif()
