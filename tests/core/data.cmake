# The data module and connection definition, the SQL helpers and macros, the file log, numbering and display
# names, and the system configuration (SQLite always; MariaDB when tests/mariadb.sh exported OV_TEST_MARIADB_*).
ov_add_test(ovcore_data_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/SqlHelpersTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/NumberingTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/SysConfigTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/DataModuleTest.cpp
  LIBS ovcore ovdbsetup)
