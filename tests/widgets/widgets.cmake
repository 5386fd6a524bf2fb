set(_widget_tests test_animated_button test_busy_dialog test_conditions_dialog test_database_selector test_journal_selector)
foreach(_test IN LISTS _widget_tests)
  quelm_add_test(NAME ${_test} SOURCES ${_test}.cpp widget_test_support.h LIBS quelm_widgets TIMEOUT 60)
endforeach()
