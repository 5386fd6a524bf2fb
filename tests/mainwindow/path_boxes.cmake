# The real message boxes that show the report's path: how their label breaks the path, and what
# a copy out of them gives.
quelm_add_test(NAME test_path_boxes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_path_boxes.cpp
  LIBS quelm_mainwindow_test_harness)
