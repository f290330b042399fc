# The time-record list benchmark (driven by bench/api.sh): the service's web module as server, and the same
# list statements through the native database clients.
add_executable(ov_api_bench ${CMAKE_CURRENT_LIST_DIR}/ApiBench.cpp ${CMAKE_CURRENT_LIST_DIR}/ApiBenchServe.cpp)
target_link_libraries(ov_api_bench PRIVATE ovhost ovrest ovdomain PkgConfig::SQLITE3 PkgConfig::MARIADB Threads::Threads)
