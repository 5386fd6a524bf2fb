# The duplicate check of the main window: its own cases, then the main road end to end on the
# SQL Server stand-in through the test ODBC driver, and the SQL password kept out of every trace.
quelm_add_test(NAME test_duplicate_check
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_duplicate_check.cpp
  LIBS quelm_mainwindow_test_harness
  TIMEOUT 120)

# The main road on the stand-in needs the test ODBC driver and its data set.
if(TARGET quelm_odbc_shim)
  set(_session_sources
    ${CMAKE_CURRENT_LIST_DIR}/test_end_to_end_session.cpp ${CMAKE_CURRENT_LIST_DIR}/test_end_to_end_session.h)
  quelm_add_test(NAME test_end_to_end
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_end_to_end.cpp ${_session_sources}
            ${PROJECT_SOURCE_DIR}/tests/report/pdf_inspect.cpp ${PROJECT_SOURCE_DIR}/tests/report/pdf_inspect.h
    LIBS quelm_mainwindow_test_harness
    TIMEOUT 240
    FIXTURES standin standin_shim
    ENVIRONMENT ${QUELM_STANDIN_ENVIRONMENT}
    LABELS standin)
  # The sample ledger of scripts/demo, loaded into the stand-in by the test itself.
  quelm_add_test(NAME test_end_to_end_demo
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_end_to_end_demo.cpp ${_session_sources}
            ${PROJECT_SOURCE_DIR}/tests/report/pdf_inspect.cpp ${PROJECT_SOURCE_DIR}/tests/report/pdf_inspect.h
    LIBS quelm_mainwindow_test_harness
    TIMEOUT 240
    FIXTURES standin
    ENVIRONMENT ${QUELM_STANDIN_ENVIRONMENT}
    LABELS standin)
  if(CMAKE_CXX_FLAGS MATCHES "sanitize=address")
    # At this program's exit LeakSanitizer's own tracer thread dies ("Tracer caught signal 11",
    # "LeakSanitizer has encountered a fatal error") after every check has passed, and not
    # under verbose logging. The window, search and report paths it runs are leak-checked by
    # test_end_to_end and test_secrets; here only the leak check is off.
    set_property(TEST test_end_to_end_demo APPEND PROPERTY ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  endif()
  quelm_add_test(NAME test_secrets
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_secrets.cpp ${_session_sources}
    LIBS quelm_mainwindow_test_harness
    TIMEOUT 240
    FIXTURES standin standin_shim
    ENVIRONMENT ${QUELM_STANDIN_ENVIRONMENT}
    LABELS standin)
endif()
if(WIN32)
  # They point the account's download folder at folders of their own, one at a time
  # (harness::ScopedDownloadsFolder).
  set_property(TEST test_duplicate_check APPEND PROPERTY RESOURCE_LOCK downloads_folder)
  if(TARGET quelm_odbc_shim)
    set_property(TEST test_end_to_end test_end_to_end_demo test_secrets APPEND PROPERTY RESOURCE_LOCK downloads_folder)
  endif()
endif()
