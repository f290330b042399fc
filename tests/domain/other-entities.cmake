# Project items, catalogue items, workgroups, user groups, user settings, system information, the rights list
# and locations on real databases (SQLite; MariaDB when tests/mariadb.sh exported OV_TEST_MARIADB_*).
ov_add_test(domain_other_entities_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/ProjectitemsServiceTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/GroupsAndCatalogueTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/AccountServicesTest.cpp
  LIBS ovdomain ovdbsetup ovcustomauth)
