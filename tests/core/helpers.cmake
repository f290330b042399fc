# The in-memory settings store and the service-side helper functions.
ov_add_test(test_core_helpers
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MemIniFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ServiceFuncsTest.cpp
  LIBS ovcore)
