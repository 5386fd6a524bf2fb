quelm_add_test(NAME test_fernet SOURCES test_fernet.cpp LIBS quelm_app)
quelm_add_test(NAME test_ini_text SOURCES test_ini_text.cpp LIBS quelm_app)
quelm_add_test(NAME test_config_store SOURCES test_config_store.cpp LIBS quelm_app)
