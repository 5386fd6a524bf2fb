quelm_add_test(NAME test_instances SOURCES test_instances.cpp LIBS quelm_database)
quelm_add_test(NAME test_instances_sqlcmd
  SOURCES test_instances_sqlcmd.cpp instances_fake_sqlcmd.cpp instances_fake_sqlcmd.h
  LIBS quelm_database)
# Waits out the 12-second limit of sqlcmd.
quelm_add_test(NAME test_instances_timeout
  SOURCES test_instances_timeout.cpp instances_fake_sqlcmd.cpp instances_fake_sqlcmd.h
  LIBS quelm_database TIMEOUT 60)
