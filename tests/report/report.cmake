# The page tests inflate the compressed content streams themselves.
find_package(ZLIB REQUIRED)
quelm_add_test(NAME test_text_format
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_text_format.cpp
  LIBS quelm_report)
quelm_add_test(NAME test_duplicate_report
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_duplicate_report.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pdf_inspect.cpp ${CMAKE_CURRENT_LIST_DIR}/pdf_inspect.h
  LIBS quelm_report ZLIB::ZLIB)
quelm_add_test(NAME test_pdf_writer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pdf_writer.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pdf_inspect.cpp ${CMAKE_CURRENT_LIST_DIR}/pdf_inspect.h
  LIBS quelm_report ZLIB::ZLIB)
