# Shared enumerations, date-time values and the clock, calendar helpers, time functions, session values, GUIDs,
# passwords and captions.
target_sources(ovcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OVDateTime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datefunc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OVTimeFuncs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OVFuncs.cpp
)
target_link_libraries(ovcore PUBLIC PkgConfig::XCRYPT OpenSSL::Crypto)
