# The HTTP benchmark's server (driven by bench/http.sh with wrk).
add_executable(ov_web_bench_server ${CMAKE_CURRENT_LIST_DIR}/web_bench_server.cpp)
target_link_libraries(ov_web_bench_server PRIVATE ovweb)
