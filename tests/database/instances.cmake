quelm_add_test(NAME test_instances SOURCES test_instances.cpp LIBS quelm_database)
quelm_add_test(NAME test_instances_sqlcmd
  SOURCES test_instances_sqlcmd.cpp instances_fake_sqlcmd.cpp instances_fake_sqlcmd.h
  LIBS quelm_database)
# Waits out the 12-second limit of sqlcmd.
quelm_add_test(NAME test_instances_timeout
  SOURCES test_instances_timeout.cpp instances_fake_sqlcmd.cpp instances_fake_sqlcmd.h
  LIBS quelm_database TIMEOUT 60)
# On Windows one test writes instance names into the registry; the others read it.
if(WIN32)
  set_tests_properties(test_instances_sqlcmd test_instances_timeout PROPERTIES RESOURCE_LOCK sql_instance_registry)
endif()
