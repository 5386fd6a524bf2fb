# The test ODBC driver for the SQL Server stand-in (Linux only, like the stand-in itself).
if(UNIX AND NOT APPLE)
  add_subdirectory(odbc_shim)
endif()
if(TARGET quelm_odbc_shim)
  target_compile_definitions(quelm_test_support PRIVATE QUELM_ODBC_SHIM_LIBRARY="$<TARGET_FILE:quelm_odbc_shim>")
  add_dependencies(quelm_test_support quelm_odbc_shim)
endif()
