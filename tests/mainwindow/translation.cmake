quelm_add_test(NAME test_qt_translation SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_qt_translation.cpp LIBS quelm_mainwindow)
