# The test ODBC driver that lets the program's own connection strings and statements reach the
# SQL Server stand-in.
if(TARGET quelm_odbc_shim)
  quelm_add_test(NAME test_odbc_shim_rewrite
    SOURCES test_odbc_shim_rewrite.cpp
    LIBS quelm_odbc_shim_rewrite)

  # The CTest fixture "standin_shim": the data set of tests/fixtures/standin/shim in the
  # running stand-in. Tests through the test driver need FIXTURES standin standin_shim.
  quelm_add_test(NAME standin_shim_load
    SOURCES standin_shim_load.cpp
    LIBS quelm_database
    FIXTURES standin
    ENVIRONMENT ${QUELM_STANDIN_ENVIRONMENT}
    LABELS standin)
  set_tests_properties(standin_shim_load PROPERTIES FIXTURES_SETUP standin_shim)

  quelm_add_test(NAME test_odbc_shim_standin
    SOURCES test_odbc_shim_standin.cpp
    LIBS quelm_database
    TIMEOUT 120
    FIXTURES standin standin_shim
    ENVIRONMENT ${QUELM_STANDIN_ENVIRONMENT}
    LABELS standin)

  # SQL Server's one pending result per connection, as the test driver enforces it.
  if(WIN32)
    set(_driver_manager odbc32)
  else()
    set(_driver_manager odbc)
  endif()
  quelm_add_test(NAME test_odbc_shim_rule
    SOURCES test_odbc_shim_rule.cpp
    LIBS quelm_database ${_driver_manager}
    FIXTURES standin standin_shim
    ENVIRONMENT ${QUELM_STANDIN_ENVIRONMENT}
    LABELS standin)

  # unixODBC keeps the first library it found for a driver name for the rest of the process,
  # so the driver fallback runs in processes of its own, one registration each.
  foreach(_case IN ITEMS "driver_17_missing:shim,missing" "driver_18_missing:missing,shim")
    string(REPLACE ":" ";" _case "${_case}")
    list(GET _case 0 _name)
    list(GET _case 1 _registration)
    add_test(NAME test_odbc_shim_${_name} COMMAND test_odbc_shim_standin connect_any)
    set_tests_properties(test_odbc_shim_${_name} PROPERTIES
      TIMEOUT 60
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${QUELM_STANDIN_ENVIRONMENT};QUELM_SHIM_REGISTRATION=${_registration}"
      FIXTURES_REQUIRED "standin;standin_shim"
      LABELS standin)
    quelm_windows_odbc_environment(test_odbc_shim_${_name})
  endforeach()
endif()
