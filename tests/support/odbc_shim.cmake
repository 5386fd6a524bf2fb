# The test ODBC driver for the SQL Server stand-in: a Linux library in every lane, made by the
# host's compiler when the build is for Windows (odbc_shim/CMakeLists.txt).
if((UNIX AND NOT APPLE) OR (WIN32 AND CMAKE_HOST_UNIX))
  add_subdirectory(odbc_shim)
endif()
if(TARGET quelm_odbc_shim)
  target_compile_definitions(quelm_test_support PRIVATE QUELM_ODBC_SHIM_LIBRARY="${QUELM_ODBC_SHIM_FILE}")
  add_dependencies(quelm_test_support quelm_odbc_shim)
endif()
