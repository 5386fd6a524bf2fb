# The fake sqlcmd of the instance tests on Windows, a program of its own (tests/database).
# Linked statically: the tests copy it alone into a folder of their own.
if(WIN32)
  add_executable(quelm_fake_sqlcmd "${PROJECT_SOURCE_DIR}/tests/database/fake_sqlcmd_main.cpp")
  target_link_options(quelm_fake_sqlcmd PRIVATE -static -static-libgcc -static-libstdc++)
  quelm_warnings(quelm_fake_sqlcmd)
  target_compile_definitions(quelm_test_support PUBLIC QUELM_FAKE_SQLCMD="$<TARGET_FILE:quelm_fake_sqlcmd>")
  add_dependencies(quelm_test_support quelm_fake_sqlcmd)
endif()
