quelm_add_test(NAME test_look SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_look.cpp LIBS quelm_mainwindow_test_harness)
