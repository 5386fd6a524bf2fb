# The main window's background SQL tasks: refusals, failures before any server, the result
# handler and the instance search through a fake sqlcmd; then the connection check and the
# database listing on the SQL Server stand-in through the test ODBC driver.
quelm_add_test(NAME test_sql_tasks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sql_tasks.cpp ${CMAKE_CURRENT_LIST_DIR}/test_sql_tasks_probe.h
          ${PROJECT_SOURCE_DIR}/tests/database/instances_fake_sqlcmd.cpp
          ${PROJECT_SOURCE_DIR}/tests/database/instances_fake_sqlcmd.h
  LIBS quelm_mainwindow_test_harness
  TIMEOUT 120)
if(TARGET quelm_odbc_shim)
  quelm_add_test(NAME test_sql_tasks_standin
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sql_tasks_standin.cpp ${CMAKE_CURRENT_LIST_DIR}/test_sql_tasks_probe.h
    LIBS quelm_mainwindow_test_harness
    TIMEOUT 180
    FIXTURES standin
    ENVIRONMENT ${QUELM_STANDIN_ENVIRONMENT}
    LABELS standin)
endif()

# Selection cases beside those of test_selection.
quelm_add_test(NAME test_selection_edges SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_selection_edges.cpp
  LIBS quelm_mainwindow_test_harness)
if(WIN32)
  set_tests_properties(test_sql_tasks PROPERTIES RESOURCE_LOCK sql_instance_registry)
endif()
