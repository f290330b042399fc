# Tests of the database layer platform/db: the SQL text scanner and the drivers (SQLite always; MariaDB and
# ODBC-over-MariaDB when tests/mariadb.sh has exported OV_TEST_MARIADB_*).
ov_add_test(ovdb_sqltext_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SqlTextTest.cpp LIBS ovdb)
ov_add_test(ovdb_driver_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DbDriverTest.cpp LIBS ovdb)
ov_add_test(ovdb_pool_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DbPoolTest.cpp LIBS ovdb)
