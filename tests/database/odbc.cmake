# The ODBC layer, connection strings, catalogue queries and duplicate search.
quelm_add_test(NAME test_date_input SOURCES test_date_input.cpp LIBS quelm_database)
quelm_add_test(NAME test_group_key SOURCES test_group_key.cpp LIBS quelm_database)
quelm_add_test(NAME test_connection_strings SOURCES test_connection_strings.cpp LIBS quelm_database)

# Against the SQL Server stand-in (or the real SQL Server named by QUELM_REAL_SQLSERVER).
foreach(_name IN ITEMS test_odbc test_catalogue test_duplicate_search test_odbc_trace)
  quelm_add_test(NAME ${_name} SOURCES ${_name}.cpp fixture_connection.h LIBS quelm_database
    FIXTURES standin ENVIRONMENT ${QUELM_STANDIN_ENVIRONMENT} LABELS standin)
endforeach()

# Only against a real SQL Server (QUELM_REAL_SQLSERVER); shown by ctest as skipped otherwise.
quelm_add_test(NAME test_real_sqlserver SOURCES test_real_sqlserver.cpp fixture_connection.h LIBS quelm_database
  LABELS sqlserver)
set_tests_properties(test_real_sqlserver PROPERTIES SKIP_REGULAR_EXPRESSION "SKIP   : TestRealSqlServer::initTestCase")
