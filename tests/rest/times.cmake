# The base controller and "/api/times" through the real HTTP server with the real login, on SQLite and MariaDB.
ov_add_test(rest_times_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TimesApiTest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/BaseControllerTest.cpp
  LIBS ovrest ovcustomauth ovdbsetup Boost::headers)
# The whole route table, list filters and list prints through the real server.
ov_add_test(rest_routes_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RoutesApiTest.cpp
  LIBS ovrest ovcustomauth ovdbsetup Boost::headers)
ov_add_test(rest_lists_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ListsApiTest.cpp ${CMAKE_SOURCE_DIR}/tests/report/LeakSuppressions.cpp
  LIBS ovrest ovcustomauth ovdbsetup Boost::headers)
