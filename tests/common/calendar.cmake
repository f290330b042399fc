# The calendar arithmetic shared by the settings values, the service's date-times and the report layer,
# checked against the standard library's calendar.
ov_add_test(test_common_calendar SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_vxCalendar.cpp LIBS ovcommon)
