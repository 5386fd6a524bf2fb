# Return and keypad Enter on the main window's buttons, with the instance search through a fake
# sqlcmd.
quelm_add_test(NAME test_window_keys
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_window_keys.cpp ${CMAKE_CURRENT_LIST_DIR}/test_sql_tasks_probe.h
          ${PROJECT_SOURCE_DIR}/tests/database/instances_fake_sqlcmd.cpp
          ${PROJECT_SOURCE_DIR}/tests/database/instances_fake_sqlcmd.h
  LIBS quelm_mainwindow_test_harness)
if(WIN32)
  # The instance search also reads the registry keys that other tests write.
  set_tests_properties(test_window_keys PROPERTIES RESOURCE_LOCK sql_instance_registry)
endif()
