# The SQL Server stand-in: one server for a whole test run, started and stopped by the CTest
# fixture "standin". Tests that need it pass FIXTURES standin ENVIRONMENT ${QUELM_STANDIN_ENVIRONMENT}.
set(QUELM_STANDIN_STATE_DIR "${PROJECT_BINARY_DIR}/standin")
set(QUELM_STANDIN_ENVIRONMENT "QUELM_STANDIN_STATE=${QUELM_STANDIN_STATE_DIR}" CACHE INTERNAL
    "Environment entries that lead a test to the running stand-in")

# Under Wine too: the stand-in runs here on Linux, and Wine's odbc32 hands the Windows tests'
# calls to the Linux driver manager, which reaches it through psqlODBC.
add_test(NAME standin_start COMMAND "${PROJECT_SOURCE_DIR}/scripts/standin" start "${QUELM_STANDIN_STATE_DIR}")
add_test(NAME standin_stop COMMAND "${PROJECT_SOURCE_DIR}/scripts/standin" stop "${QUELM_STANDIN_STATE_DIR}")
set_tests_properties(standin_start PROPERTIES FIXTURES_SETUP standin TIMEOUT 120)
set_tests_properties(standin_stop PROPERTIES FIXTURES_CLEANUP standin TIMEOUT 60)
