# Enumerations, date-time values and the clock, calendar helpers, time functions, session values, GUIDs,
# passwords (htpasswd from apache2-utils serves as a second bcrypt implementation) and captions.
ov_add_test(test_values_dates
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DateValuesTest.cpp
  LIBS ovcore)
ov_add_test(test_values_session
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SessionValuesTest.cpp
  LIBS ovcore)
