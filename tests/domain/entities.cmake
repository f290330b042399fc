# The projects, tasks and users services on real databases (SQLite; MariaDB when tests/mariadb.sh exported
# OV_TEST_MARIADB_*).
ov_add_test(domain_entities_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/ProjectsServiceTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/TasksServiceTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/UsersServiceTest.cpp
  LIBS ovdomain ovdbsetup ovcustomauth)
