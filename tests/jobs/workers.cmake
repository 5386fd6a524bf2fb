# The background job workers, each run on a thread of its own as the main window runs it.
quelm_add_test(NAME test_workers
  SOURCES test_workers.cpp worker_run.h
          ../database/instances_fake_sqlcmd.cpp ../database/instances_fake_sqlcmd.h
  LIBS quelm_jobs)

# Against the SQL Server stand-in (or the real SQL Server named by QUELM_REAL_SQLSERVER).
quelm_add_test(NAME test_workers_standin
  SOURCES test_workers_standin.cpp worker_run.h
  LIBS quelm_jobs
  FIXTURES standin ENVIRONMENT ${QUELM_STANDIN_ENVIRONMENT} LABELS standin)

# Through the test ODBC driver: the program's own connection strings and statements.
if(TARGET quelm_odbc_shim)
  quelm_add_test(NAME test_workers_shim
    SOURCES test_workers_shim.cpp worker_run.h
    LIBS quelm_jobs
    TIMEOUT 120
    FIXTURES standin standin_shim ENVIRONMENT ${QUELM_STANDIN_ENVIRONMENT} LABELS standin)
endif()
if(WIN32)
  set_tests_properties(test_workers PROPERTIES RESOURCE_LOCK sql_instance_registry)
endif()
