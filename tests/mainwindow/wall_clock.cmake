# Dates that do not depend on the computer's time zone: the same test in two zones where a
# midnight does not exist (tzdata gives the rules), through the window on the stand-in.
if(TARGET quelm_odbc_shim)
  quelm_add_test(NAME test_wall_clock
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_wall_clock.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_end_to_end_session.cpp ${CMAKE_CURRENT_LIST_DIR}/test_end_to_end_session.h
            ${PROJECT_SOURCE_DIR}/tests/report/pdf_inspect.cpp ${PROJECT_SOURCE_DIR}/tests/report/pdf_inspect.h
    LIBS quelm_mainwindow_test_harness
    TIMEOUT 240
    FIXTURES standin
    ENVIRONMENT ${QUELM_STANDIN_ENVIRONMENT} TZ=America/Santiago
    LABELS standin)
  add_test(NAME test_wall_clock_beirut COMMAND test_wall_clock)
  set_tests_properties(test_wall_clock_beirut PROPERTIES
    TIMEOUT 240
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${QUELM_STANDIN_ENVIRONMENT};TZ=Asia/Beirut"
    FIXTURES_REQUIRED standin
    LABELS standin)
  quelm_windows_odbc_environment(test_wall_clock_beirut)
  if(WIN32)
    set_property(TEST test_wall_clock test_wall_clock_beirut APPEND PROPERTY RESOURCE_LOCK downloads_folder)
    # Shown as skipped where Wine's rule for the zone skips no midnight of the table.
    set_property(TEST test_wall_clock test_wall_clock_beirut PROPERTY
      SKIP_REGULAR_EXPRESSION "SKIP   : TestWallClock::initTestCase")
  endif()
endif()
