# Rights checks, workgroup visibility filters, base classes of business objects and services, and the login
# handler, on real databases (SQLite files; MariaDB when the test script exported OV_TEST_MARIADB_*).
ov_add_test(core_userrights_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/UserrightsTest.cpp LIBS ovcore ovdbsetup)
ov_add_test(core_workgroups_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WorkgroupsTest.cpp LIBS ovcore ovdbsetup)
ov_add_test(core_baseclasses_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/BaseClassesTest.cpp LIBS ovcore ovdbsetup)
ov_add_test(core_login_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LoginTest.cpp LIBS ovcustomauth ovdbsetup Boost::headers)
