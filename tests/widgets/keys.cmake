quelm_add_test(NAME test_dialog_keys SOURCES test_dialog_keys.cpp widget_test_support.h LIBS quelm_widgets TIMEOUT 60)
