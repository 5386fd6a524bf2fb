# The main window's tests, with a small harness that later window tests share.
add_library(quelm_mainwindow_test_harness STATIC
  ${CMAKE_CURRENT_LIST_DIR}/window_harness.cpp ${CMAKE_CURRENT_LIST_DIR}/window_harness.h)
target_include_directories(quelm_mainwindow_test_harness PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(quelm_mainwindow_test_harness PUBLIC quelm_mainwindow quelm_test_support Qt6::Widgets)
quelm_warnings(quelm_mainwindow_test_harness)

foreach(_name IN ITEMS test_window_shell test_settings_binding test_tab_pages test_selection)
  quelm_add_test(NAME ${_name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_name}.cpp LIBS quelm_mainwindow_test_harness)
endforeach()

# The real program, driven by a generic plugin that declines the terms in its place.
add_library(quelm_terms_answer MODULE ${CMAKE_CURRENT_LIST_DIR}/terms_answer_plugin.cpp)
target_link_libraries(quelm_terms_answer PRIVATE Qt6::Widgets)
set_target_properties(quelm_terms_answer PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/test_plugins/generic")
quelm_warnings(quelm_terms_answer)

quelm_add_test(NAME test_first_start SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_first_start.cpp LIBS Qt6::Core
  TIMEOUT 90)
target_compile_definitions(test_first_start PRIVATE
  QUELM_EXECUTABLE="$<TARGET_FILE:quelm_connect>"
  QUELM_TEST_PLUGIN_DIR="${CMAKE_CURRENT_BINARY_DIR}/test_plugins")
add_dependencies(test_first_start quelm_connect quelm_terms_answer)

# Developer tool behind scripts/render-window: one picture of the window per tab page.
add_executable(quelm_render_window ${CMAKE_CURRENT_LIST_DIR}/render_window.cpp)
target_link_libraries(quelm_render_window PRIVATE quelm_mainwindow_test_harness)
quelm_warnings(quelm_render_window)
