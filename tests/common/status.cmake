# The status record's codec.
ov_add_test(test_common_status SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_OVStatusRecord.cpp LIBS ovcommon)
