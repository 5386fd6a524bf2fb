# Our ODBC layer against unixODBC's isql on 100,000 duplicate rows from the SQL Server stand-in.
# Not run by CI: ./bench_odbc [runs]
if(TARGET quelm_test_support AND UNIX)
  add_executable(bench_odbc ${CMAKE_CURRENT_LIST_DIR}/odbc_bench.cpp)
  target_link_libraries(bench_odbc PRIVATE quelm_database quelm_test_support Qt6::Core)
  quelm_warnings(bench_odbc)
endif()
