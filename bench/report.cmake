# Report exports: a 10,000- and a 100,000-row time-record list in every format, with time and peak memory of each,
# compared with LibreOffice converting the same rows from CSV where it is installed.
# Run: build/<dir>/bench/report_bench [rows...]
add_executable(report_bench ${CMAKE_CURRENT_SOURCE_DIR}/ReportBench.cpp)
target_link_libraries(report_bench PRIVATE ovreports)
