# Database layer against the native SQLite API on a list request (count + one page of 50): prints statements
# per second of both and their ratio. Run: build/bench/bench/db_bench [seconds] [sqlite-file]
add_executable(db_bench ${CMAKE_CURRENT_SOURCE_DIR}/DbBench.cpp)
target_link_libraries(db_bench PRIVATE ovdb PkgConfig::SQLITE3 Threads::Threads)
