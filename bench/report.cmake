add_executable(bench_report ${CMAKE_CURRENT_LIST_DIR}/report_bench.cpp)
target_link_libraries(bench_report PRIVATE quelm_report quelm_app Qt6::Core)
quelm_warnings(bench_report)
target_compile_definitions(bench_report PRIVATE QUELM_BUILD_TYPE="${CMAKE_BUILD_TYPE}")
