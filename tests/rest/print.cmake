# The time-record print and export through the real HTTP server, read back with independent readers.
ov_add_test(rest_print_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PrintApiTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/report/LeakSuppressions.cpp
  LIBS ovrest ovcustomauth ovdbsetup Boost::headers ZLIB::ZLIB PkgConfig::PNG PkgConfig::JPEG)
