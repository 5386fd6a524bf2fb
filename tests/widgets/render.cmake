# Not a test: the tool behind scripts/render-dialogs.
add_executable(quelm_render_dialogs render_dialogs.cpp)
target_link_libraries(quelm_render_dialogs PRIVATE quelm_widgets)
quelm_warnings(quelm_render_dialogs)
