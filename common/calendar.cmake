# Calendar arithmetic (days from 1899-12-30, civil dates, leap years, weekdays): header-only, so that the report
# layer shares it without linking this library.
target_sources(ovcommon PRIVATE ${CMAKE_CURRENT_LIST_DIR}/vxCalendar.h)
